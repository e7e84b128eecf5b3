// The preview of a report: the pages as they print, with zoom, find, print, save (HTML) and
// PDF export.
#pragma once

#include "report/reportrender.h"

#include <QDialog>

#include <memory>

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

    QTextBrowser *View = nullptr;
    QLineEdit *edtFind = nullptr;
    QPushButton *btnFind = nullptr;
    QPushButton *btnZoomIn = nullptr;
    QPushButton *btnZoomOut = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnPdf = nullptr;
    QPushButton *btnExit = nullptr;
    QLabel *lblStatus = nullptr;

private:
    void PrintClick();
    void SaveClick();
    void PdfClick();

    std::unique_ptr<TReportRenderer> FRenderer;
    std::unique_ptr<QTextDocument> FDocument;
    int FZoom = 100;
};

// Shows the preview of `data`; a missing template is shown as an error.
void ShowReportPreview(TReportData data, QWidget *parent = nullptr);

} // namespace tillora
