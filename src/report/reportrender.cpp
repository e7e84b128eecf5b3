#include "report/reportrender.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/filesync.h"
#include "core/globals.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextBlock>
#include <QTextTable>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>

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
        p.drawText(QRectF(0, y - 10, plot.left() - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                   FormatCents(v).chopped(3));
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

// A balance over time. Where `lifted` is true the line starts afresh at that point (a break
// the books cannot bridge); `shaded` periods (days no statement covers) are marked in red.
QImage DrawLine(const QList<QDate> &days, const QList<qint64> &values, const QSize &size,
                const QList<bool> &lifted = {}, const QList<std::pair<QDate, QDate>> &shaded = {})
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
    const auto xOf = [&](const QDate &day) {
        return plot.left() + std::clamp<qint64>(days.first().daysTo(day), 0, span) * plot.width() / qreal(span);
    };
    for (const auto &[from, to] : shaded) {
        const qreal x0 = xOf(from), x1 = std::max(xOf(to), x0 + 3);
        p.fillRect(QRectF(x0, plot.top(), x1 - x0, plot.height()), QColor(0xd6, 0x27, 0x28, 70));
    }
    QPainterPath path(point(0));
    for (int i = 1; i < days.size(); ++i) {
        if (lifted.value(i))
            path.moveTo(point(i));
        else
            path.lineTo(point(i));
    }
    p.setPen(QPen(QColor(0x1f, 0x77, 0xb4), 3));
    p.drawPath(path);
    if (days.size() == 1)
        p.drawEllipse(point(0), 4, 4);
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPixelSize(16);
    p.setFont(f);
    const QString format = ProcessFormat().ShortDateFormat();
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

QString ImageTag(const QString &src)
{
    return QStringLiteral("<img src=\"%1\" width=\"640\" height=\"240\">").arg(src);
}

const QString kRowMark = QStringLiteral("<!--lrf-row-->");

// A body cut at its lines: the text before the lines' table, the table's opening tag and head,
// the rows before the first line (an opening balance), each line's rows, the rows after the
// last line (the totals) and the text after the table.
} // namespace

struct TReportRenderer::TSplitBody {
    QString Source; // the body the rows are read from
    QString Before, TableOpen, Lead, Tail, After;
    QList<QStringView> Rows;
};

// Only a body whose lines stand in one table, with no table inside a line, can be cut; any
// other layout (a user's own template) is printed as it flows.
std::optional<TReportRenderer::TSplitBody> TReportRenderer::SplitBody(const QString &html)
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
    // No line may hold a table or end one; the marks between the lines hold neither.
    const qsizetype rowsStart = firstMark + kRowMark.size();
    for (const QString &tag : {table, tableEnd}) {
        const qsizetype at = html.indexOf(tag, rowsStart, Qt::CaseInsensitive);
        if (at >= 0 && at < lastMark)
            return std::nullopt;
    }
    b.Source = html;
    const QStringView source(b.Source);
    for (qsizetype from = rowsStart; from <= lastMark;) {
        const qsizetype next = source.indexOf(kRowMark, from);
        b.Rows.append(source.mid(from, next - from));
        from = next + kRowMark.size();
    }
    return b;
}

namespace {

// ---- the rows of a table, read back from the HTML the template wrote ----

// One cell of a row: its text as it reads and the columns it covers.
struct TCell {
    QString Text;
    int Column = 0;
    int Span = 1;
};

// One <tr>: its cells and its markup without the texts, so rows written by the same piece of
// the template share a look.
struct TRow {
    QString Shape;
    QList<TCell> Cells;
};

bool StartsTag(QStringView html, qsizetype pos, QLatin1StringView tag)
{
    if (html.size() - pos < tag.size() + 1)
        return false;
    // Tags are ASCII: compared a letter at a time, most places fail at the first one.
    for (qsizetype i = 0; i < tag.size(); ++i) {
        const char16_t c = html.at(pos + i).unicode();
        const char16_t want = char16_t(uchar(tag.at(i).toLatin1()));
        if (c != want && (c | 0x20) != (want | 0x20))
            return false;
        if (c != want && !((want | 0x20) >= u'a' && (want | 0x20) <= u'z'))
            return false;
    }
    const QChar after = html.at(pos + tag.size());
    return after == QLatin1Char('>') || after.isSpace() || after == QLatin1Char('/');
}

// The text of markup as a reader sees it: tags dropped, entities read, blanks folded.
QString PlainText(QStringView html)
{
    // Most cells hold their text alone.
    if (!html.contains(QLatin1Char('<')) && !html.contains(QLatin1Char('&')))
        return html.toString().simplified();
    QString out;
    out.reserve(html.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            const qsizetype end = html.indexOf(QLatin1Char('>'), i);
            if (end < 0)
                break;
            if (StartsTag(html, i, QLatin1StringView("<br")))
                out += QLatin1Char(' ');
            i = end;
        } else if (c == QLatin1Char('&')) {
            const qsizetype end = html.indexOf(QLatin1Char(';'), i);
            const QStringView name = end > i && end - i <= 10 ? html.mid(i + 1, end - i - 1) : QStringView();
            QChar read;
            if (name == QLatin1String("amp"))
                read = QLatin1Char('&');
            else if (name == QLatin1String("lt"))
                read = QLatin1Char('<');
            else if (name == QLatin1String("gt"))
                read = QLatin1Char('>');
            else if (name == QLatin1String("quot"))
                read = QLatin1Char('"');
            else if (name == QLatin1String("apos") || name == QLatin1String("#39"))
                read = QLatin1Char('\'');
            else if (name == QLatin1String("nbsp"))
                read = QLatin1Char(' ');
            else if (name.startsWith(QLatin1Char('#'))) {
                bool ok = false;
                const uint code = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'))
                    ? name.mid(2).toUInt(&ok, 16)
                    : name.mid(1).toUInt(&ok, 10);
                if (ok && code > 0 && code <= 0xffff)
                    read = QChar(char16_t(code));
            }
            if (read.isNull()) {
                out += c;
            } else {
                out += read;
                i = end;
            }
        } else {
            out += c;
        }
    }
    return out.simplified();
}

