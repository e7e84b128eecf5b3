#include "report/reportrender.h"

#include "core/broker.h"
#include "core/errors.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <map>
#include <optional>

namespace tillora {

namespace {

const QString kEmptyText = QStringLiteral("<p class=\"empty\">There are no transactions in this period.</p>");
const QString kChartUrl = QStringLiteral("chart:");

// Amount scale of a chart axis: a round step for about five grid lines.
qint64 NiceStep(qint64 range)
{
    if (range <= 0)
        return 100;
    qint64 step = 1;
    while (step * 10 <= range / 5)
        step *= 10;
    for (const qint64 f : {1, 2, 5, 10})
        if (step * f * 5 >= range)
            return step * f;
    return step * 10;
}

struct TSeries {
    QString Label;
    QColor Color;
    QList<qint64> Values;
};

void DrawFrame(QPainter &p, const QRectF &plot, qint64 low, qint64 high, qint64 step)
{
    p.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 1));
    QFont f = p.font();
    f.setPixelSize(16);
    p.setFont(f);
    for (qint64 v = low; v <= high; v += step) {
        const qreal y = plot.bottom() - (v - low) * plot.height() / qreal(high - low);
        p.setPen(QPen(v == 0 ? QColor(0x60, 0x60, 0x60) : QColor(0xd8, 0xd8, 0xd8), 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y - 10, plot.left() - 8, 20), Qt::AlignRight | Qt::AlignVCenter, FormatCents(v).chopped(3));
    }
}

