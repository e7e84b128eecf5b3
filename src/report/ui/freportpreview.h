// The preview of a report: the pages as they print, with zoom, find, print, save (HTML), load
// (a report saved before) and PDF export.
#pragma once

#include "report/reportrender.h"

#include <QDialog>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;
class QTextBrowser;

namespace tillora {

class TfmReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfmReportPreview(std::unique_ptr<TReportRenderer> renderer, QWidget *parent = nullptr);
    ~TfmReportPreview() override;

    const TReportRenderer &Renderer() const { return *FRenderer; }
    // Finds the next place of `text` from the cursor, wrapping once; false when there is none.
    bool FindNext(const QString &text);
    void ZoomBy(int steps);
    int Zoom() const { return FZoom; }
    void SavePdf(const QString &fileName);
    void SaveHtml(const QString &fileName);
    // Shows a report saved before instead of the current one; throws TTilloraError when the
    // file is no saved report (the preview then keeps what it showed).
    void LoadFile(const QString &fileName);
    // The report loaded from a file, when one was.
    const std::optional<TSavedReport> &Loaded() const { return FLoaded; }
    // A report of more lines than one document lays out quickly shows its printed pages.
    static constexpr qsizetype kPagedFromLines = 1000;
    bool ShowsPages() const;
    // The page a find went to in the printed pages (1-based), 0 before any.
    int FoundPage() const { return FFoundPage; }

    QTextBrowser *View = nullptr;
    QPrintPreviewWidget *Pages = nullptr; // the printed pages of a long report
    QLineEdit *edtFind = nullptr;
    QPushButton *btnFind = nullptr;
    QPushButton *btnZoomIn = nullptr;
    QPushButton *btnZoomOut = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnLoad = nullptr;
    QPushButton *btnPdf = nullptr;
    QPushButton *btnExit = nullptr;
    QLabel *lblStatus = nullptr;

private:
    void PrintClick();
    void SaveClick();
    void LoadClick();
    void PdfClick();

    bool FindInPages(const QString &text);

    std::unique_ptr<TReportRenderer> FRenderer;
    std::unique_ptr<QTextDocument> FDocument;
    std::unique_ptr<QPrinter> FPagePrinter;
    QStringList FPageTexts; // what each printed page reads
    int FFoundPage = 0;
    qsizetype FFoundAt = -1;
    std::optional<TSavedReport> FLoaded;
    int FZoom = 100;
};

// Shows the preview of `data`; a missing template is shown as an error.
void ShowReportPreview(TReportData data, QWidget *parent = nullptr);

} // namespace tillora
