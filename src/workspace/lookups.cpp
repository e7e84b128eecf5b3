/*
 * Runs the connector's query for a lookup kind, copies the result into memory as display text, and
 * answers questions about columns, sorting and picks from that copy. The sort column and direction
 * live in the connector, so they outlast one list; a header click sets them there and reloads,
 * while the search text is applied here as rows are read. The abbreviation list writes edits back
 * to its table and must be opened first, because Open finds the names its SQL is built from. The
 * last two functions turn typed amounts into cents and cents into display text.
 */
#include "workspace/lookups.h"

#include <algorithm>

#include "core/errors.h"
#include "core/globals.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"

#include <QSqlField>
#include <QSqlRecord>

namespace tillora {

namespace {

TLookupColumn Column(const char *title, int field, int width)
{
    TLookupColumn c;
    c.Title = QString::fromLatin1(title);
    c.Field = field;
    c.Width = width;
    return c;
}

// Dates lose their time of day and take the display format, so the search box matches a date as
// the user sees it, not as it is stored.
QString FieldText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
        return value.toDate().toString(ProcessFormat().ShortDateFormat());
    return value.toString();
}

} // namespace

TLookupKindInfo LookupKindInfo(int kind, int module)
{
    TLookupKindInfo info;
    const bool sageOne = module == mtSageOne;
    // Sage One hides the code by giving it width 0 rather than leaving the column out: column 0
    // must stay the code, since Key and Pick read it from there.
    info.Columns = {Column("Code", 0, sageOne ? 0 : 120), Column("Description", 1, sageOne ? 280 : 220)};
    switch (kind) {
    case akCustomer:
        info.Caption = QStringLiteral("Select Customer");
        break;
    case akSupplier:
        info.Caption = QStringLiteral("Select Supplier");
        break;
    case akBankTransfer:
        info.Caption = QStringLiteral("Select Bank Account");
        break;
    case akVatPayRefund:
    case akTaxAccount: {
        info.Caption = QStringLiteral("Select GL Account Tax Type");
        TLookupColumn rate = Column("Rate %", 2, 50);
        rate.RightAligned = true;
        rate.Percent = true;
        info.Columns.push_back(rate);
        info.Columns.push_back(Column("Date Start", 3, 90));
        info.Columns.push_back(Column("Date End", 4, 90));
        info.WindowWidth = 600;
        info.LastSortColumn = 3;
        break;
    }
    case akBudget:
        info.Caption = QStringLiteral("Select Budget Code");
        break;
    case akAbbreviation:
        info.Caption = QStringLiteral("Select Abbreviation");
        break;
    case akProject:
        info.Caption = QStringLiteral("Select Projects/Cost Code");
        break;
    default:
        info.Caption = QStringLiteral("Select Gl Account ");
        if (module == mtSageOne || module == mtXero) {
            // The category is found by field name, with position 2 as the fallback when the query
            // has no SCategory field. It takes the width of the description, 280 for Sage One and
            // 220 for Xero.
            TLookupColumn category = Column("Category", 2, info.Columns[1].Width);
            category.FieldName = QStringLiteral("SCategory");
            info.Columns.push_back(category);
            info.WindowWidth = 600;
        }
        if ((kind == akLedgerAccounts || kind == akLedger) && sageOne)
            info.LastSortColumn = 2;
        break;
    }
    return info;
}

// ---- TLookupList ------------------------------------------------------------------------------

TLookupList::TLookupList(TfdmdbBase &connector, int kind)
    : FConnector(connector), FKind(kind), FInfo(LookupKindInfo(kind, connector.ModuleType))
{
}

void TLookupList::Open()
{
    // The sort column may have been left by a list with a wider range: 3 from the tax rates
    // becomes 1 when customers open.
    FConnector.SortColumn = std::clamp(FConnector.SortColumn, 0, FInfo.LastSortColumn);
    Load();
}