// Groups of bars, one bar per series in each group.
QImage DrawBars(const QStringList &groups, const QList<TSeries> &series, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    if (groups.isEmpty())
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    qint64 low = 0, high = 0;
    for (const TSeries &s : series)
        for (const qint64 v : s.Values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    const qint64 step = NiceStep(high - low);
    low = (low / step - (low % step ? 1 : 0)) * step;
    high = (high / step + (high % step ? 1 : 0)) * step;
    if (high == low)
        high = low + step;
    const QRectF plot(130, 40, size.width() - 150, size.height() - 110);
    DrawFrame(p, plot, low, high, step);
    const qreal groupWidth = plot.width() / groups.size();
    const qreal barWidth = groupWidth * 0.8 / std::max<qsizetype>(1, series.size());
    auto yOf = [&](qint64 v) { return plot.bottom() - (v - low) * plot.height() / qreal(high - low); };
    QFont f = p.font();
    f.setPixelSize(16);
    p.setFont(f);
    for (int g = 0; g < groups.size(); ++g) {
        const qreal x0 = plot.left() + g * groupWidth + groupWidth * 0.1;
        for (int s = 0; s < series.size(); ++s) {
            const qint64 v = series[s].Values.value(g);
            const qreal y0 = yOf(0), y1 = yOf(v);
            p.fillRect(QRectF(x0 + s * barWidth, std::min(y0, y1), barWidth * 0.9, std::abs(y1 - y0)), series[s].Color);
        }
        p.setPen(Qt::black);
        p.drawText(QRectF(plot.left() + g * groupWidth, plot.bottom() + 6, groupWidth, 24), Qt::AlignCenter,
                   p.fontMetrics().elidedText(groups[g], Qt::ElideRight, int(groupWidth) - 4));
    }
    // The legend above the plot.
    qreal x = plot.left();
    for (const TSeries &s : series) {
        p.fillRect(QRectF(x, 10, 18, 18), s.Color);
        p.setPen(Qt::black);
        p.drawText(QPointF(x + 24, 25), s.Label);
        x += 40 + p.fontMetrics().horizontalAdvance(s.Label);
    }
    return image;
}

QImage DrawLine(const QList<QDate> &days, const QList<qint64> &values, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    if (days.isEmpty())
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    qint64 low = std::min<qint64>(0, *std::min_element(values.begin(), values.end()));
    qint64 high = std::max<qint64>(0, *std::max_element(values.begin(), values.end()));
    const qint64 step = NiceStep(high - low);
    low = (low / step - (low % step ? 1 : 0)) * step;
    high = (high / step + (high % step ? 1 : 0)) * step;
    if (high == low)
        high = low + step;
    const QRectF plot(130, 30, size.width() - 150, size.height() - 100);
    DrawFrame(p, plot, low, high, step);
    const qint64 span = std::max<qint64>(1, days.first().daysTo(days.last()));
    auto point = [&](int i) {
        return QPointF(plot.left() + days.first().daysTo(days[i]) * plot.width() / qreal(span),
                       plot.bottom() - (values[i] - low) * plot.height() / qreal(high - low));
    };
    QPainterPath path(point(0));
    for (int i = 1; i < days.size(); ++i)
        path.lineTo(point(i));
    p.setPen(QPen(QColor(0x1f, 0x77, 0xb4), 3));
    p.drawPath(path);
    if (days.size() == 1)
        p.drawEllipse(point(0), 4, 4);
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPixelSize(16);
    p.setFont(f);
    const QString format = QStringLiteral("dd/MM/yyyy");
    p.drawText(QRectF(plot.left(), plot.bottom() + 6, 200, 24), Qt::AlignLeft, days.first().toString(format));
    p.drawText(QRectF(plot.right() - 200, plot.bottom() + 6, 200, 24), Qt::AlignRight, days.last().toString(format));
    return image;
}

QString PngDataUri(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QString ImageTag(const QString &src) { return QStringLiteral("<img src=\"%1\" width=\"640\" height=\"240\">").arg(src); }

const QString kRowMark = QStringLiteral("<!--lrf-row-->");

// A body cut at its lines: the text before the lines' table, the table's opening tag and head,
// the rows before the first line (an opening balance), each line's rows, the rows after the
// last line (the totals) and the text after the table.
struct TSplitBody {
    QString Before, TableOpen, Lead, Tail, After;
    QStringList Rows;
};

// Only a body whose lines stand in one table, with no table inside a line, can be cut; any
// other layout (a user's own template) is printed as it flows.
std::optional<TSplitBody> SplitBody(const QString &html)
{
    const qsizetype firstMark = html.indexOf(kRowMark);
    const qsizetype lastMark = html.lastIndexOf(kRowMark);
    if (firstMark < 0 || firstMark == lastMark)
        return std::nullopt;
    const QString table = QStringLiteral("<table");
    const QString tableEnd = QStringLiteral("</table");
    const QString prefix = html.left(firstMark);
    const qsizetype open = prefix.lastIndexOf(table, -1, Qt::CaseInsensitive);
    if (open < 0 || prefix.indexOf(tableEnd, open, Qt::CaseInsensitive) >= 0)
        return std::nullopt;
    const qsizetype openEnd = prefix.indexOf(QLatin1Char('>'), open);
    if (openEnd < 0)
        return std::nullopt;
    const QString headEnd = QStringLiteral("</thead>");
    const qsizetype headClose = prefix.indexOf(headEnd, openEnd, Qt::CaseInsensitive);
    const qsizetype leadStart = headClose >= 0 ? headClose + headEnd.size() : openEnd + 1;
    TSplitBody b;
    b.Before = prefix.left(open);
    b.TableOpen = prefix.mid(open, leadStart - open);
    b.Lead = prefix.mid(leadStart);
    const QString suffix = html.mid(lastMark + kRowMark.size());
    const qsizetype close = suffix.indexOf(tableEnd, 0, Qt::CaseInsensitive);
    const qsizetype closeEnd = close < 0 ? -1 : suffix.indexOf(QLatin1Char('>'), close);
    if (closeEnd < 0)
        return std::nullopt;
    b.Tail = suffix.left(close);
    b.After = suffix.mid(closeEnd + 1);
    if (b.Tail.contains(table, Qt::CaseInsensitive) || b.Lead.contains(table, Qt::CaseInsensitive))
        return std::nullopt;
    b.Rows = html.mid(firstMark + kRowMark.size(), lastMark - firstMark - kRowMark.size()).split(kRowMark);
    for (const QString &row : b.Rows)
        if (row.contains(table, Qt::CaseInsensitive) || row.contains(tableEnd, Qt::CaseInsensitive))
            return std::nullopt;
    return b;
}

int CountRows(const QString &html)
{
    static const QRegularExpression tr(QStringLiteral("<tr[\\s>]"), QRegularExpression::CaseInsensitiveOption);
    int count = 0;
    for (auto it = tr.globalMatch(html); it.hasNext(); it.next())
        ++count;
    return count;
}

} // namespace

QImage DrawReportChart(const TReportData &data, const QString &name, const QSize &size)
{
    if (name == QLatin1String("cashflow")) {
        QStringList months;
        TSeries income{QStringLiteral("Income"), QColor(0x2c, 0xa0, 0x2c), {}};
        TSeries expense{QStringLiteral("Expenses"), QColor(0xd6, 0x27, 0x28), {}};
        for (int p = 1; p <= 6; ++p) {
            months << data.Variables.value(QStringLiteral("month%1").arg(p)).toString().left(3);
            qint64 in = 0, out = 0;
            for (const QVariantMap &row : data.Rows) {
                const qint64 v = row.value(QStringLiteral("a%1").arg(p)).toLongLong();
                (v >= 0 ? in : out) += v;
            }
            income.Values << in;
            expense.Values << -out;
        }
        return DrawBars(months, {income, expense}, size);
    }
    if (name == QLatin1String("expenses")) {
        // One bar per account, the largest first, so the page shows where the money went.
        std::map<QString, qint64> perAccount;
        for (const QVariantMap &row : data.Rows) {
            QString label = row.value(QStringLiteral("SAccountDesc")).toString();
            if (label.isEmpty())
                label = row.value(QStringLiteral("SAllocate")).toString();
            if (label.isEmpty())
                label = QStringLiteral("(none)");
            perAccount[label] += -row.value(QStringLiteral("Balance")).toLongLong();
        }
        std::vector<std::pair<QString, qint64>> sorted(perAccount.begin(), perAccount.end());
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        if (sorted.size() > 8)
            sorted.resize(8);
        QStringList labels;
        TSeries spent{QStringLiteral("Expenses"), QColor(0xd6, 0x27, 0x28), {}};
        for (const auto &[label, cents] : sorted) {
            labels << label;
            spent.Values << cents;
        }
        return DrawBars(labels, {spent}, size);
    }
    if (name == QLatin1String("balance")) {
        QList<QDate> days;
        QList<qint64> values;
        for (const QVariantMap &row : data.Rows) {
            const QDate day = ReportField(row, QStringLiteral("DPostedDate")).toDate();
            const qint64 balance = row.value(QStringLiteral("Balance")).toLongLong();
            if (!days.isEmpty() && days.last() == day)
                values.last() = balance;
            else {
                days << day;
                values << balance;
            }
        }
        return DrawLine(days, values, size);
    }
    return {};
}

TReportRenderer::TReportRenderer(TReportData data, const QString &reportsFolder)
    : FData(std::move(data)), FTemplate(TReportTemplate::Parse(FData.Template, LoadTemplateText(FData.Template, reportsFolder)))
{
}

TReportRenderer::~TReportRenderer() = default;

QString TReportRenderer::BodyHtml(const std::function<QString(const QString &)> &chart, const QString &rowMark) const
{
    TTemplateScope scope;
    scope.Data = &FData;
    scope.Chart = chart;
    scope.RowMark = rowMark;
    // A period without lines says so on its one page instead of printing empty tables.
    if (IsEmpty())
        return FTemplate.Empty.IsEmpty() ? kEmptyText : ExpandSection(FTemplate.Empty, scope);
    return ExpandSection(FTemplate.Body, scope);
}

QString TReportRenderer::Wrap(const QString &html) const
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><style>") + FTemplate.Style
           + QStringLiteral("</style></head><body>") + html + QStringLiteral("</body></html>");
}

