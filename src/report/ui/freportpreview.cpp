/*
 * Shows a report on screen and sends it to a printer, a PDF or an HTML file. The constructor
 * chooses between two displays by the number of rows: one flowing document in View, or the printed
 * pages in Pages, whose painting also fills FPageTexts for the search. Loading a saved report sets
 * FLoaded, and from then on find, print and save work on the loaded report instead of the
 * renderer. ShowReportPreview builds the renderer first and runs the dialog only if that
 * succeeded.
 */
#include "report/ui/freportpreview.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/filesync.h"
#include "store/ui/guarded.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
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

// Takes over the renderer, which must not be null: its title is read at once.
TfmReportPreview::TfmReportPreview(std::unique_ptr<TReportRenderer> renderer, QWidget *parent)
    : QDialog(parent), FRenderer(std::move(renderer))
{
    setWindowTitle(FRenderer->Data().Title);
    resize(900, 700);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // Adds each button to the bar as it is made, so the order of the calls below is the order on
    // screen.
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
    // A click on a link must not make the browser replace the report with the link's target.
    View->setOpenLinks(false);
    layout->addWidget(View, 1);
    lblStatus = new QLabel(this);
    layout->addWidget(lblStatus);

    // The limit itself still counts as short: 1000 rows make one document, 1001 rows make pages.
    if (FRenderer->Data().Rows.size() > kPagedFromLines) {
        // One document of many thousand lines takes minutes to lay out; the pages are painted
        // as they print instead, and a find goes to the page that holds the text.
        FPagePrinter = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        FPagePrinter->setDocName(FRenderer->Data().Title);
        FPagePrinter->setPageSize(QPageSize(QPageSize::A4));
        FPagePrinter->setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        Pages = new QPrintPreviewWidget(FPagePrinter.get(), this);
        Pages->setZoomMode(QPrintPreviewWidget::CustomZoom);
        // Runs whenever the preview widget wants its pages painted. The range 0, 0 is what
        // QPrinter reports when no pages were chosen, so it stands for the whole report.
        // FPageTexts is filled along the way, and FindInPages has nothing to search before that.
        connect(Pages, &QPrintPreviewWidget::paintRequested, this,
                [this](QPrinter *printer) { FRenderer->PaintWithProgress(*printer, 0, 0, &FPageTexts); });
        // Inserted at View's position, so the pages take the place of the hidden browser above the
        // status line.
        layout->insertWidget(layout->indexOf(View), Pages, 1);
        View->hide();
        Pages->updatePreview();
        // FZoom is in percent and the widget wants a factor: 100 becomes 1.0.
        Pages->setZoomFactor(FZoom / 100.0);
    } else {
        // The browser does not take ownership of a document set from outside, so FDocument has to
        // keep it alive.
        FDocument = FRenderer->BodyDocument(kPreviewWidth);
        View->setDocument(FDocument.get());
    }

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

// View is a child widget and is deleted after the members, FDocument among them. Detaching it
// first keeps it from holding a document that is already gone.
TfmReportPreview::~TfmReportPreview() { View->setDocument(nullptr); }

// Pages stays allocated after a file was loaded, so its existence alone does not tell what is
// showing.
bool TfmReportPreview::ShowsPages() const { return Pages && !FLoaded; }

bool TfmReportPreview::FindNext(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (ShowsPages())
        return FindInPages(text);
    // The search runs forward from the cursor. When it fails, the cursor goes to the start for one
    // second try, which finds places before the old position; if that fails too, the cursor stays
    // at the start.
    if (!View->find(text)) {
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

bool TfmReportPreview::FindInPages(const QString &text)
{
    // On from the place found last, through the following pages and round to the start.
    const int pages = int(FPageTexts.size());
    // With a last hit on page 2 at position 40, the search takes page 2 from 41, then the later
    // pages, then page 1. Without an earlier hit it begins at page 1, position 0.
    int page = FFoundPage > 0 ? FFoundPage : 1;
    qsizetype from = FFoundPage > 0 ? FFoundAt + 1 : 0;
    // One step more than there are pages: the first page searched comes up again at the end, this
    // time from its beginning, so a hit before the old position, or the old hit itself, is still
    // found.
    for (int step = 0; step <= pages && pages > 0; ++step) {
        const qsizetype at = FPageTexts.at(page - 1).indexOf(text, from, Qt::CaseInsensitive);
        if (at >= 0) {
            FFoundPage = page;
            FFoundAt = at;
            Pages->setCurrentPage(page);
            lblStatus->setText(QStringLiteral("\"%1\" is on page %2 of %3").arg(text).arg(page).arg(pages));
            return true;
        }
        // Page numbers count from 1. Of three pages, 2 is followed by 2 % 3 + 1 = 3, and 3 by 3 %
        // 3 + 1 = 1.
        page = page % pages + 1;
        from = 0;
    }
    lblStatus->setText(QStringLiteral("\"%1\" was not found").arg(text));
    return false;
}

void TfmReportPreview::ZoomBy(int steps)
{
    // The browser zooms by relative steps, so it must get only the steps left after the clamp.
    // From 280, five steps would give 330; the clamp makes it 300 and zoomIn gets 2. At 300 a
    // further step in passes 0 to both calls.
    const int zoom = std::clamp(FZoom + steps * 10, 50, 300);
    View->zoomIn(zoom > FZoom ? (zoom - FZoom) / 10 : 0);
    View->zoomOut(zoom < FZoom ? (FZoom - zoom) / 10 : 0);
    FZoom = zoom;
    if (Pages)
        Pages->setZoomFactor(FZoom / 100.0);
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
    // QSaveFile writes to a temporary file until the commit, so an exception before that leaves an
    // existing file as it was.
    if (!file.open(QIODevice::WriteOnly))
        throw TTilloraError(QStringLiteral("Could not write %1: %2").arg(fileName, file.errorString()));
    {
        // The block ends the writer before the commit, since the PDF is complete only once the
        // writer has finished it.
        QPdfWriter writer(&file);
        writer.setTitle(FLoaded->Title);
        writer.setCreator(QStringLiteral("Tillora"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        FDocument->print(&writer);
    }
    QString error;
    if (!CommitSaveFile(file, error))
        throw TTilloraError(QStringLiteral("Could not write %1: %2").arg(fileName, error));
}

void TfmReportPreview::SaveHtml(const QString &fileName)
{
    // A loaded report is written from the HTML that was read, not from the browser's document.
    WriteSavedReport(fileName, FLoaded ? FLoaded->Html : FRenderer->Html());
}

void TfmReportPreview::LoadFile(const QString &fileName)
{
    // Read before anything is changed, so an exception leaves the current report in place.
    TSavedReport saved = ReadSavedReport(fileName);
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(saved.Html);
    document->setTextWidth(kPreviewWidth);
    // The browser has to move to the new document before the assignment to FDocument deletes the
    // old one.
    View->setDocument(document.get());
    FDocument = std::move(document);
    if (Pages) {
        // A loaded report flows in one document, whatever showed before.
        Pages->hide();
        View->show();
    }
    setWindowTitle(saved.Title);
    // Set after the title and HTML were used, because the move empties them; from here
    // ShowsPages() is false.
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
    // Without a chosen range fromPage() and toPage() are both 0, the same whole-report range the
    // page preview uses.
    Guarded(
        [&] {
            if (FLoaded)
                FDocument->print(&printer);
            else
                FRenderer->PaintWithProgress(printer, printer.fromPage(), printer.toPage());
        },
        this);
}

void TfmReportPreview::SaveClick()
{
    const QString file =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save"), FRenderer->Data().Template + QStringLiteral(".html"),
                                     QStringLiteral("HTML files (*.html *.htm)"));
    // An empty name means that the file dialog was cancelled; the load and PDF commands rely on
    // the same rule.
    if (file.isEmpty())
        return;
    Guarded([&] { SaveHtml(file); }, this);
}

void TfmReportPreview::LoadClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Load"), QString(),
                                                      QStringLiteral("HTML files (*.html *.htm)"));
    if (file.isEmpty())
        return;
    Guarded([&] { LoadFile(file); }, this);
}

void TfmReportPreview::PdfClick()
{
    const QString file =
        QFileDialog::getSaveFileName(this, QStringLiteral("PDF"), FRenderer->Data().Template + QStringLiteral(".pdf"),
                                     QStringLiteral("PDF files (*.pdf)"));
    if (file.isEmpty())
        return;
    Guarded([&] { SavePdf(file); }, this);
}

void ShowReportPreview(TReportData data, QWidget *parent)
{
    std::unique_ptr<TReportRenderer> renderer;
    // The renderer is made inside Guarded because its constructor can throw, for example over a
    // missing template. The pointer outside carries it on to the preview, which then owns it.
    if (!Guarded([&] { renderer = std::make_unique<TReportRenderer>(std::move(data)); }))
        return;
    TfmReportPreview preview(std::move(renderer), parent);
    preview.exec();
}

} // namespace tillora