void TLookupList::Load()
{
    // The code column is hidden in Sage One, so these two lists are put back on field 1, the
    // description, at every load.
    if (FConnector.ModuleType == mtSageOne && (FKind == akCustomer || FKind == akSupplier))
        FConnector.SortColumn = 1;
    TQueryPtr q;
    switch (FKind) {
    case akCustomer:
        q = FConnector.OpenCustomers();
        break;
    case akSupplier:
        q = FConnector.OpenSuppliers();
        break;
    case akBankTransfer:
        q = FConnector.OpenBankLedgerAccounts();
        break;
    case akVatPayRefund:
        q = FConnector.OpenTaxCodes();
        break;
    case akTaxAccount:
        q = FConnector.OpenTaxRates();
        break;
    case akBudget:
        q = FConnector.OpenBudgets();
        break;
    case akAbbreviation:
        q = FConnector.OpenAbbreviations();
        break;
    case akProject:
        q = FConnector.OpenProjects();
        break;
    default:
        q = FConnector.OpenGLAccounts(QString());
        break;
    }
    FRows.clear();
    FFieldNames.clear();
    if (!q)
        return;
    if (!q->IsOpen())
        q->Open();
    const QSqlRecord record = q->Record();
    for (int i = 0; i < record.count(); ++i)
        FFieldNames << record.fieldName(i);
    // WAccountID is looked up by name, and for the OSF family alone; in other packages, or when
    // the query lacks the field, idField is -1 and the rows carry 0.
    const bool withAccountId = IsOsfFamily(FConnector.ModuleType)
        && ((FKind >= akLedgerAccounts && FKind <= akBankTransfer) || FKind == akAllAccounts || FKind == akBudget);
    const int idField = withAccountId ? record.indexOf(QStringLiteral("WAccountID")) : -1;
    // The typed text is looked for in every column the list shows (the code and the name
    // alike, whichever column it is sorted on).
    std::vector<int> searched;
    // FieldOf searches FFieldNames, so this must come after the names are filled. Hidden columns
    // are left out, or a row could match on text the user cannot see.
    for (int c = 0; c < int(FInfo.Columns.size()); ++c) {
        const int field = FieldOf(c);
        if (FInfo.Columns[size_t(c)].Width > 0 && field >= 0 && field < record.count())
            searched.push_back(field);
    }
    // With nothing to search, none_of below would be true for every row and a filter would empty
    // the list, so the first field stands in.
    if (searched.empty())
        searched.push_back(0);
    const QString search = FSearch.trimmed();
    while (q->Next()) {
        TRow row;
        for (int i = 0; i < record.count(); ++i)
            row.Fields << FieldText(q->Value(i));
        // Rows are dropped here and not in the SQL, so a change of filter reads the whole result
        // again. Typing "ban" keeps both "Bank charges" and "Urban Ltd".
        if (FFiltering && std::none_of(searched.begin(), searched.end(), [&](int field) {
                return row.Fields.value(field).contains(search, Qt::CaseInsensitive);
            }))
            continue;
        row.Data = idField >= 0 ? q->Value(idField).toInt() : 0;
        FRows.push_back(std::move(row));
    }
    FConnector.CloseQuery(q.get());
}

void TLookupList::SetSearchText(const QString &typed)
{
    FSearch = typed;
    // Blank text with no filter on needs no query. Blank text while filtering falls through and
    // loads once more to bring the dropped rows back.
    if (typed.trimmed().isEmpty() && !FFiltering)
        return;
    FFiltering = !typed.trimmed().isEmpty();
    Load();
}

void TLookupList::HeaderClicked(int column)
{
    if (column < 0 || column >= int(FInfo.Columns.size()))
        return;
    // SortColumn holds a field position in the query, not a column index, so the click is
    // translated first. FAscending starts false: in a list just opened, the first click on another
    // column sorts descending, and a second click on it turns to ascending.
    const int position = FieldOf(column);
    if (position == FConnector.SortColumn)
        FAscending = !FAscending;
    FConnector.SortColumn = position;
    FConnector.SortAscending = FAscending;
    Load();
}