QString TReportRenderer::Html() const
{
    TTemplateScope scope;
    scope.Data = &FData;
    const QString body = BodyHtml([this](const QString &name) {
        const QImage image = DrawReportChart(FData, name);
        return image.isNull() ? QString() : ImageTag(PngDataUri(image));
    });
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>")
           + FData.Title.toHtmlEscaped() + QStringLiteral("</title>\n<style>\n") + FTemplate.Style
           + QStringLiteral("\n</style>\n</head>\n<body>\n<div class=\"page-header\">")
           + ExpandSection(FTemplate.PageHeader, scope) + QStringLiteral("</div>\n") + body
           + QStringLiteral("\n<div class=\"page-footer\">") + ExpandSection(FTemplate.PageFooter, scope)
           + QStringLiteral("</div>\n</body>\n</html>\n");
}

std::unique_ptr<QTextDocument> TReportRenderer::BodyDocument(qreal textWidth) const
{
    auto doc = std::make_unique<QTextDocument>();
    QTextDocument *d = doc.get();
    const QString html = BodyHtml([this, d](const QString &name) {
        const QImage image = DrawReportChart(FData, name);
        if (image.isNull())
            return QString();
        d->addResource(QTextDocument::ImageResource, QUrl(kChartUrl + name), image);
        return ImageTag(kChartUrl + name);
    });
    doc->setHtml(Wrap(html));
    doc->setTextWidth(textWidth);
    return doc;
}

