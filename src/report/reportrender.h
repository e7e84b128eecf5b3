// Turns a report's data and its template into what a person reads: a standalone HTML file,
// a paginated document with the page header and footer on every page (PDF, printer, preview),
// and the charts drawn into it.
#pragma once

#include "report/reportdata.h"
#include "report/reporttemplate.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QTextDocument;

namespace tillora {

// The chart a report carries (bars of the cash flow and the expenses, the line of the
// balance per day), drawn at `size` pixels; a null image for a report without one.
QImage DrawReportChart(const TReportData &data, const QString &name, const QSize &size = QSize(1200, 450));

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
    // page being painted and the page count. Returns the number of pages.
    int Paint(QPagedPaintDevice &device, int first = 0, int last = 0,
              const std::function<void(int page, int pages)> &progress = {}) const;
    // Writes the PDF through QSaveFile; throws TTilloraError when the file cannot be written.
    void WritePdf(const QString &fileName) const;

private:
    QString BodyHtml(const std::function<QString(const QString &)> &chart, const QString &rowMark = {}) const;
    int PaintFlowing(QPagedPaintDevice &device, int first, int last,
                     const std::function<void(int page, int pages)> &progress) const;
    QString Wrap(const QString &html) const;

    TReportData FData;
    TReportTemplate FTemplate;
};

} // namespace tillora
