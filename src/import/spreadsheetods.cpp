// ODS workbooks: the first table of content.xml, with repeated rows and columns.
#include "import/spreadsheetparts.h"

#include "core/errors.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tillora::sheetparts {

namespace {

const QString KOdsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
// The spreadsheet program's own extension says when a formula's result is an error.
const QString KOdsCalcExt = QStringLiteral("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// The text of a <text:p>: spans and links flattened, the space, tab and line-break elements
// turned back into characters, notes left out.
void ReadOdsParagraph(QXmlStreamReader &x, QString &text)
{
    // Starts at 1 for the paragraph's own start tag, which the caller has already read. Spans and
    // links raise the depth and their end tags lower it, so the loop ends exactly on the
    // paragraph's end tag. Elements passed to skipCurrentElement consume their own end tag and
    // leave the depth alone.
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::Characters:
            text += x.text();
            break;
        case QXmlStreamReader::StartElement:
            if (x.name() == u"s") {
                // A missing count means one blank.
                const int count = Attr(x, u"c").isEmpty() ? 1 : Attr(x, u"c").toInt();
                // A crafted count must not become a gigabyte of blanks.
                text += QString(std::clamp(count, 0, 1024), u' ');
                x.skipCurrentElement();
            } else if (x.name() == u"tab") {
                text += u'\t';
                x.skipCurrentElement();
            } else if (x.name() == u"line-break") {
                text += u'\n';
                x.skipCurrentElement();
            } else if (x.name() == u"note" || x.name() == u"annotation" || x.name() == u"ruby-text") {
                x.skipCurrentElement();
            } else {
                ++depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
}

std::int64_t Repeat(const QXmlStreamReader &x, QStringView attr)
{
    bool ok = false;
    const qlonglong n = Attr(x, attr).toLongLong(&ok);
    // A missing, malformed, zero or negative count means the element stands once. The upper cap
    // keeps the sums and products in OpenOds small.
    return ok && n >= 1 ? std::min<qlonglong>(n, KRowLimit) : 1;
}

// "PT10H30M00S" (a duration from midnight) as a fraction of a day.
std::optional<double> OdsDuration(QStringView v)
{
    if (!v.startsWith(u"PT") && !v.startsWith(u"-PT"))
        return std::nullopt;
    const bool negative = v.startsWith(u'-');
    double seconds = 0;
    QString number;
    // Digits gather until a unit letter gives them their weight. PT10H30M00S is 36000 + 1800 + 0 =
    // 37800 seconds, or 0.4375 of a day. Hours may pass 24, so PT36H gives 1.5; any other letter
    // rejects the whole value.
    for (QChar ch : v.mid(negative ? 3 : 2)) {
        if (ch.isDigit() || ch == u'.') {
            number += ch;
            continue;
        }
        const double n = number.toDouble();
        number.clear();
        if (ch == u'H')
            seconds += n * 3600;
        else if (ch == u'M')
            seconds += n * 60;
        else if (ch == u'S')
            seconds += n;
        else
            return std::nullopt;
    }
    return (negative ? -seconds : seconds) / 86400.0;
}

// One cell of the row being read. It carries no row number, because OpenOds adds the same cells
// again for each repeat of the row; OpenOds also fills in Col.
struct TOdsCell {
    std::int64_t Col = 0;
    TCellKind Kind = TCellKind::Empty;
    double Number = 0;
    QString Text;
};

// Reads one table-cell or covered-table-cell; Kind stays Empty for a cell without content.
TOdsCell ReadOdsCell(QXmlStreamReader &x)
{
    TOdsCell cell;
    // All attributes are copied before the children are read: they belong to the reader's current
    // start tag and are gone once it moves on.
    const QString type = AttrNs(x, KOdsOffice, u"value-type").toString();
    const bool error = AttrNs(x, KOdsCalcExt, u"value-type") == u"error";
    const QString value = AttrNs(x, KOdsOffice, u"value").toString();
    const QString dateValue = AttrNs(x, KOdsOffice, u"date-value").toString();
    const QString timeValue = AttrNs(x, KOdsOffice, u"time-value").toString();
    const QString boolValue = AttrNs(x, KOdsOffice, u"boolean-value").toString();
    const QStringView stringValue = AttrNs(x, KOdsOffice, u"string-value");
    bool hasStringValue = false;
    // An attribute that is present but empty must be told from one that is absent, and the value
    // alone cannot show that.
    for (const QXmlStreamAttribute &a : x.attributes())
        hasStringValue |= a.name() == u"string-value" && a.namespaceUri() == KOdsOffice;
    const QString stringText = stringValue.toString();

    QString shown;
    bool firstParagraph = true;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::EndElement)
            break; // the cell's own end: every child is consumed below
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Several paragraphs in a cell become lines of one text.
        if (x.name() == u"p") {
            if (!firstParagraph)
                shown += u'\n';
            firstParagraph = false;
            ReadOdsParagraph(x, shown);
        } else {
            x.skipCurrentElement(); // notes, drawings, nested tables
        }
    }

    cell.Text = shown;
    // Tested before the declared type, so that an error result is not stored as a number, whatever
    // value type the cell also carries.
    if (error) {
        cell.Kind = TCellKind::Error;
    } else if (type == u"float" || type == u"percentage" || type == u"currency") {
        bool ok = false;
        cell.Number = value.toDouble(&ok);
        // Without a stored value only the shown text is left to go by.
        cell.Kind = ok ? TCellKind::Number : shown.isEmpty() ? TCellKind::Empty : TCellKind::Text;
    } else if (type == u"date") {
        QDateTime when = QDateTime::fromString(dateValue, Qt::ISODateWithMs);
        // When the full text does not parse as a date-time, its first ten characters are tried as
        // a plain date at midnight.
        if (!when.isValid())
            when = QDateTime(QDate::fromString(dateValue.left(10), Qt::ISODate), QTime(0, 0));
        if (when.isValid()) {
            cell.Kind = TCellKind::DateTime;
            cell.Number = TSpreadsheet::DateTimeToSerial(when);
        }
    } else if (type == u"time") {
        if (const auto days = OdsDuration(timeValue)) {
            cell.Kind = TCellKind::DateTime;
            // A time becomes a serial on day 0, so 10:30 is stored as 0.4375, the same scale that
            // dates use.
            cell.Number = *days;
        }
    } else if (type == u"boolean") {
        cell.Kind = TCellKind::Boolean;
        cell.Number = boolValue == u"true" || boolValue == u"1" ? 1 : 0;
    } else {
        // A stored string replaces the shown paragraphs even when it is empty, in which case the
        // cell counts as empty.
        if (hasStringValue)
            cell.Text = stringText;
        cell.Kind = cell.Text.isEmpty() ? TCellKind::Empty : TCellKind::Text;
    }
    return cell;
}

} // namespace