int TLookupList::SortedColumn() const
{
    for (int c = 0; c < int(FInfo.Columns.size()); ++c)
        if (FInfo.Columns[size_t(c)].Width > 0 && FieldOf(c) == FConnector.SortColumn)
            return c;
    return -1;
}

bool TLookupList::Ascending() const { return FConnector.SortAscending; }

int TLookupList::FieldOf(int column) const
{
    const TLookupColumn &c = FInfo.Columns.at(size_t(column));
    if (!c.FieldName.isEmpty()) {
        for (int i = 0; i < FFieldNames.size(); ++i)
            if (FFieldNames.at(i).compare(c.FieldName, Qt::CaseInsensitive) == 0)
                return i;
    }
    return c.Field;
}

QString TLookupList::Text(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= int(FInfo.Columns.size()))
        return QString();
    const QString text = FRows[size_t(row)].Fields.value(FieldOf(column));
    if (FInfo.Columns[size_t(column)].Percent) {
        bool ok = false;
        const double rate = text.toDouble(&ok);
        return ok ? QString::number(rate, 'f', 2) : text;
    }
    return text;
}

QString TLookupList::Key(int row) const { return Text(row, 0); }

int32_t TLookupList::RowData(int row) const { return row >= 0 && row < RowCount() ? FRows[size_t(row)].Data : 0; }

int TLookupList::FindCode(const QString &code) const
{
    for (int r = 0; r < RowCount(); ++r)
        if (Key(r) == code)
            return r;
    return -1;
}

bool TLookupList::IsBankCell(int row, int column) const
{
    if ((FKind != akLedgerAccounts && FKind != akLedger) || FFieldNames.size() <= 2)
        return false;
    // Local master-file books name their bank accounts by category text ("Bank").
    bool numeric = false;
    // A BankTypeId that is not a number is compared as text without regard to case; a numeric or
    // blank one goes on to the number comparison below.
    FConnector.BankTypeId.trimmed().toInt(&numeric);
    if (!numeric && !FConnector.BankTypeId.trimmed().isEmpty())
        return Text(row, column).trimmed().compare(FConnector.BankTypeId.trimmed(), Qt::CaseInsensitive) == 0;
    bool ok = false;
    const int value = Text(row, column).trimmed().toInt(&ok);
    return (ok ? value : 0) == FConnector.GetBankTypeId();
}

bool TLookupList::Pick(int row, TBankRecord &bank) const
{
    if (row < 0 || row >= RowCount())
        return false;
    const QString key = Key(row).trimmed();
    if (key.isEmpty())
        return false;
    bank.Account.Code = key;
    bank.Account.Description = Text(row, 1);
    // Kinds outside this test leave AccountId as the caller had it; inside it, packages outside
    // the OSF family get "0".
    if ((FKind >= akLedgerAccounts && FKind <= akBankTransfer) || FKind == akBudget)
        bank.Account.AccountId = QString::number(IsOsfFamily(FConnector.ModuleType) ? RowData(row) : 0);
    return true;
}

// ---- TAbbreviationList ------------------------------------------------------------------------

TAbbreviationList::TAbbreviationList(TfdmdbBase &connector) : FConnector(connector) {}

void TAbbreviationList::Open()
{
    FTable = FConnector.GetAbbreviationTable();
    CheckSqlIdentifier(FTable);
    TQueryPtr q = FConnector.OpenTable(FTable);
    q->Open();
    // The fields are known by position: the first is the key, the second the text, whatever the
    // table calls them.
    const QSqlRecord record = q->Record();
    if (record.count() < 2)
        throw TDatabaseError(QStringLiteral("The abbreviation table %1 needs a key and a text field").arg(FTable));
    FKeyField = record.fieldName(0);
    FTextField = record.fieldName(1);
    CheckSqlIdentifier(FKeyField);
    CheckSqlIdentifier(FTextField);
    FConnector.CloseQuery(q.get());
    Load();
}

