/*
 * Shapes texts, amounts and file names for the export writers and turns a database row into a
 * TExportRow. The formatting functions keep no state and can be called in any order.
 * MakeExportTarget fixes folder, base name and start time once, and FileName later builds each
 * name from them. On the reading side one table of column names serves both ExportRowColumns, for
 * the selection, and TExportRowReader, which resolves the positions once and then reads row after
 * row through them.
 */
#include "export/exportformat.h"

#include "store/dbquery.h"

#include <QFileInfo>
#include <QLocale>
#include <QSqlRecord>

namespace tillora {

// Replaces one for one, so the length stays the same and a CR LF pair becomes two blanks.
QString ExportText(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return out;
}

// The text 5" pipe comes out as "5"" pipe"; an empty text still gives a pair of quotes.
QString Quoted(const QString &text)
{
    QString inner = ExportText(text);
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString SpreadsheetText(const QString &text)
{
    if (!text.isEmpty()) {
        const QChar first = text.at(0);
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-')
            || first == QLatin1Char('@'))
            return QLatin1Char('\'') + text;
    }
    return text;
}

// Built from whole numbers, so no rounding or locale enters: 1200 gives "12", 1250 gives "12.5"
// and -1205 gives "-12.05".
QString AmountText(TCents cents)
{
    if (cents == 0)
        return QStringLiteral("0");
    const bool negative = cents < 0;
    // Through unsigned so the smallest cents value has a magnitude too.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
    QString text = QString::number(magnitude / 100);
    const uint64_t fraction = magnitude % 100;
    if (fraction != 0) {
        text += QLatin1Char('.');
        // The tenths digit is written even when it is 0, otherwise 5 cents would read "0.5"
        // instead of "0.05".
        text += QLatin1Char(char('0' + fraction / 10));
        if (fraction % 10 != 0)
            text += QLatin1Char(char('0' + fraction % 10));
    }
    return negative ? QLatin1Char('-') + text : text;
}

QString SafeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.category() == QChar::Other_Control)
            out += QLatin1Char('_');
        else
            out += c;
    }
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("_"));
    return out.trimmed();
}

// Counts up from 2 until a name is free. Nothing is created here, so a second call before the file
// exists returns the same name.
QString UniqueExportFileName(const QString &stem, const QString &extension)
{
    QString name = stem + extension;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral(" (%1)").arg(n) + extension;
    return name;
}

QString TExportTarget::FileName(const QString &suffix, const QString &extension) const
{
    // The C locale keeps the digits of the stamp the same on every machine, and the time uses
    // hyphens because Windows allows no colon in a file name. No separator is put between base,
    // suffix and stamp.
    return UniqueExportFileName(
        Folder + BaseName + suffix + QLocale::c().toString(Started, QStringLiteral("dd-MM-yyyy HH-mm-ss")), extension);
}

TExportTarget MakeExportTarget(const QString &folderIn, const QString &fileName, const QString &bankCode,
                               const QDateTime &started)
{
    TExportTarget target;
    QString folder = folderIn.trimmed();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty folder stays empty; adding the slash would turn it into the root directory.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    target.Folder = folder;
    QString name = fileName.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("bankfiles") + bankCode;
    // The name is one file inside the folder whatever was typed; its extension goes, as the
    // writers add their own.
    name = SafeFileName(name);
    // Only the last extension goes: "june.bank.csv" becomes "june.bank". A dot in first place is
    // kept, since cutting there would leave no name.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name = name.left(dot).trimmed();
    if (name.isEmpty())
        name = SafeFileName(QStringLiteral("bankfiles") + bankCode);
    target.BaseName = name;
    target.Started = started;
    return target;
}