// Appends the markup of a cell's content without its text to `out`.
void AppendTags(QStringView html, QString &out)
{
    for (qsizetype i = html.indexOf(QLatin1Char('<')); i >= 0; i = html.indexOf(QLatin1Char('<'), i)) {
        const qsizetype end = html.indexOf(QLatin1Char('>'), i);
        if (end < 0)
            break;
        out += html.mid(i, end - i + 1);
        i = end + 1;
    }
}

int SpanOf(QStringView tag)
{
    // "<td>" and "<th>" alone span one column.
    if (tag.size() <= 4 || !tag.contains(QLatin1String("colspan"), Qt::CaseInsensitive))
        return 1;
    static const QRegularExpression span(QStringLiteral("colspan\\s*=\\s*[\"']?(\\d+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = span.match(tag.toString());
    return m.hasMatch() ? std::max(1, m.captured(1).toInt()) : 1;
}

// The rows of a stretch of a table. Nothing else may stand there but blanks, comments and the
// thead/tbody tags; a row spanning rows, a picture or a table in a cell cannot be painted as
// plain rows, so the whole stretch is then refused.
std::optional<QList<TRow>> ParseRows(QStringView html)
{
    QList<TRow> rows;
    qsizetype pos = 0;
    const qsizetype n = html.size();
    auto skipBlanks = [&] {
        for (;;) {
            while (pos < n && html.at(pos).isSpace())
                ++pos;
            if (html.mid(pos, 4) == QLatin1String("<!--")) {
                const qsizetype end = html.indexOf(QLatin1String("-->"), pos);
                if (end < 0)
                    return;
                pos = end + 3;
                continue;
            }
            bool skipped = false;
            for (const char *tag : {"<thead", "</thead", "<tbody", "</tbody"}) {
                if (StartsTag(html, pos, QLatin1StringView(tag))) {
                    const qsizetype end = html.indexOf(QLatin1Char('>'), pos);
                    if (end < 0)
                        return;
                    pos = end + 1;
                    skipped = true;
                    break;
                }
            }
            if (!skipped)
                return;
        }
    };
    auto tagEnd = [&](qsizetype from) { return html.indexOf(QLatin1Char('>'), from); };
    for (;;) {
        skipBlanks();
        if (pos >= n)
            return rows;
        if (!StartsTag(html, pos, QLatin1StringView("<tr")))
            return std::nullopt;
        qsizetype end = tagEnd(pos);
        if (end < 0)
            return std::nullopt;
        TRow row;
        row.Shape.reserve(html.size() / 2);
        row.Shape += html.mid(pos, end - pos + 1);
        pos = end + 1;
        int column = 0;
        for (;;) {
            skipBlanks();
            if (pos >= n || StartsTag(html, pos, QLatin1StringView("<tr")))
                break;
            if (StartsTag(html, pos, QLatin1StringView("</tr"))) {
                end = tagEnd(pos);
                if (end < 0)
                    return std::nullopt;
                pos = end + 1;
                break;
            }
            if (!StartsTag(html, pos, QLatin1StringView("<td")) && !StartsTag(html, pos, QLatin1StringView("<th")))
                return std::nullopt;
            end = tagEnd(pos);
            if (end < 0)
                return std::nullopt;
            const QStringView tag = html.mid(pos, end - pos + 1);
            if (tag.size() > 4 && tag.contains(QLatin1String("rowspan"), Qt::CaseInsensitive))
                return std::nullopt;
            // The cell runs to its closing tag, or to the next cell or row when it has none.
            qsizetype close = end + 1;
            while (close < n) {
                close = html.indexOf(QLatin1Char('<'), close);
                if (close < 0) {
                    close = n;
                    break;
                }
                if (StartsTag(html, close, QLatin1StringView("</td"))
                    || StartsTag(html, close, QLatin1StringView("</th"))
                    || StartsTag(html, close, QLatin1StringView("<td"))
                    || StartsTag(html, close, QLatin1StringView("<th"))
                    || StartsTag(html, close, QLatin1StringView("<tr"))
                    || StartsTag(html, close, QLatin1StringView("</tr")))
                    break;
                ++close;
            }
            const QStringView content = html.mid(end + 1, close - end - 1);
            const bool marked = content.contains(QLatin1Char('<'));
            if (marked
                && (content.contains(QLatin1String("<img"), Qt::CaseInsensitive)
                    || content.contains(QLatin1String("<table"), Qt::CaseInsensitive)))
                return std::nullopt;
            TCell cell;
            cell.Text = PlainText(content);
            cell.Column = column;
            cell.Span = SpanOf(tag);
            column += cell.Span;
            row.Shape += tag;
            AppendTags(content, row.Shape);
            row.Cells.append(cell);
            pos = close;
            if (StartsTag(html, pos, QLatin1StringView("</td")) || StartsTag(html, pos, QLatin1StringView("</th"))) {
                end = tagEnd(pos);
                if (end < 0)
                    return std::nullopt;
                pos = end + 1;
            }
        }
        rows.append(std::move(row));
    }
}

} // namespace

namespace {

const QString kSavedStart = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
const QString kSavedTitleEnd = QStringLiteral("</title>\n<style>\n");
const QString kSavedHeader = QStringLiteral("<div class=\"page-header\">");
const QString kSavedFooter = QStringLiteral("<div class=\"page-footer\">");
const QString kSavedEnd = QStringLiteral("</div>\n</body>\n</html>\n");
constexpr qint64 kSavedMaxBytes = qint64(512) * 1024 * 1024;

} // namespace

TSavedReport ReadSavedReport(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw TTilloraError(QStringLiteral("Could not read %1: %2").arg(fileName, f.errorString()));
    if (f.size() > kSavedMaxBytes)
        throw TTilloraError(QStringLiteral("%1 is not a report saved by Tillora").arg(fileName));
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString html = utf8.decode(bytes);
    if (utf8.hasError() || !html.startsWith(kSavedStart))
        throw TTilloraError(QStringLiteral("%1 is not a report saved by Tillora").arg(fileName));
    const qsizetype titleEnd = html.indexOf(kSavedTitleEnd, kSavedStart.size());
    const qsizetype header = html.indexOf(kSavedHeader);
    if (titleEnd < 0 || header < titleEnd || html.indexOf(QLatin1Char('<'), kSavedStart.size()) != titleEnd)
        throw TTilloraError(QStringLiteral("%1 is not a report saved by Tillora").arg(fileName));
    // A file cut short (a full disk, a copy broken off) lacks the page footer that closes it.
    if (!html.endsWith(kSavedEnd) || html.indexOf(kSavedFooter, header) < 0)
        throw TTilloraError(QStringLiteral("%1 is damaged: the report in it is incomplete").arg(fileName));
    return {PlainText(QStringView(html).mid(kSavedStart.size(), titleEnd - kSavedStart.size())), html};
}

void WriteSavedReport(const QString &fileName, const QString &html)
{
    QString error;
    if (!SaveWholeFile(fileName, html.toUtf8(), error))
        throw TTilloraError(QStringLiteral("Could not write %1: %2").arg(fileName, error));
}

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
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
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
    if (name == QLatin1String("continuity")) {
        // Each statement from its opening to its closing; a break lifts the line, a stretch
        // without a statement is shaded.
        QList<QDate> days;
        QList<qint64> values;
        QList<bool> lifted;
        QList<std::pair<QDate, QDate>> gaps;
        bool lift = false;
        const QString account =
            data.Rows.isEmpty() ? QString() : data.Rows.first().value(QStringLiteral("Account")).toString();
        for (const QVariantMap &row : data.Rows) {
            // Of a report of several accounts, the first account's.
            if (row.value(QStringLiteral("Account")).toString() != account)
                break;
            const QString kind = row.value(QStringLiteral("Kind")).toString();
            const QDate from = row.value(QStringLiteral("From")).toDate(),
                        to = row.value(QStringLiteral("To")).toDate();
            if (kind != QLatin1String("statement")) {
                lift = true;
                if (kind == QLatin1String("gap"))
                    gaps.append({from, to});
                continue;
            }
            days << from << to;
            values << row.value(QStringLiteral("Opening")).toLongLong()
                   << row.value(QStringLiteral("Closing")).toLongLong();
            lifted << lift << false;
            lift = false;
        }
        return DrawLine(days, values, size, lifted, gaps);
    }
    return {};
}