void TAbbreviationList::Load()
{
    FRows.clear();
    TQueryPtr q =
        FConnector.OpenQuery(QStringLiteral("SELECT * FROM ") + FTable + QStringLiteral(" ORDER BY ") + FKeyField);
    while (q->Next()) {
        TRow row;
        row.Key = FieldText(q->Value(0));
        row.StoredKey = row.Key;
        row.Text = FieldText(q->Value(1));
        FRows.push_back(row);
    }
    FConnector.CloseQuery(q.get());
}

int TAbbreviationList::Add()
{
    FRows.push_back({});
    return int(FRows.size()) - 1;
}

void TAbbreviationList::SetCell(int row, bool keyColumn, const QString &value)
{
    if (row < 0 || row >= int(FRows.size()))
        return;
    TRow &r = FRows[size_t(row)];
    (keyColumn ? r.Key : r.Text) = value;
    const QString stored = r.StoredKey.trimmed();
    if (stored.isEmpty() && keyColumn)
        return; // a new row is written once its text is there
    if (!stored.isEmpty()) {
        // The WHERE uses the key as stored, the SET the key as edited: changing "A" to "B" turns
        // row A into row B. Both columns are written whichever cell was edited.
        FConnector.ExecSQL(QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET ") + FKeyField
                               + QStringLiteral("=?,") + FTextField + QStringLiteral("=? WHERE ") + FKeyField
                               + QStringLiteral("=?"),
                           {r.Key, r.Text, r.StoredKey});
    } else {
        // Reached from the text cell of a new row: "R" typed as the key and then "Rent" as the
        // text inserts both at once.
        FConnector.ExecSQL(QStringLiteral("INSERT INTO ") + FTable + QLatin1Char('(') + FKeyField + QLatin1Char(',')
                               + FTextField + QStringLiteral(") VALUES(?,?)"),
                           {r.Key, r.Text});
    }
    // Edited again later, the row is found under the key it has now.
    r.StoredKey = r.Key;
}

void TAbbreviationList::Delete(int row)
{
    if (row < 0 || row >= int(FRows.size()))
        return;
    const TRow &r = FRows[size_t(row)];
    // A row not yet written has nothing to delete in the table; the reload below drops it from the
    // list.
    if (!r.StoredKey.trimmed().isEmpty())
        FConnector.ExecSQL(QStringLiteral("DELETE FROM ") + FTable + QStringLiteral(" WHERE ") + FKeyField
                               + QStringLiteral("=?"),
                           {r.StoredKey});
    Load();
}

// ---- amounts the user types -------------------------------------------------------------------

bool ParseTypedAmount(const QString &text, TCents &cents)
{
    const TProcessFormat &format = ProcessFormat();
    QString t = text.trimmed();
    // Grouping characters go: the display's thousands separator, and blanks.
    if (format.ThousandSeparator != format.DecimalSeparator)
        t.remove(format.ThousandSeparator);
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    // With "." for grouping and "," for decimals, "1.234,50" arrives here as "1234,50" and gives
    // 123450 cents.
    return DecimalTextToCents(t, format.DecimalSeparator, cents);
}

QString DisplayAmount(TCents cents)
{
    const TProcessFormat &format = ProcessFormat();
    const bool negative = cents < 0;
    // Adding 1 before negating keeps the most negative value in range, where a plain negation
    // would overflow. For -5, -(-5+1) is 4, plus 1 is 5.
    const uint64_t abs = negative ? uint64_t(-(cents + 1)) + 1 : uint64_t(cents);
    QString whole = QString::number(abs / 100);
    // Separators go in from the right, so an insert does not shift the places still to come:
    // "1234567" gets them at 4 and then at 1, giving "1,234,567".
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, format.ThousandSeparator);
    return (negative ? QStringLiteral("-") : QString()) + whole + format.DecimalSeparator
        + QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

} // namespace tillora