int TReportRenderer::Paint(QPagedPaintDevice &device, int first, int last,
                           const std::function<void(int, int)> &progress) const
{
    // One document holding every line takes Qt's layout far longer than the lines it adds
    // (a long listing never finishes), so the lines are measured in short runs and each page
    // gets a document of its own with the table's head repeated.
    const qreal scale = device.logicalDpiX() / 96.0;
    const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const qreal width = paint.width() / scale;
    const qreal height = paint.height() / scale;

    std::map<QString, QImage> charts;
    const QString html = IsEmpty() ? QString() : BodyHtml([this, &charts](const QString &name) {
        const QImage image = DrawReportChart(FData, name);
        if (image.isNull())
            return QString();
        charts[name] = image;
        return ImageTag(kChartUrl + name);
    }, kRowMark);
    const std::optional<TSplitBody> split = SplitBody(html);
    if (!split)
        return PaintFlowing(device, first, last, progress);
    const TSplitBody &b = *split;

    auto document = [&](const QString &inner) {
        auto doc = std::make_unique<QTextDocument>();
        for (const auto &[name, image] : charts)
            doc->addResource(QTextDocument::ImageResource, QUrl(kChartUrl + name), image);
        doc->setHtml(Wrap(inner));
        doc->setTextWidth(width);
        return doc;
    };
    TTemplateScope scope;
    scope.Data = &FData;
    auto section = [&](const TTemplateSection &s, int page, int pages) {
        scope.Page = page;
        scope.Pages = pages;
        return document(ExpandSection(s, scope));
    };
    const qreal headerHeight = FTemplate.PageHeader.IsEmpty() ? 0 : section(FTemplate.PageHeader, 1, 1)->size().height();
    const qreal footerHeight = FTemplate.PageFooter.IsEmpty() ? 0 : section(FTemplate.PageFooter, 1, 1)->size().height();
    const qreal bodyHeight = std::max<qreal>(100, height - headerHeight - footerHeight);

    // The page's text around its lines, by whether it is the first and the last page.
    auto pageHtml = [&b](qsizetype from, qsizetype to, bool isFirst, bool isLast) {
        QString h;
        if (isFirst)
            h += b.Before;
        h += b.TableOpen;
        if (isFirst)
            h += b.Lead;
        for (qsizetype i = from; i < to; ++i)
            h += b.Rows[i];
        if (isLast)
            h += b.Tail;
        h += QStringLiteral("</table>");
        if (isLast)
            h += b.After;
        return h;
    };
    qreal frame[2][2];
    for (int f = 0; f < 2; ++f)
        for (int l = 0; l < 2; ++l)
            frame[f][l] = document(pageHtml(0, 0, f, l))->size().height();

    // The height of each line (with its group header and footer), from runs of lines laid out
    // as one table: the top of a line's first row to the top of the next line's.
    const qsizetype n = b.Rows.size();
    const int headRows = CountRows(b.TableOpen);
    QList<int> rowsOf(n);
    for (qsizetype i = 0; i < n; ++i)
        rowsOf[i] = CountRows(b.Rows[i]);
    QList<qreal> heights(n, 0);
    constexpr qsizetype kRun = 200;
    for (qsizetype from = 0; from < n; from += kRun) {
        const qsizetype to = std::min(n, from + kRun);
        const bool lastRun = to == n;
        QString h = b.TableOpen;
        for (qsizetype i = from; i < std::min(n, to + 1); ++i)
            h += b.Rows[i];
        if (lastRun)
            h += b.Tail;
        h += QStringLiteral("</table>");
        const std::unique_ptr<QTextDocument> doc = document(h);
        QTextTable *table = nullptr;
        for (QTextFrame *child : doc->rootFrame()->childFrames())
            if ((table = qobject_cast<QTextTable *>(child)))
                break;
        if (!table)
            return PaintFlowing(device, first, last, progress);
        QAbstractTextDocumentLayout *layout = doc->documentLayout();
        auto rowTop = [&](int row) {
            return layout->blockBoundingRect(table->cellAt(row, 0).firstCursorPosition().block()).top();
        };
        const qreal tableBottom = layout->frameBoundingRect(table).bottom();
        int row = headRows;
        for (qsizetype i = from; i < to; ++i) {
            const int next = row + rowsOf[i];
            qreal top = row < table->rows() ? rowTop(row) : tableBottom;
            // The last line of a table without a totals row reaches down to the table's edge.
            const qreal bottom = next < table->rows() ? rowTop(next) : tableBottom;
            heights[i] = std::max<qreal>(0, bottom - top);
            row = next;
        }
    }

    // Lines fill a page while they fit; the totals and what follows them close the last page,
    // or a page of their own when they do not fit beside its lines.
    struct TPage {
        qsizetype From, To;
        bool First, Last;
    };
    QList<TPage> plan;
    const qreal room = bodyHeight - 1; // slack for rounding between measuring and painting
    qsizetype i = 0;
    bool isFirst = true;
    for (;;) {
        qreal used = frame[isFirst][0];
        qsizetype j = i;
        while (j < n && used + heights[j] <= room) {
            used += heights[j];
            ++j;
        }
        if (j < n) {
            if (j == i)
                ++j; // a line taller than a page gets a page of its own
            plan.push_back({i, j, isFirst, false});
            i = j;
            isFirst = false;
            continue;
        }
        qreal lines = used - frame[isFirst][0];
        qsizetype k = n;
        while (k > i && frame[isFirst][1] + lines > room) {
            --k;
            lines -= heights[k];
        }
        if (k == n) {
            plan.push_back({i, n, isFirst, true});
            break;
        }
        if (k == i) {
            plan.push_back({i, n, isFirst, false});
            plan.push_back({n, n, false, true});
            break;
        }
        plan.push_back({i, k, isFirst, false});
        i = k;
        isFirst = false;
    }

    const int pages = int(plan.size());
    first = first < 1 ? 1 : first;
    last = last < 1 || last > pages ? pages : last;
    QPainter p(&device);
    p.scale(scale, scale);
    for (int page = first; page <= last; ++page) {
        if (progress)
            progress(page, pages);
        if (page > first)
            device.newPage();
        if (headerHeight > 0)
            section(FTemplate.PageHeader, page, pages)->drawContents(&p);
        const TPage &pg = plan[page - 1];
        p.save();
        p.translate(0, headerHeight);
        document(pageHtml(pg.From, pg.To, pg.First, pg.Last))->drawContents(&p, QRectF(0, 0, width, bodyHeight));
        p.restore();
        if (footerHeight > 0) {
            p.save();
            p.translate(0, height - footerHeight);
            section(FTemplate.PageFooter, page, pages)->drawContents(&p);
            p.restore();
        }
    }
    return pages;
}