TReportRenderer::TReportRenderer(TReportData data, const QString &reportsFolder)
    : FData(std::move(data)),
      FTemplate(TReportTemplate::Parse(FData.Template, LoadTemplateText(FData.Template, reportsFolder)))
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

// The page around the body: the page header and footer, laid out once to measure them and
// again on each page for its number, in 96-dpi units scaled to the device, so a page looks
// the same on paper, in the PDF and in the preview.
class TReportRenderer::TPageFrame {
public:
    TPageFrame(const TReportRenderer &r, QPagedPaintDevice &device) : FRenderer(r)
    {
        Scale = device.logicalDpiX() / 96.0;
        const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        Width = paint.width() / Scale;
        Height = paint.height() / Scale;
        const TReportTemplate &t = r.FTemplate;
        HeaderHeight = t.PageHeader.IsEmpty() ? 0 : Section(t.PageHeader, 1, 1)->size().height();
        FooterHeight = t.PageFooter.IsEmpty() ? 0 : Section(t.PageFooter, 1, 1)->size().height();
        BodyHeight = std::max<qreal>(100, Height - HeaderHeight - FooterHeight);
    }

    // The header and footer of `page`; the painter is in 96-dpi units at the page's top.
    // `text`, when given, gets what they read.
    void Paint(QPainter &p, int page, int pages, QString *text = nullptr) const
    {
        const TReportTemplate &t = FRenderer.FTemplate;
        if (HeaderHeight > 0) {
            QTextDocument &header = FHeader.Get(*this, t.PageHeader, page, pages);
            header.drawContents(&p);
            if (text)
                *text += header.toPlainText() + QLatin1Char('\n');
        }
        if (FooterHeight > 0) {
            p.save();
            p.translate(0, Height - FooterHeight);
            QTextDocument &footer = FFooter.Get(*this, t.PageFooter, page, pages);
            footer.drawContents(&p);
            p.restore();
            if (text)
                *text += footer.toPlainText() + QLatin1Char('\n');
        }
    }

