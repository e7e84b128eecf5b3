// Turns a report's data and its template into what a person reads: a standalone HTML file,
// a paginated document with the page header and footer on every page (PDF, printer, preview),
// and the charts drawn into it.
#pragma once

#include "report/reportdata.h"
#include "report/reporttemplate.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class QTextDocument;

namespace tillora {

// The chart a report carries (bars of the cash flow and the expenses, the line of the
// balance per day), drawn at `size` pixels; a null image for a report without one.
QImage DrawReportChart(const TReportData &data, const QString &name, const QSize &size = QSize(1200, 450));

// What a long print is busy with: measuring its lines or painting its pages.
enum class TPaintStep { Measuring, Painting };
using TPaintProgress = std::function<void(TPaintStep step, int done, int total)>;

// A report as the preview saves it: the one HTML file Html() writes. Read back, it shows again
// in the preview, prints and goes to PDF as it flows.
struct TSavedReport {
    QString Title;
    QString Html;
};

// Reads a saved report; throws TTilloraError saying why when the file cannot be read, is no
// report of ours or was cut short.
TSavedReport ReadSavedReport(const QString &fileName);
// Writes `html` through QSaveFile; throws TTilloraError when the file cannot be written.
void WriteSavedReport(const QString &fileName, const QString &html);

class TReportRenderer {
public:
    // Reads and parses the template; throws TTilloraError when it is missing or malformed.
    explicit TReportRenderer(TReportData data, const QString &reportsFolder = DefaultReportsFolder());
    ~TReportRenderer();

    const TReportData &Data() const { return FData; }
    bool IsEmpty() const { return FData.Rows.isEmpty(); }

    // One HTML file: header, body and footer once, charts inline.
    QString Html() const;
    // The body as one document laid out at `textWidth` (96 dpi units), charts as resources.
    std::unique_ptr<QTextDocument> BodyDocument(qreal textWidth) const;
    // Paints every page (or the pages first..last, 1-based) on `device`; `progress` hears the
    // lines measured out of all of them, then the page being painted out of the page count.
    // `pageTexts`, when given, receives what each painted page reads, one text per page, so a
    // preview of the pages can find a place in them. Returns the number of pages.
    int Paint(QPagedPaintDevice &device, int first = 0, int last = 0, const TPaintProgress &progress = {},
              QStringList *pageTexts = nullptr) const;
    // Paint with the wait window showing the way (the console's progress in a headless run).
    int PaintWithProgress(QPagedPaintDevice &device, int first = 0, int last = 0,
                          QStringList *pageTexts = nullptr) const;
    // Writes the PDF through QSaveFile; throws TTilloraError when the file cannot be written.
    void WritePdf(const QString &fileName) const;

private:
    QString BodyHtml(const std::function<QString(const QString &)> &chart, const QString &rowMark = {}) const;
    struct TSplitBody;
    class TPageFrame;
    static std::optional<TSplitBody> SplitBody(const QString &html);
    int PaintRows(QPagedPaintDevice &device, const TPageFrame &frame, const TSplitBody &body,
                  const std::map<QString, QImage> &charts, int first, int last, const TPaintProgress &progress,
                  QStringList *pageTexts) const;
    int PaintFlowing(QPagedPaintDevice &device, const TPageFrame &frame, int first, int last,
                     const TPaintProgress &progress, QStringList *pageTexts) const;
    QString Wrap(const QString &html) const;

    TReportData FData;
    TReportTemplate FTemplate;
};

} // namespace tillora
