// The preview of a report: the pages as they print, with zoom, find, print, save (HTML), load
// (a report saved before) and PDF export.
#pragma once

#include "report/reportrender.h"

#include <QDialog>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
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

    QTextBrowser *View = nullptr;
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

    std::unique_ptr<TReportRenderer> FRenderer;
    std::unique_ptr<QTextDocument> FDocument;
    std::optional<TSavedReport> FLoaded;
    int FZoom = 100;
};

// Shows the preview of `data`; a missing template is shown as an error.
void ShowReportPreview(TReportData data, QWidget *parent = nullptr);

} // namespace tillora