    qreal Scale = 1, Width = 0, Height = 0, HeaderHeight = 0, FooterHeight = 0, BodyHeight = 0;

private:
    std::unique_ptr<QTextDocument> Section(const TTemplateSection &s, int page, int pages) const
    {
        return Laid(Expand(s, page, pages));
    }

    QString Expand(const TTemplateSection &s, int page, int pages) const
    {
        TTemplateScope scope;
        scope.Data = &FRenderer.FData;
        scope.Page = page;
        scope.Pages = pages;
        return ExpandSection(s, scope);
    }

    std::unique_ptr<QTextDocument> Laid(const QString &html) const
    {
        auto doc = std::make_unique<QTextDocument>();
        doc->setHtml(FRenderer.Wrap(html));
        doc->setTextWidth(Width);
        return doc;
    }

    // A header or footer that reads the same on the next page (no page number in it) is laid
    // out once for all of them.
    class TLastSection {
    public:
        QTextDocument &Get(const TPageFrame &frame, const TTemplateSection &s, int page, int pages)
        {
            QString html = frame.Expand(s, page, pages);
            if (!FDoc || html != FHtml) {
                FDoc = frame.Laid(html);
                FHtml = std::move(html);
            }
            return *FDoc;
        }

    private:
        QString FHtml;
        std::unique_ptr<QTextDocument> FDoc;
    };

    const TReportRenderer &FRenderer;
    mutable TLastSection FHeader, FFooter;
};

namespace {

// The texts of one cell of one kind of row, shaped once for the device and cut to the cell's
// room. Shaping is most of what painting a text costs, and a listing repeats its dates,
// accounts and descriptions line after line; a shaped text is painted again as it is.
class TShapedTexts {
public:
    struct TShaped {
        std::shared_ptr<const QTextLayout> Layout;
        qreal Width = 0;
    };

    TShapedTexts(const QFont &font, const QFontMetricsF &metrics, const QPaintDevice *device)
        : FFont(font), FMetrics(metrics), FDevice(device)
    {
    }

    const TShaped &Get(const QString &text, qreal room)
    {
        if (const auto it = FTexts.constFind(text); it != FTexts.constEnd())
            return *it;
        // Texts seen once (references, running balances) are not kept for ever.
        if (FTexts.size() >= kKept)
            FTexts.clear();
        TShaped shaped = Shape(text);
        // Within a rounding step of the room, the metrics decide as the elision would.
        if (shaped.Width > room - 1.0 / 64) {
            const QString cut = FMetrics.elidedText(text, Qt::ElideRight, room);
            if (cut != text)
                shaped = Shape(cut);
        }
        return *FTexts.insert(text, shaped);
    }

private:
    static constexpr qsizetype kKept = 4096;

    TShaped Shape(const QString &text) const
    {
        auto layout = std::make_shared<QTextLayout>(text, FFont, FDevice);
        layout->setCacheEnabled(true); // keeps the glyphs for painting
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout->setTextOption(option);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(1e6);
        layout->endLayout();
        return {layout, line.naturalTextWidth()};
    }