namespace {

// Positions in kFieldNames and in the reader's FIndex; a new field must be added at the same place
// here and in the name table, or columns are read into the wrong members.
enum TField {
    fRecordNo,
    fPosted,
    fAmount,
    fDeposits,
    fCanExport,
    fLineType,
    fSplited,
    fSubTransact,
    fDayLine,
    fAcc,
    fAllocate,
    fReference,
    fDescription,
    fTaxAccount,
    fTaxAmount,
    fCostCode,
    fDiscTaxCode,
    fDiscount,
    fTransId,
    fPayee,
    fAccountDesc,
    fExtraDescription,
    fProjectCode,
    fFieldCount
};

const char *const kFieldNames[fFieldCount] = {
    "WRecordNo",         "DPostedDate", "FOriginAmt",   "BDeposits",       "BCanExport", "WLineTypeID",  "WSplited",
    "BSubTransact",      "WDaylineID",  "SACC",         "SAllocate",       "SReference", "SDescription", "STaxAccount",
    "FTaxAmount",        "SCostCode",   "SDiscTaxCode", "FDiscountAmount", "STransID",   "SPayee",       "SAccountDesc",
    "SExtraDescription", "SProjectCode"};

// FIndex in the header has a fixed size of 24 because this enum is not visible there; raise both
// together.
static_assert(fFieldCount <= 24);

// Takes a real date or date-time value as it is, otherwise the first ten characters as ISO text:
// "2024-03-05 00:00:00" gives 5 March 2024. Null or unreadable values give an invalid QDate.
QDate ReadDate(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate();
    return QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate);
}

} // namespace

QStringList ExportRowColumns()
{
    QStringList columns;
    for (const char *name : kFieldNames)
        columns << QLatin1String(name);
    return columns;
}

// Looks the columns up by name, so their order in the selection does not matter; a column the
// books lack gets -1.
TExportRowReader::TExportRowReader(const TDbQuery &query)
{
    const QSqlRecord record = query.Record();
    for (int i = 0; i < fFieldCount; ++i)
        FIndex[i] = record.indexOf(QLatin1String(kFieldNames[i]));
}

// The query must have the same column layout as the one given to the constructor, as only the
// stored positions are used.
TExportRow TExportRowReader::Read(const TDbQuery &query) const
{
    // A missing column yields an invalid QVariant, which the helpers below turn into an empty text
    // or 0.
    auto value = [&](int field) { return FIndex[field] < 0 ? QVariant() : query.Value(FIndex[field]); };
    // Package columns of fixed width come back padded with blanks.
    auto text = [&](int field) {
        const QVariant v = value(field);
        if (v.isNull())
            return QString();
        QString s = v.toString();
        // Only blanks at the end are cut; leading ones belong to the value and stay.
        while (!s.isEmpty() && s.back() == QLatin1Char(' '))
            s.chop(1);
        return s;
    };
    auto integer = [&](int field) { return value(field).toInt(); };
    TExportRow row;
    row.RecordNo = value(fRecordNo).toLongLong();
    row.PostedDate = ReadDate(value(fPosted));
    row.Amount = AmountToCents(value(fAmount));
    // Exactly 1 counts as a deposit; null, 0 or any other number reads as false.
    row.Deposit = integer(fDeposits) == 1;
    row.CanExport = integer(fCanExport);
    row.LineType = integer(fLineType);
    row.Splited = integer(fSplited);
    row.SubTransact = integer(fSubTransact);
    row.DayLine = integer(fDayLine);
    row.Acc = text(fAcc);
    row.Allocate = text(fAllocate);
    row.Reference = text(fReference);
    row.Description = text(fDescription);
    row.TaxAccount = text(fTaxAccount);
    row.TaxAmount = AmountToCents(value(fTaxAmount));
    row.CostCode = text(fCostCode);
    row.DiscTaxCode = text(fDiscTaxCode);
    row.DiscountAmount = AmountToCents(value(fDiscount));
    row.TransId = text(fTransId);
    row.Payee = text(fPayee);
    row.AccountDesc = text(fAccountDesc);
    row.ExtraDescription = text(fExtraDescription);
    row.ProjectCode = text(fProjectCode);
    return row;
}

} // namespace tillora