int TReportRenderer::PaintFlowing(QPagedPaintDevice &device, int first, int last,
                                  const std::function<void(int, int)> &progress) const
{
    // Laid out in 96-dpi units and scaled to the device, so a page looks the same on paper,
    // in the PDF and in the preview.
    const qreal scale = device.logicalDpiX() / 96.0;
    const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const qreal width = paint.width() / scale;
    const qreal height = paint.height() / scale;
    TTemplateScope scope;
    scope.Data = &FData;
    auto section = [&](const TTemplateSection &s, int page, int pages) {
        auto doc = std::make_unique<QTextDocument>();
        scope.Page = page;
        scope.Pages = pages;
        doc->setHtml(Wrap(ExpandSection(s, scope)));
        doc->setTextWidth(width);
        return doc;
    };
    const qreal headerHeight = FTemplate.PageHeader.IsEmpty() ? 0 : section(FTemplate.PageHeader, 1, 1)->size().height();
    const qreal footerHeight = FTemplate.PageFooter.IsEmpty() ? 0 : section(FTemplate.PageFooter, 1, 1)->size().height();
    const qreal bodyHeight = std::max<qreal>(100, height - headerHeight - footerHeight);
    std::unique_ptr<QTextDocument> body = BodyDocument(width);
    body->setPageSize(QSizeF(width, bodyHeight));
    const int pages = std::max(1, body->pageCount());
    first = first < 1 ? 1 : first;
    last = last < 1 || last > pages ? pages : last;

    QPainter p(&device);
    p.scale(scale, scale);
    for (int page = first; page <= last; ++page) {
        if (progress)
            progress(page, pages);
        if (page > first)
            device.newPage();
        if (headerHeight > 0)
            section(FTemplate.PageHeader, page, pages)->drawContents(&p);
        p.save();
        p.translate(0, headerHeight - (page - 1) * bodyHeight);
        body->drawContents(&p, QRectF(0, (page - 1) * bodyHeight, width, bodyHeight));
        p.restore();
        if (footerHeight > 0) {
            p.save();
            p.translate(0, height - footerHeight);
            section(FTemplate.PageFooter, page, pages)->drawContents(&p);
            p.restore();
        }
    }
    return pages;
}

void TReportRenderer::WritePdf(const QString &fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw TTilloraError(QStringLiteral("Could not write %1: %2").arg(fileName, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setTitle(FData.Title);
        writer.setCreator(QStringLiteral("Tillora"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        writer.setResolution(300);
        bool waiting = false;
        Paint(writer, 0, 0, [&](int page, int pages) {
            if (!waiting) {
                ShowWait(pages, nullptr, QStringLiteral("Printing %1").arg(FData.Title));
                waiting = true;
            }
            SetWaitProgress(page);
        });
        if (waiting)
            HideWait();
    }
    if (!file.commit())
        throw TTilloraError(QStringLiteral("Could not write %1: %2").arg(fileName, file.errorString()));
}

} // namespace tillora