    QFont FFont;
    QFontMetricsF FMetrics;
    const QPaintDevice *FDevice;
    QHash<QString, TShaped> FTexts;
};

// How a cell of one kind of row prints.
struct TCellLook {
    QFont Font;       // as the layout measures it
    QFont DeviceFont; // the same at the device's resolution
    QFontMetricsF DeviceMetrics{QFont()};
    QColor Color;
    Qt::Alignment Align = Qt::AlignLeft;
    QBrush Background;
    std::shared_ptr<TShapedTexts> Texts;
};

// How one kind of row prints: the cells' looks and the row's height (one line of text).
struct TRowLook {
    QList<TCellLook> Cells;
    qreal Height = 0;
};

// The parts of a table a page prints, in order.
struct TPagePlan {
    qsizetype From = 0, To = 0; // the lines
    bool First = false;         // with the text before the table and the rows before the lines
    bool Last = false;          // with the rows after the lines and the text after the table
};

} // namespace

int TReportRenderer::Paint(QPagedPaintDevice &device, int first, int last, const TPaintProgress &progress,
                           QStringList *pageTexts) const
{
    if (pageTexts)
        pageTexts->clear();
    const TPageFrame frame(*this, device);
    std::map<QString, QImage> charts;
    const QString html = IsEmpty() ? QString()
                                   : BodyHtml(
                                       [this, &charts](const QString &name) {
                                           const QImage image = DrawReportChart(FData, name);
                                           if (image.isNull())
                                               return QString();
                                           charts[name] = image;
                                           return ImageTag(kChartUrl + name);
                                       },
                                       kRowMark);
    if (const std::optional<TSplitBody> split = SplitBody(html)) {
        const int pages = PaintRows(device, frame, *split, charts, first, last, progress, pageTexts);
        if (pages > 0)
            return pages;
    }
    return PaintFlowing(device, frame, first, last, progress, pageTexts);
}