std::unique_ptr<TSpreadsheet> OpenOds(const TZipArchive &zip, TSpreadsheetBuilder &out)
{
    const QString &file = out.File();
    if (zip.Has(QStringLiteral("META-INF/manifest.xml"))) {
        const QByteArray manifest = zip.Read(QStringLiteral("META-INF/manifest.xml"));
        if (manifest.contains("encryption-data"))
            FailEncrypted(file);
    }
    const QString part = QStringLiteral("content.xml");
    QXmlStreamReader x(zip.Read(part));
    bool inSpreadsheet = false;
    bool inTable = false;
    bool found = false;
    std::int64_t row = 0;
    std::vector<TOdsCell> cells;
    while (!x.atEnd() && !found) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::EndElement && inTable && x.name() == u"table") {
            found = true;
            break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!inSpreadsheet) {
            inSpreadsheet = x.name() == u"spreadsheet";
            continue;
        }
        if (!inTable) {
            if (x.name() == u"table") {
                inTable = true;
                out.SetSheetName(Attr(x, u"name").toString());
            }
            continue;
        }
        if (x.name() != u"table-row")
            continue; // columns, header-row and row-group wrappers: their rows still follow

        const std::int64_t rowRepeat = Repeat(x, u"number-rows-repeated");
        cells.clear();
        std::int64_t col = 0;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::EndElement)
                break; // end of the row
            if (t != QXmlStreamReader::StartElement)
                continue;
            if (x.name() != u"table-cell" && x.name() != u"covered-table-cell") {
                x.skipCurrentElement();
                continue;
            }
            const std::int64_t colRepeat = Repeat(x, u"number-columns-repeated");
            TOdsCell cell = ReadOdsCell(x);
            if (cell.Kind != TCellKind::Empty) {
                // Refuse before copying: a filled cell repeated across rows and columns is
                // the classic way to make a tiny file claim billions of cells.
                out.Reserve(std::int64_t(cells.size()) + colRepeat);
                out.Reserve((std::int64_t(cells.size()) + colRepeat)
                            * std::min<std::int64_t>(rowRepeat, out.Limits().MaxCells + 1));
                for (std::int64_t i = 0; i < colRepeat; ++i) {
                    cell.Col = col + i;
                    cells.push_back(cell);
                }
            }
            col = std::min(col + colRepeat, KColumnLimit * 2);
        }
        if (!cells.empty()) {
            // Every copy of a repeated row shares the row's texts.
            std::vector<std::int32_t> texts;
            texts.reserve(cells.size());
            for (const TOdsCell &c : cells)
                texts.push_back(c.Text.isEmpty() ? -1 : out.AddText(c.Text));
            for (std::int64_t r = 0; r < rowRepeat; ++r)
                for (size_t i = 0; i < cells.size(); ++i)
                    out.Add(row + r, cells[i].Col, cells[i].Kind, cells[i].Number, texts[i]);
        }
        row = std::min(row + rowRepeat, KRowLimit * 2);
    }
    CheckXml(x, file, part);
    if (!inTable)
        Fail(file, QStringLiteral("The workbook %1 has no worksheet."));
    return out.Finish();
}

} // namespace tillora::sheetparts
