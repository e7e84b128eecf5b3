/*
 * Shows a report as one continuous text document in a modal dialog and sends it on to a printer,
 * an HTML file or a PDF. ShowReportPreview builds the renderer, and the constructor asks it for
 * the body document that View displays. From then on FLoaded decides the source: while it is
 * empty, print, save and PDF go back to FRenderer, and after LoadFile they work from the loaded
 * HTML and its document. The public Save and Load methods throw, and the private click handlers
 * around them ask for a file name and turn a TTilloraError into a message.
 */
#include "report/ui/freportpreview.h"

#include "core/broker.h"
#include "core/errors.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tillora {

namespace {

// The width the preview lays the report out at: an A4 page's text width at 96 dpi.
constexpr qreal kPreviewWidth = 704;

} // namespace

// The renderer must not be null, because its data is read for the window title straight away.
TfmReportPreview::TfmReportPreview(std::unique_ptr<TReportRenderer> renderer, QWidget *parent)
    : QDialog(parent), FRenderer(std::move(renderer))
{
    setWindowTitle(FRenderer->Data().Title);
    resize(900, 700);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // The order of these calls is the order on the bar. The dialog is the parent of each button
    // and deletes it.
    auto button = [&](const QString &caption) {
        auto *b = new QPushButton(caption, this);
        bar->addWidget(b);
        return b;
    };
    btnZoomIn = button(QStringLiteral("Zoom In"));
    btnZoomOut = button(QStringLiteral("Zoom Out"));
    edtFind = new QLineEdit(this);
    edtFind->setPlaceholderText(QStringLiteral("Find"));
    bar->addWidget(edtFind);
    btnFind = button(QStringLiteral("Find Next"));
    btnPrint = button(QStringLiteral("Print"));
    btnSave = button(QStringLiteral("Save"));
    btnLoad = button(QStringLiteral("Load"));
    btnPdf = button(QStringLiteral("PDF"));
    bar->addStretch();
    btnExit = button(QStringLiteral("Exit"));
    layout->addLayout(bar);
    View = new QTextBrowser(this);
    // With link opening on, a click on a link would make the browser navigate away and replace the
    // report.
    View->setOpenLinks(false);
    layout->addWidget(View, 1);
    lblStatus = new QLabel(this);
    layout->addWidget(lblStatus);

    // View only borrows the document; FDocument owns it and has to outlive its use by the view.
    FDocument = FRenderer->BodyDocument(kPreviewWidth);
    View->setDocument(FDocument.get());

    connect(btnZoomIn, &QPushButton::clicked, this, [this] { ZoomBy(1); });
    connect(btnZoomOut, &QPushButton::clicked, this, [this] { ZoomBy(-1); });
    connect(btnFind, &QPushButton::clicked, this, [this] { FindNext(edtFind->text()); });
    connect(edtFind, &QLineEdit::returnPressed, this, [this] { FindNext(edtFind->text()); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { LoadClick(); });
    connect(btnPdf, &QPushButton::clicked, this, [this] { PdfClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::accept);
}

TfmReportPreview::~TfmReportPreview()
{
    // FDocument is destroyed with the members, before the base class deletes View as a child
    // widget. Detaching it here keeps the view from holding a deleted document in between.
    View->setDocument(nullptr);
}

bool TfmReportPreview::FindNext(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (!View->find(text)) {
        // Nothing was found between the cursor and the end, so the search runs once more from the
        // top. When that misses too, the cursor stays at the start.
        QTextCursor start = View->textCursor();
        start.movePosition(QTextCursor::Start);
        View->setTextCursor(start);
        if (!View->find(text)) {
            lblStatus->setText(QStringLiteral("\"%1\" was not found").arg(text));
            return false;
        }
    }
    lblStatus->clear();
    return true;
}

void TfmReportPreview::ZoomBy(int steps)
{
    // One step is 10 percent, held between 50 and 300. At 290, two steps ask for 310, get 300, and
    // the view is zoomed in by (300 - 290) / 10 = 1.
    const int zoom = std::clamp(FZoom + steps * 10, 50, 300);
    // At most one of the two calls gets a number above 0; a zoom by 0 changes nothing, which
    // covers a step taken at either limit.
    View->zoomIn(zoom > FZoom ? (zoom - FZoom) / 10 : 0);
    View->zoomOut(zoom < FZoom ? (FZoom - zoom) / 10 : 0);
    FZoom = zoom;
    lblStatus->setText(QStringLiteral("%1%").arg(FZoom));
}

void TfmReportPreview::SavePdf(const QString &fileName)
{
    if (!FLoaded) {
        FRenderer->WritePdf(fileName);
        return;
    }
    // A loaded report has no lines left to lay out again: its document is printed as it flows.
    QSaveFile file(fileName);
    // QSaveFile writes beside the target and replaces it on commit, so an error thrown before that
    // leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly))
        throw TTilloraError(QStringLiteral("Could not write %1: %2").arg(fileName, file.errorString()));
    {
        // The block ends the writer's life before commit, so that nothing of the PDF is still to
        // be written when the file is put in place.
        QPdfWriter writer(&file);
        writer.setTitle(FLoaded->Title);
        writer.setCreator(QStringLiteral("Tillora"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        FDocument->print(&writer);
    }
    if (!file.commit())
        throw TTilloraError(QStringLiteral("Could not write %1: %2").arg(fileName, file.errorString()));
}

void TfmReportPreview::SaveHtml(const QString &fileName)
{
    WriteSavedReport(fileName, FLoaded ? FLoaded->Html : FRenderer->Html());
}

void TfmReportPreview::LoadFile(const QString &fileName)
{
    // Reading comes first because it can throw, and up to here neither the view nor FLoaded has
    // been touched.
    TSavedReport saved = ReadSavedReport(fileName);
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(saved.Html);
    document->setTextWidth(kPreviewWidth);
    // The view has to move to the new document before the next line frees the old one.
    View->setDocument(document.get());
    FDocument = std::move(document);
    setWindowTitle(saved.Title);
    // Moved last, since the title and HTML are read from it above. Setting it switches print, save
    // and PDF to the loaded report.
    FLoaded = std::move(saved);
    lblStatus->setText(QStringLiteral("Loaded %1").arg(fileName));
}

void TfmReportPreview::PrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(FRenderer->Data().Title);
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The renderer takes the page range as arguments, and both numbers are 0 when all pages were
    // chosen. A loaded document reads the range from the printer itself.
    try {
        if (FLoaded)
            FDocument->print(&printer);
        else
            FRenderer->PaintWithProgress(printer, printer.fromPage(), printer.toPage());
    } catch (const TTilloraError &e) {
        ShowErrorMsg(HtmlEscape(e.Message()), 0);
    }
}

void TfmReportPreview::SaveClick()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save"), FRenderer->Data().Template + QStringLiteral(".html"),
                                                      QStringLiteral("HTML files (*.html *.htm)"));
    // An empty name means that the file dialog was cancelled.
    if (file.isEmpty())
        return;
    try {
        SaveHtml(file);
    } catch (const TTilloraError &e) {
        // The message can contain a file name or system text with characters such as & or <, hence
        // the escaping.
        ShowErrorMsg(HtmlEscape(e.Message()), 0);
    }
}

void TfmReportPreview::LoadClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Load"), QString(),
                                                      QStringLiteral("HTML files (*.html *.htm)"));
    if (file.isEmpty())
        return;
    try {
        LoadFile(file);
    } catch (const TTilloraError &e) {
        ShowErrorMsg(HtmlEscape(e.Message()), 0);
    }
}

void TfmReportPreview::PdfClick()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("PDF"), FRenderer->Data().Template + QStringLiteral(".pdf"),
                                                      QStringLiteral("PDF files (*.pdf)"));
    if (file.isEmpty())
        return;
    try {
        SavePdf(file);
    } catch (const TTilloraError &e) {
        ShowErrorMsg(HtmlEscape(e.Message()), 0);
    }
}

void ShowReportPreview(TReportData data, QWidget *parent)
{
    // Declared outside the try block so that a renderer that cannot be built ends the function
    // before a dialog exists.
    std::unique_ptr<TReportRenderer> renderer;
    try {
        renderer = std::make_unique<TReportRenderer>(std::move(data));
    } catch (const TTilloraError &e) {
        ShowErrorMsg(HtmlEscape(e.Message()), 0);
        return;
    }
    // The dialog takes over the renderer, and both are gone when exec returns and the function
    // ends.
    TfmReportPreview preview(std::move(renderer), parent);
    preview.exec();
}

} // namespace tillora