int TReportRenderer::PaintRows(QPagedPaintDevice &device, const TPageFrame &frame, const TSplitBody &b,
                               const std::map<QString, QImage> &charts, int first, int last,
                               const TPaintProgress &progress, QStringList *pageTexts) const
{
    // A listing of many thousand lines is far too long for Qt's table layout, so the lines are
    // painted as plain rows: the layout of the template's table with a sample of the lines gives
    // the columns, the looks of each kind of row and the space around the table; every line
    // then takes one row of fixed height, its texts cut to their columns.
    const qsizetype n = b.Rows.size();
    const qsizetype tableTagEnd = b.TableOpen.indexOf(QLatin1Char('>'));
    const std::optional<QList<TRow>> head = ParseRows(QStringView(b.TableOpen).mid(tableTagEnd + 1));
    const std::optional<QList<TRow>> lead = ParseRows(b.Lead);
    const std::optional<QList<TRow>> tail = ParseRows(b.Tail);
    if (!head || !lead || !tail)
        return 0;
    QList<QList<TRow>> lines(n);
    // Lines written by the same piece of the template share one copy of their markup.
    QSet<QString> shapes;
    for (qsizetype i = 0; i < n; ++i) {
        std::optional<QList<TRow>> rows = ParseRows(b.Rows[i]);
        if (!rows)
            return 0;
        for (TRow &row : *rows) {
            if (const auto it = shapes.constFind(row.Shape); it != shapes.constEnd())
                row.Shape = *it;
            else
                shapes.insert(row.Shape);
        }
        lines[i] = std::move(*rows);
        if (progress && (i % 1000 == 999 || i + 1 == n))
            progress(TPaintStep::Measuring, int(i + 1), int(n));
    }

    // The sample: the first lines, the first line of each kind and the line with the longest
    // text in each cell of each kind, so the columns are as wide as the lines need.
    std::set<qsizetype> sample;
    struct TWidest {
        QList<qsizetype> Line, Length; // per cell: the line with the longest text, and its length
    };
    std::map<QString, TWidest> widest; // per kind of row
    for (qsizetype i = 0; i < n; ++i) {
        if (i < 40)
            sample.insert(i);
        for (const TRow &row : lines[i]) {
            auto [it, added] = widest.try_emplace(row.Shape);
            TWidest &w = it->second;
            if (added) {
                sample.insert(i);
                w.Line.fill(i, row.Cells.size());
                w.Length.fill(-1, row.Cells.size());
            }
            for (qsizetype c = 0; c < row.Cells.size(); ++c)
                if (row.Cells[c].Text.size() > w.Length[c]) {
                    w.Length[c] = row.Cells[c].Text.size();
                    w.Line[c] = i;
                }
        }
    }
    for (const auto &[shape, w] : widest)
        for (const qsizetype i : w.Line)
            sample.insert(i);

    QString sampleHtml = b.Before + b.TableOpen + b.Lead;
    QList<const TRow *> tableRows;
    for (const TRow &row : *head)
        tableRows << &row;
    for (const TRow &row : *lead)
        tableRows << &row;
    for (const qsizetype i : sample) {
        sampleHtml += b.Rows[i];
        for (const TRow &row : lines[i])
            tableRows << &row;
    }
    for (const TRow &row : *tail)
        tableRows << &row;
    sampleHtml += b.Tail + QStringLiteral("</table>") + b.After;
    QTextDocument doc;
    for (const auto &[name, image] : charts)
        doc.addResource(QTextDocument::ImageResource, QUrl(kChartUrl + name), image);
    // The lines' table is the one after the tables of the text before it.
    const qsizetype tablesBefore = b.Before.count(QStringLiteral("<table"), Qt::CaseInsensitive);
    QTextTable *table = nullptr;
    // Each column as wide as its texts on one line; when that is wider than the page, the
    // widest columns give up the difference below.
    doc.setHtml(QStringLiteral("<html><head><meta charset=\"utf-8\"><style>") + FTemplate.Style
                + QStringLiteral("\ntd, th { white-space: nowrap; }</style></head><body>") + sampleHtml
                + QStringLiteral("</body></html>"));
    doc.setTextWidth(frame.Width);
    qsizetype seen = 0;
    for (QTextFrame *child : doc.rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(child); t && seen++ == tablesBefore) {
            table = t;
            break;
        }
    if (!table || table->rows() != tableRows.size())
        return 0;
    const int columns = table->columns();
    for (const TRow *row : tableRows)
        if (row->Cells.isEmpty() || row->Cells.last().Column + row->Cells.last().Span > columns)
            return 0;
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    auto contentOf = [&](int row, int column) {
        return layout->blockBoundingRect(table->cellAt(row, column).firstCursorPosition().block());
    };

    // Columns: where each one's text starts and ends, from a cell of its own; the lines
    // between the columns lie half-way.
    QList<qreal> textLeft(columns, -1), textRight(columns, -1);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < table->rows() && textLeft[c] < 0; ++r) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.column() == c && cell.columnSpan() == 1) {
                const QRectF rect = contentOf(r, c);
                textLeft[c] = rect.left();
                textRight[c] = rect.right();
            }
        }
    if (std::any_of(textLeft.begin(), textLeft.end(), [](qreal x) { return x < 0; }))
        return 0;
    QList<qreal> edge(columns + 1);
    for (int c = 1; c < columns; ++c)
        edge[c] = (textRight[c - 1] + textLeft[c]) / 2;
    edge[0] = textLeft[0] - (columns > 1 ? textLeft[1] - edge[1] : 2.0);
    edge[columns] = textRight[columns - 1] + (columns > 1 ? edge[columns - 1] - textRight[columns - 2] : 2.0);
    const qreal overflow = edge[columns] - frame.Width;
    if (overflow > 0) {
        // The widest columns are cut down to one common width, just enough to fit the page.
        QList<qreal> widths(columns);
        for (int c = 0; c < columns; ++c)
            widths[c] = edge[c + 1] - edge[c];
        QList<qreal> sorted = widths;
        std::sort(sorted.begin(), sorted.end(), std::greater<qreal>());
        const qreal target = std::accumulate(widths.begin(), widths.end(), qreal(0)) - overflow;
        qreal cap = 0, rest = std::accumulate(widths.begin(), widths.end(), qreal(0));
        for (int k = 0; k < columns; ++k) {
            rest -= sorted[k];
            cap = (target - rest) / (k + 1);
            if (k + 1 == columns || cap >= sorted[k + 1])
                break;
        }
        cap = std::max<qreal>(cap, 1);
        QList<qreal> newEdge(columns + 1);
        newEdge[0] = edge[0];
        for (int c = 0; c < columns; ++c) {
            const qreal padLeft = textLeft[c] - edge[c], padRight = edge[c + 1] - textRight[c];
            newEdge[c + 1] = newEdge[c] + std::min(widths[c], cap);
            textLeft[c] = newEdge[c] + padLeft;
            textRight[c] = std::max(textLeft[c], newEdge[c + 1] - padRight);
        }
        edge = newEdge;
    }

    // The looks of each kind of row, from its first row in the sample.
    const qreal scale = frame.Scale;
    std::map<QString, TRowLook> looks;
    QList<qreal> lineHeight(tableRows.size());
    for (int r = 0; r < tableRows.size(); ++r) {
        const TRow &row = *tableRows[r];
        auto [it, added] = looks.try_emplace(row.Shape);
        TRowLook &look = it->second;
        if (added) {
            for (const TCell &c : row.Cells) {
                const QTextTableCell cell = table->cellAt(r, c.Column);
                const QTextBlock block = cell.firstCursorPosition().block();
                QTextCharFormat format = block.charFormat();
                if (const QTextBlock::iterator fragment = block.begin(); !fragment.atEnd())
                    format = fragment.fragment().charFormat();
                TCellLook cl;
                cl.Font = format.font().resolve(doc.defaultFont());
                cl.DeviceFont = cl.Font;
                if (cl.Font.pixelSize() > 0)
                    cl.DeviceFont.setPixelSize(qRound(cl.Font.pixelSize() * scale));
                cl.DeviceMetrics = QFontMetricsF(cl.DeviceFont, &device);
                cl.Texts = std::make_shared<TShapedTexts>(cl.DeviceFont, cl.DeviceMetrics, &device);
                cl.Color = format.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : format.foreground().color();
                cl.Align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
                cl.Background = cell.format().background();
                look.Height = std::max(look.Height, QFontMetricsF(cl.Font).height());
                look.Cells << cl;
            }
        }
        lineHeight[r] = look.Height;
    }
    // The room above and below a row's text (padding and border), from rows that did not wrap.
    qreal extra = -1;
    for (int r = 0; r + 1 < table->rows() && r < 60; ++r) {
        const qreal pitch = contentOf(r + 1, 0).top() - contentOf(r, 0).top() - lineHeight[r];
        if (pitch >= 0 && (extra < 0 || pitch < extra))
            extra = pitch;
    }
    if (extra < 0)
        extra = 2 * (textLeft[0] - edge[0]);
    for (auto &[shape, look] : looks)
        look.Height += extra;
    auto heightOf = [&](const QList<TRow> &rows) {
        qreal h = 0;
        for (const TRow &row : rows)
            h += looks[row.Shape].Height;
        return h;
    };

    // The space around the rows: above them on the first page (the text before the table),
    // within the table's top, and below them (the table's bottom and the text after it).
    const QRectF tableRect = layout->frameBoundingRect(table);
    const qreal firstTop = contentOf(0, 0).top() - extra / 2;
    const qreal tableInset = std::max<qreal>(0, firstTop - tableRect.top());
    const int lastRow = table->rows() - 1;
    qreal lastBottom = 0;
    for (const TCell &cell : tableRows.last()->Cells)
        lastBottom = std::max(lastBottom, contentOf(lastRow, cell.Column).bottom());
    const qreal afterGap = std::max<qreal>(0, tableRect.bottom() - lastBottom - extra / 2);
    const qreal afterHeight = std::max<qreal>(0, doc.size().height() - tableRect.bottom());
    const qreal headHeight = heightOf(*head);
    const qreal leadHeight = heightOf(*lead);
    const qreal closing = heightOf(*tail) + afterGap + afterHeight;
    QList<qreal> heights(n);
    for (qsizetype i = 0; i < n; ++i)
        heights[i] = heightOf(lines[i]);

    // Lines fill a page while they fit; the totals and what follows them close the last page,
    // or a page of their own when they do not fit beside any of its lines.
    auto startOf = [&](bool isFirst) { return (isFirst ? firstTop + leadHeight : tableInset) + headHeight; };
    const qreal room = frame.BodyHeight - 1; // slack for rounding between measuring and painting
    QList<TPagePlan> plan;
    qsizetype i = 0;
    bool isFirst = true;
    for (;;) {
        const qreal start = startOf(isFirst);
        qreal used = start;
        qsizetype j = i;
        while (j < n && used + heights[j] <= room)
            used += heights[j++];
        if (j < n) {
            if (j == i)
                ++j; // a line taller than a page gets a page of its own
            plan.push_back({i, j, isFirst, false});
            i = j;
            isFirst = false;
            continue;
        }
        qsizetype k = n;
        while (k > i && used + closing > room)
            used -= heights[--k];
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

    // Painting: rows in device units, so the texts are measured at the device's resolution.
    auto paintRows = [&](QPainter &p, const QList<TRow> &rows, qreal &y) {
        const QPen grid(table->format().borderBrush().style() == Qt::NoBrush ? QBrush(Qt::darkGray)
                                                                             : table->format().borderBrush(),
                        std::max<qreal>(1, table->format().border() * scale));
        // Collapsed borders belong to the cells, which our templates leave without any.
        const bool ruled = table->format().border() > 0 && !table->format().borderCollapse();
        for (const TRow &row : rows) {
            const TRowLook &look = looks[row.Shape];
            const qreal top = y * scale, height = look.Height * scale;
            for (qsizetype c = 0; c < row.Cells.size(); ++c) {
                const TCell &cell = row.Cells[c];
                const TCellLook &cl = look.Cells[c];
                const int last = cell.Column + cell.Span - 1;
                const QRectF box(edge[cell.Column] * scale, top, (edge[last + 1] - edge[cell.Column]) * scale, height);
                if (cl.Background.style() != Qt::NoBrush)
                    p.fillRect(box, cl.Background);
                if (ruled) {
                    p.setPen(grid);
                    p.drawRect(box);
                }
                if (cell.Text.isEmpty())
                    continue;
                const qreal left = textLeft[cell.Column] * scale, right = textRight[last] * scale;
                const TShapedTexts::TShaped &text = cl.Texts->Get(cell.Text, right - left);
                qreal x = left;
                if (cl.Align & Qt::AlignRight)
                    x = right - text.Width;
                else if (cl.Align & Qt::AlignHCenter)
                    x = (left + right - text.Width) / 2;
                p.setPen(cl.Color);
                text.Layout->draw(&p, QPointF(x, top + (height - cl.DeviceMetrics.height()) / 2));
            }
            y += look.Height;
        }
    };

    const int pages = int(plan.size());
    first = std::max(first, 1);
    last = last < 1 || last > pages ? pages : last;
    QPainter p(&device);
    p.scale(scale, scale);
    for (int page = first; page <= last; ++page) {
        if (progress)
            progress(TPaintStep::Painting, page, pages);
        if (page > first)
            device.newPage();
        QString text;
        frame.Paint(p, page, pages, pageTexts ? &text : nullptr);
        const TPagePlan &pg = plan[page - 1];
        if (pageTexts) {
            auto read = [&text](const QList<TRow> &rows) {
                for (const TRow &row : rows) {
                    for (const TCell &cell : row.Cells)
                        text += cell.Text + QLatin1Char(' ');
                    text += QLatin1Char('\n');
                }
            };
            if (pg.First)
                text += PlainText(b.Before) + QLatin1Char('\n');
            read(*head);
            if (pg.First)
                read(*lead);
            for (qsizetype l = pg.From; l < pg.To; ++l)
                read(lines[l]);
            if (pg.Last) {
                read(*tail);
                text += PlainText(b.After);
            }
            pageTexts->append(text);
        }
        p.save();
        p.translate(0, frame.HeaderHeight);
        if (pg.First)
            doc.drawContents(&p, QRectF(0, 0, frame.Width, firstTop));
        qreal y = pg.First ? firstTop : tableInset;
        const QTransform body = p.worldTransform();
        p.setWorldTransform(QTransform::fromTranslate(0, frame.HeaderHeight * scale));
        paintRows(p, *head, y);
        if (pg.First)
            paintRows(p, *lead, y);
        for (qsizetype l = pg.From; l < pg.To; ++l)
            paintRows(p, lines[l], y);
        if (pg.Last)
            paintRows(p, *tail, y);
        p.setWorldTransform(body);
        if (pg.Last && afterHeight > 0) {
            p.translate(0, y + afterGap - tableRect.bottom());
            doc.drawContents(&p, QRectF(0, tableRect.bottom(), frame.Width, afterHeight));
        }
        p.restore();
    }
    return pages;
}

int TReportRenderer::PaintFlowing(QPagedPaintDevice &device, const TPageFrame &frame, int first, int last,
                                  const TPaintProgress &progress, QStringList *pageTexts) const
{
    // Any other body (an empty period, a user's template whose lines are no plain table rows)
    // is laid out as one document and cut into pages.
    std::unique_ptr<QTextDocument> body = BodyDocument(frame.Width);
    body->setPageSize(QSizeF(frame.Width, frame.BodyHeight));
    const int pages = std::max(1, body->pageCount());
    first = std::max(first, 1);
    last = last < 1 || last > pages ? pages : last;

    QPainter p(&device);
    p.scale(frame.Scale, frame.Scale);
    for (int page = first; page <= last; ++page) {
        if (progress)
            progress(TPaintStep::Painting, page, pages);
        if (page > first)
            device.newPage();
        QString text;
        frame.Paint(p, page, pages, pageTexts ? &text : nullptr);
        if (pageTexts) {
            // The paragraphs whose top stands on this page.
            QAbstractTextDocumentLayout *layout = body->documentLayout();
            for (QTextBlock block = body->begin(); block.isValid(); block = block.next()) {
                const qreal top = layout->blockBoundingRect(block).top();
                if (int(top / frame.BodyHeight) + 1 == page)
                    text += block.text() + QLatin1Char('\n');
            }
            pageTexts->append(text);
        }
        p.save();
        p.translate(0, frame.HeaderHeight - (page - 1) * frame.BodyHeight);
        body->drawContents(&p, QRectF(0, (page - 1) * frame.BodyHeight, frame.Width, frame.BodyHeight));
        p.restore();
    }
    return pages;
}

int TReportRenderer::PaintWithProgress(QPagedPaintDevice &device, int first, int last, QStringList *pageTexts) const
{
    // The wait window counts the lines while they are measured, then the pages.
    TPaintStep shown = TPaintStep::Measuring;
    bool waiting = false;
    const int pages = Paint(
        device, first, last,
        [&](TPaintStep step, int done, int total) {
            if (waiting && step != shown) {
                HideWait();
                waiting = false;
            }
            if (!waiting) {
                ShowWait(total, nullptr,
                         (step == TPaintStep::Measuring ? QStringLiteral("Measuring %1 lines of %2")
                                                        : QStringLiteral("Printing %1 pages of %2"))
                             .arg(total)
                             .arg(FData.Title));
                waiting = true;
                shown = step;
            }
            SetWaitProgress(done);
        },
        pageTexts);
    if (waiting)
        HideWait();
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
        PaintWithProgress(writer);
    }
    QString error;
    if (!CommitSaveFile(file, error))
        throw TTilloraError(QStringLiteral("Could not write %1: %2").arg(fileName, error));
}

} // namespace tillora
