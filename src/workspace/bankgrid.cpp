#include "workspace/bankgrid.h"

#include "core/errors.h"
#include "core/globals.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"
#include "workspace/gridedit.h"
#include "workspace/lookups.h"

#include <QColor>
#include <QFont>
#include <QSqlRecord>

namespace tillora {

namespace {

// The fields a row write needs beside whatever the columns show.
const char *const kRowFields[] = {
    "SAcc",           "SAllocate",   "STaxAccount", "SDescription", "SAccountDesc",    "SReference",
    "SCostCode",      "BReconciled", "BCanExport",  "FTaxAmount",   "FDiscountAmount", "SDiscTaxCode",
    "FDiscTaxAmount", "SPayee",      "DPostedDate", "FUnlinkedAmt", "FOriginAmt",      "SMemo"};

bool IsDateField(const QString &field)
{
    return field.compare(QLatin1String("DPostedDate"), Qt::CaseInsensitive) == 0
        || field.compare(QLatin1String("DTransDate"), Qt::CaseInsensitive) == 0
        || field.compare(QLatin1String("DSysDate"), Qt::CaseInsensitive) == 0
        || field.compare(QLatin1String("DCashFlow"), Qt::CaseInsensitive) == 0;
}

bool Is(const QString &field, const char *name) { return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

// NULL and empty text become the same here, so ChangedFields does not report a text field that
// went from one to the other.
QString Text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

QString GcsLetter(const QString &cell)
{
    // " customer" gives C and a blank cell gives G. Callers that set Ledger treat a letter other
    // than C and S as a ledger row.
    const QString t = cell.trimmed();
    return t.isEmpty() ? QStringLiteral("G") : t.left(1).toUpper();
}

TBankGridModel::TBankGridModel(TfdmdbBase &connector, std::vector<TGridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), FConnector(connector), FColumns(std::move(columns))
{
    // Registers a name once, in lower case, so a column repeating a fixed field in another
    // spelling shares its slot. The first spelling is kept and later used to find the database
    // column.
    auto addField = [this](const QString &name) {
        const QString key = name.toLower();
        if (key.isEmpty() || FFieldIndex.contains(key))
            return;
        FFieldIndex.insert(key, int(FFieldNames.size()));
        FFieldNames << name;
    };
    // These get a slot even when no column shows them; ReadRows indexes SAcc without testing for
    // -1 and depends on that.
    for (const char *name : kRowFields)
        addField(QString::fromLatin1(name));
    for (const TGridColumn &c : FColumns)
        if (!Is(c.Field, "SJournalRef"))
            addField(c.Field);
    // The -1 marks a column without a stored field: its text is composed from WTCTRANSID, and it
    // can be neither edited nor sorted.
    for (const TGridColumn &c : FColumns)
        FColumnField.push_back(Is(c.Field, "SJournalRef") ? -1 : FieldIndex(c.Field));
    FEditor = std::make_unique<TBankGridEditor>(*this);
}

// Defined here, where the editor's full type is known, because the smart pointer needs it to
// delete the object.
TBankGridModel::~TBankGridModel() = default;

int TBankGridModel::FieldIndex(const QString &field) const { return FFieldIndex.value(field.toLower(), -1); }

namespace {

// Can the books' SQL take the first rows of a query ("LIMIT n")? SQLite books can; the books
// on a server read all their keys at once.
bool CanLimitRows(const TfdmdbBase &connector) { return connector.Connection.driverName() == QLatin1String("QSQLITE"); }

// The first column of every row of the query, as integers.
std::vector<int64_t> ReadKeys(TfdmdbBase &connector, const QString &sql, const QVariantList &params)
{
    std::vector<int64_t> keys;
    TQueryPtr q = connector.CreateQuery(sql, params);
    q->Query().setForwardOnly(true);
    q->Open();
    while (q->Next())
        keys.push_back(q->Value(0).toLongLong());
    connector.CloseQuery(q.get());
    return keys;
}

} // namespace

void TBankGridModel::Refresh()
{
    beginResetModel();
    FKeys.clear();
    FKeysComplete = false;
    FRows.clear();
    size_t count = 0;
    try {
        FConnector.RefreshTransactions(FSortField, 0, FConnector.GridAscending);
        TSqlText sql = FConnector.TransactionSql;
        // Only the keys first: the rows are read a page at a time as they are shown.
        static const QString everything = QStringLiteral("SELECT * FROM ");
        if (sql.Text.startsWith(everything, Qt::CaseInsensitive))
            sql.Text = QStringLiteral("SELECT WRecordNo FROM ") + sql.Text.mid(everything.size());
        static const QString orderBy = QStringLiteral(" ORDER BY ");
        const qsizetype order = sql.Text.lastIndexOf(orderBy, -1, Qt::CaseInsensitive);
        FKeyParams = sql.Params;
        if (!CanLimitRows(FConnector) || !sql.Text.startsWith(QLatin1String("SELECT WRecordNo FROM "))) {
            FKeySql = sql.Text;
            FKeys = ReadKeys(FConnector, FKeySql, FKeyParams);
            FKeysComplete = true;
            count = FKeys.size();
        } else {
            // Lines equal in every sort field are kept apart by their key, so that the first
            // page read now and the whole view read later list them alike.
            FKeySql = sql.Text + (order >= 0 ? QStringLiteral(", WRecordNo") : QStringLiteral(" ORDER BY WRecordNo"));
            // The count needs no order, so the books need not sort for it.
            const QString condition = order >= 0 ? sql.Text.left(order) : sql.Text;
            const std::vector<int64_t> counted =
                ReadKeys(FConnector,
                         QStringLiteral("SELECT COUNT(*) FROM ")
                             + condition.mid(QStringLiteral("SELECT WRecordNo FROM ").size()),
                         FKeyParams);
            count = counted.empty() ? 0 : size_t(std::max<int64_t>(0, counted.front()));
            FKeys = ReadKeys(FConnector, FKeySql + QStringLiteral(" LIMIT %1").arg(PageSize), FKeyParams);
            FKeysComplete = FKeys.size() >= count;
            // Lines written between the two queries: the view shows the keys it has read.
            if (FKeysComplete)
                count = FKeys.size();
        }
    } catch (...) {
        FKeys.clear();
        FKeysComplete = false;
        FRows.assign(0, std::nullopt);
        endResetModel();
        throw;
    }
    FRows.assign(count, std::nullopt);
    endResetModel();
}

void TBankGridModel::ReadAllKeys()
{
    if (FKeysComplete)
        return;
    std::vector<int64_t> keys = ReadKeys(FConnector, FKeySql, FKeyParams);
    const bool same = keys.size() == FRows.size() && std::equal(FKeys.begin(), FKeys.end(), keys.begin());
    // The view keeps its number of rows until it is reset: a line another program added or
    // removed since the count shows at the next refresh, which is asked for now.
    keys.resize(FRows.size(), -1);
    FKeys = std::move(keys);
    FKeysComplete = true;
    if (!same) {
        // The rows shown so far stay as they are until the refresh replaces them all.
        QMetaObject::invokeMethod(
            this,
            [this] {
                try {
                    Refresh();
                } catch (const TTilloraError &) {
                    // The view keeps what it shows; the next refresh tries again.
                }
            },
            Qt::QueuedConnection);
    }
}

void TBankGridModel::ReadPage(int page)
{
    const size_t first = size_t(page) * PageSize;
    const size_t last = std::min(FRows.size(), first + PageSize);
    if (first >= last)
        return;
    if (last > FKeys.size())
        ReadAllKeys();
    std::vector<size_t> rows;
    for (size_t i = first; i < last; ++i)
        rows.push_back(i);
    ReadRows(rows);
    ++FPagesRead;
}

void TBankGridModel::ReadRows(const std::vector<size_t> &rows)
{
    QString marks;
    QVariantList keys;
    QHash<qlonglong, size_t> rowOf;
    for (const size_t i : rows) {
        marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        keys << qlonglong(FKeys[i]);
        rowOf.insert(qlonglong(FKeys[i]), i);
    }
    CheckSqlIdentifier(FConnector.DnlTable);
    TQueryPtr q = FConnector.CreateQuery(QStringLiteral("SELECT * FROM ") + FConnector.DnlTable
                                             + QStringLiteral(" WHERE WRecordNo IN (") + marks + QLatin1Char(')'),
                                         keys);
    q->Query().setForwardOnly(true);
    q->Open();
    const QSqlRecord record = q->Record();
    std::vector<int> position(size_t(FFieldNames.size()));
    for (int f = 0; f < FFieldNames.size(); ++f)
        position[size_t(f)] = record.indexOf(FFieldNames.at(f));
    auto value = [&](const char *name) {
        const int at = record.indexOf(QLatin1String(name));
        return at >= 0 ? q->Value(at) : QVariant();
    };
    const bool trimDescription = IsOsfFamily(FConnector.ModuleType);
    while (q->Next()) {
        TBankRow row;
        TBankRowRec &r = row.Rec;
        r.WRecordNo = value("WRecordNo").toLongLong();
        r.STransID = Text(value("STransID")).left(64);
        r.BExported = value("BExported").toInt();
        r.BSubTransact = value("BSubTransact").toInt();
        r.WAMTSGN = value("WAmtSgn").toInt();
        r.WSplited = value("WSplited").toInt();
        r.WLineID = value("WLineID").toInt();
        r.BDeposits = value("BDeposits").toInt();
        r.WDaylineid = value("WDaylineID").toInt();
        r.WTRANSTYPEID = value("WTransTypeID").toInt();
        r.WTCTRANSID = value("WTCTransID").toInt();
        r.FOriginAmt = AmountToCents(value("FOriginAmt"));
        row.Fields.resize(size_t(FFieldNames.size()));
        for (int f = 0; f < FFieldNames.size(); ++f) {
            if (position[size_t(f)] < 0)
                continue;
            QVariant v = q->Value(position[size_t(f)]);
            if (trimDescription && Is(FFieldNames.at(f), "SDescription"))
                v = Text(v).trimmed();
            row.Fields[size_t(f)] = v;
        }
        row.Stored = row.Fields;
        const QString gcs = GcsLetter(Text(row.Fields[size_t(FieldIndex(QStringLiteral("SAcc")))]));
        r.Ledger = gcs != QLatin1String("C") && gcs != QLatin1String("S");
        const auto at = rowOf.constFind(qlonglong(r.WRecordNo));
        if (at != rowOf.constEnd())
            FRows[*at] = std::move(row);
    }
    FConnector.CloseQuery(q.get());
}

void TBankGridModel::ReloadRow(int row)
{
    if (row < 0 || size_t(row) >= FRows.size())
        return;
    try {
        if (size_t(row) >= FKeys.size())
            ReadAllKeys();
        ReadRows({size_t(row)});
    } catch (const TTilloraError &) {
        // The row keeps what it showed; the next refresh reads it again.
    }
    RowChanged(row);
}

// Compares by kind of field and not by raw variant, because a value may be a number when read and
// text after an edit.
std::vector<QString> TBankGridModel::ChangedFields(int row) const
{
    std::vector<QString> changed;
    const TBankRow *r = Row(row);
    if (!r || r->Stored.size() != r->Fields.size())
        return changed;
    for (int f = 0; f < FFieldNames.size(); ++f) {
        const QString &name = FFieldNames.at(f);
        const QVariant &now = r->Fields[size_t(f)];
        const QVariant &was = r->Stored[size_t(f)];
        bool same;
        // A leading B marks a flag: NULL and 0 are the same, and so are 1 and any other nonzero
        // number.
        if (name.startsWith(QLatin1Char('B'), Qt::CaseInsensitive))
            same = (now.toInt() != 0) == (was.toInt() != 0);
        else if (IsAmountField(name))
            // An empty amount and 0 differ: a cleared cell is written as 0 over a NULL.
            same = Text(now).isEmpty() == Text(was).isEmpty() && AmountToCents(now) == AmountToCents(was);
        else
            same = Text(now) == Text(was);
        if (!same)
            changed.push_back(name);
    }
    return changed;
}

TCents TBankGridModel::FieldCents(int row, const QString &field) const { return AmountToCents(FieldValue(row, field)); }

// Changes memory only: nothing is written or repainted, and an unknown field or row is ignored.
void TBankGridModel::SetFieldCents(int row, const QString &field, TCents cents)
{
    TBankRow *r = Row(row);
    const int f = FieldIndex(field);
    if (r && f >= 0)
        r->Fields[size_t(f)] = CentsToSqlText(cents);
}

TBankRow *TBankGridModel::Row(int row)
{
    if (row < 0 || size_t(row) >= FRows.size())
        return nullptr;
    if (!FRows[size_t(row)]) {
        try {
            ReadPage(row / PageSize);
        } catch (const TTilloraError &) {
            // A row that cannot be read shows empty; the next refresh tries again.
        }
        if (!FRows[size_t(row)])
            FRows[size_t(row)] = TBankRow{{},
                                          std::vector<QVariant>(size_t(FFieldNames.size())),
                                          std::vector<QVariant>(size_t(FFieldNames.size()))};
    }
    return &*FRows[size_t(row)];
}

int TBankGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(FRows.size()); }
int TBankGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(FColumns.size()); }

QVariant TBankGridModel::FieldValue(int row, const QString &field) const
{
    const TBankRow *r = Row(row);
    const int f = FieldIndex(field);
    return r && f >= 0 ? r->Fields[size_t(f)] : QVariant();
}

QString TBankGridModel::CellText(int row, int column) const
{
    if (column < 0 || column >= int(FColumns.size()))
        return QString();
    const TGridColumn &c = FColumns[size_t(column)];
    // The composed column has no field to read, so its shown text is also its cell text.
    if (FColumnField[size_t(column)] < 0)
        return DisplayText(row, column);
    const QVariant v = FieldValue(row, c.Field);
    if (c.Editor == TCellEditor::CheckBox)
        return v.toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    // A NULL or empty amount gives an empty text, which keeps it apart from a stored 0.
    if (c.RightAligned)
        return v.isNull() || Text(v).isEmpty() ? QString() : DisplayAmount(AmountToCents(v));
    if (IsDateField(c.Field))
        return DisplayText(row, column);
    return Text(v);
}

void TBankGridModel::SetCellText(int row, int column, const QString &text)
{
    TBankRow *r = Row(row);
    if (!r || column < 0 || column >= int(FColumns.size()) || FColumnField[size_t(column)] < 0)
        return;
    const TGridColumn &c = FColumns[size_t(column)];
    QVariant &v = r->Fields[size_t(FColumnField[size_t(column)])];
    if (c.Editor == TCellEditor::CheckBox) {
        v = text.trimmed() == QLatin1String("1") ? 1 : 0;
    } else if (c.RightAligned) {
        TCents cents = 0;
        v = text.trimmed().isEmpty() ? QVariant(QString())
                                     : QVariant(ParseTypedAmount(text, cents) ? CentsToSqlText(cents) : QString());
    } else {
        v = text;
    }
    if (Is(c.Field, "SAcc")) {
        const QString gcs = GcsLetter(text);
        r->Rec.Ledger = gcs != QLatin1String("C") && gcs != QLatin1String("S");
    }
}

QString TBankGridModel::FieldText(int row, const QString &field) const
{
    // A visible column wins, because its editor type decides the format. A field without one goes
    // by its name, so a date that is formatted as a column comes back unformatted when hidden.
    const int column = ColumnOf(field);
    if (column >= 0)
        return CellText(row, column);
    const QVariant v = FieldValue(row, field);
    if (field.startsWith(QLatin1Char('B'), Qt::CaseInsensitive))
        return v.toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    if (IsAmountField(field))
        return v.isNull() || Text(v).isEmpty() ? QString() : DisplayAmount(AmountToCents(v));
    return Text(v);
}

void TBankGridModel::SetFieldText(int row, const QString &field, const QString &text)
{
    const int column = ColumnOf(field);
    if (column >= 0) {
        SetCellText(row, column, text);
        return;
    }
    TBankRow *r = Row(row);
    const int f = FieldIndex(field);
    if (!r || f < 0)
        return;
    QVariant &v = r->Fields[size_t(f)];
    if (field.startsWith(QLatin1Char('B'), Qt::CaseInsensitive)) {
        v = text.trimmed() == QLatin1String("1") ? 1 : 0;
    } else if (IsAmountField(field)) {
        TCents cents = 0;
        v = text.trimmed().isEmpty() ? QVariant(QString())
                                     : QVariant(ParseTypedAmount(text, cents) ? CentsToSqlText(cents) : QString());
    } else {
        v = text;
    }
    if (Is(field, "SAcc")) {
        const QString gcs = GcsLetter(text);
        r->Rec.Ledger = gcs != QLatin1String("C") && gcs != QLatin1String("S");
    }
}

namespace {

// The keys of the view's rows as a subquery: the view's condition without its order.
TSqlText ViewKeys(TfdmdbBase &connector)
{
    TSqlText sql = connector.GetTransactionSelectSql({});
    static const QString everything = QStringLiteral("SELECT * FROM ");
    // Refresh can run an unexpected query as it stands, but this one goes into an IN list and must
    // yield a single column, so it is refused.
    if (!sql.Text.startsWith(everything, Qt::CaseInsensitive))
        throw TTilloraError(QStringLiteral("The view's query cannot be narrowed to its keys"));
    sql.Text = QStringLiteral("SELECT WRecordNo FROM ") + sql.Text.mid(everything.size());
    return sql;
}

} // namespace

void TBankGridModel::SetExportForView(bool value)
{
    FConnector.RefreshTransactions(FSortField, 0, FConnector.GridAscending);
    const TSqlText keys = ViewKeys(FConnector);
    CheckSqlIdentifier(FConnector.DnlTable);
    FConnector.ExecSQL(QStringLiteral("UPDATE ") + FConnector.DnlTable
                           + QStringLiteral(" SET BCanExport=? WHERE COALESCE(BExported,0)<>1 AND WRecordNo IN (")
                           + keys.Text + QLatin1Char(')'),
                       QVariantList{value ? 1 : 0} + keys.Params);
    Refresh();
}

void TBankGridModel::SetReconciledForView(bool value)
{
    FConnector.RefreshTransactions(FSortField, 0, FConnector.GridAscending);
    const TSqlText keys = ViewKeys(FConnector);
    CheckSqlIdentifier(FConnector.DnlTable);
    FConnector.ExecSQL(QStringLiteral("UPDATE ") + FConnector.DnlTable
                           + QStringLiteral(" SET BReconciled=? WHERE WRecordNo IN (") + keys.Text + QLatin1Char(')'),
                       QVariantList{value ? 1 : 0} + keys.Params);
    Refresh();
}

void TBankGridModel::SetExportForAllocated()
{
    const int column = ColumnOf(QStringLiteral("BCanExport"));
    // Goes through model and editor row by row, which loads the pages of the whole view on the
    // way.
    for (int row = 0; row < rowCount(); ++row) {
        const TBankRow *r = Row(row);
        const bool allocated = !FieldText(row, QStringLiteral("SAllocate")).trimmed().isEmpty();
        // An exported row with an allocation keeps its mark, while one without an allocation still
        // has it cleared.
        if (allocated && r->Rec.BExported == 1)
            continue;
        SetFieldText(row, QStringLiteral("BCanExport"), allocated ? QStringLiteral("1") : QStringLiteral("0"));
        FEditor->WriteRow(row, false);
    }
    // One notice for the column after the loop. With no rows the last index would be invalid, and
    // a hidden column needs no repaint.
    if (rowCount() > 0 && column >= 0)
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column));
}

void TBankGridModel::ExportTotals(TCents &deposits, TCents &withdrawals)
{
    FConnector.RefreshTransactions(FSortField, 0, FConnector.GridAscending);
    const TSqlText keys = ViewKeys(FConnector);
    CheckSqlIdentifier(FConnector.DnlTable);
    const QString sum = QStringLiteral("SELECT SUM(FOriginAmt) FROM ") + FConnector.DnlTable
        + QStringLiteral(" WHERE BCanExport=1 AND BDeposits=? AND WRecordNo IN (") + keys.Text + QLatin1Char(')');
    deposits = FConnector.QueryAmount(sum, QVariantList{1} + keys.Params);
    withdrawals = FConnector.QueryAmount(sum, QVariantList{0} + keys.Params);
}

bool TBankGridModel::IsSplitRow(int row) const
{
    const TBankRow *r = Row(row);
    // WSplited must be exactly 1 here, while Bold and TextColor accept anything above 0: a row
    // with 2 is drawn as split but not counted as one.
    return r && (r->Rec.WSplited == 1 || r->Rec.BSubTransact == 1);
}

TCents TBankGridModel::SplitTotal(int row) const
{
    const TBankRow *r = Row(row);
    if (!r)
        return 0;
    // Adds up the parts sharing this transaction ID in the current bank account, whether or not
    // the view shows them.
    return FConnector.QueryAmount(QStringLiteral("SELECT SUM(FOriginAmt) FROM ") + FConnector.DnlTable
                                      + QStringLiteral(" WHERE STransID=? AND SAccountCode=?"),
                                  {r->Rec.STransID, FConnector.BankAccount});
}

void TBankGridModel::RowChanged(int row)
{
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

QString TBankGridModel::DisplayText(int row, int column) const
{
    const TBankRow *r = Row(row);
    if (!r || column < 0 || column >= int(FColumns.size()))
        return QString();
    const TGridColumn &c = FColumns[size_t(column)];
    // The number is padded to eight digits: 42 gives TILLORAJE-00000042, and 0 gives an empty
    // cell.
    if (FColumnField[size_t(column)] < 0)
        return r->Rec.WTCTRANSID > 0 ? QStringLiteral("TILLORAJE-%1").arg(r->Rec.WTCTRANSID, 8, 10, QLatin1Char('0'))
                                     : QString();
    if (Is(c.Field, "FUnlinkedAmt") && r->Rec.Ledger)
        return QString();
    const QVariant v = r->Fields[size_t(FColumnField[size_t(column)])];
    // The tick comes from the check state role; a text here would appear beside the box.
    if (c.Editor == TCellEditor::CheckBox)
        return QString();
    // The type tests also catch date values in columns that the name list does not contain.
    if (IsDateField(c.Field) || v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
        if (v.isNull() || Text(v).isEmpty())
            return QString();
        // A date stored as text may carry a time, so only its first ten characters count:
        // "2024-03-05 10:00:00" is read as 2024-03-05.
        const QDate date = FConnector.GetFieldDate(v.typeId() == QMetaType::QString ? QVariant(Text(v).left(10)) : v);
        return date.toString(ProcessFormat().ShortDateFormat());
    }
    if (c.RightAligned)
        return v.isNull() || Text(v).isEmpty() ? QString() : DisplayAmount(AmountToCents(v));
    return Text(v);
}

QColor TBankGridModel::TextColor(int row, int column) const
{
    const TBankRow *r = Row(row);
    if (!r)
        return Qt::black;
    // Tested before the sign, so the amount of a split row is red whichever way the money went.
    // The column is not range-checked here; callers pass a valid one.
    if (Is(FColumns[size_t(column)].Field, "FOriginAmt") && (r->Rec.BSubTransact == 1 || r->Rec.WSplited > 0))
        return QColor(255, 0, 0);
    return r->Rec.WAMTSGN >= 0 ? QColor(0, 0, 255) : QColor(Qt::black);
}

std::optional<QColor> TBankGridModel::BackgroundColor(int row, int column) const
{
    const TBankRow *r = Row(row);
    if (!r)
        return std::nullopt;
    if (r->Rec.BExported == 1)
        return QColor(239, 243, 250);
    const TGridColumn &c = FColumns[size_t(column)];
    const bool shaded = c.ReadOnly || Is(c.Field, "DPostedDate") || Is(c.Field, "SMemo") || Is(c.Field, "FOriginAmt")
        || Is(c.Field, "SAccountDesc") || (Is(c.Field, "FUnlinkedAmt") && r->Rec.Ledger)
        || (FConnector.ModuleType == mtXero && Is(c.Field, "SALLOCATE") && !r->Rec.Ledger);
    return shaded ? std::optional<QColor>(QColor(255, 240, 202)) : std::nullopt;
}

bool TBankGridModel::Bold(int row) const
{
    const TBankRow *r = Row(row);
    return r && (r->Rec.BSubTransact == 1 || r->Rec.WSplited > 0);
}

bool TBankGridModel::CanEdit(int row, int column) const
{
    if (column < 0 || column >= int(FColumns.size()))
        return false;
    const TGridColumn &c = FColumns[size_t(column)];
    if (c.ReadOnly || Is(c.Field, "SMemo") || FColumnField[size_t(column)] < 0)
        return false;
    // Read from the current field, so a letter changed but not yet saved already decides which
    // neighbouring cells open.
    const QString gcs = GcsLetter(Text(FieldValue(row, QStringLiteral("SAcc"))));
    // Its editor only carries the ellipsis to the open items; the value is never typed.
    if (Is(c.Field, "FUnlinkedAmt"))
        return gcs == QLatin1String("C") || gcs == QLatin1String("S");
    // Open on G rows alone, and there while SAllocate is blank or names an account that is neither
    // a bank account nor a non-tax account.
    if (Is(c.Field, "STaxAccount")) {
        if (gcs != QLatin1String("G"))
            return false;
        const QString account = Text(FieldValue(row, QStringLiteral("SAllocate"))).trimmed();
        return account.isEmpty() || (!FConnector.IsBankAccount(account) && !FConnector.IsNonTaxAccount(account));
    }
    // Closes the same C and S cells that BackgroundColor shades for this module type.
    if (Is(c.Field, "SALLOCATE") && FConnector.ModuleType == mtXero)
        return gcs != QLatin1String("C") && gcs != QLatin1String("S");
    return true;
}

bool TBankGridModel::CanType(int column) const
{
    // Kept apart from CanEdit because FUnlinkedAmt may open an editor on a C or S row while
    // setData still turns typed text away.
    return column >= 0 && column < int(FColumns.size()) && !Is(FColumns[size_t(column)].Field, "FUnlinkedAmt");
}

QVariant TBankGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row(), column = index.column();
    const TGridColumn &c = FColumns[size_t(column)];
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(row, column);
    case Qt::EditRole:
        return CellText(row, column);
    case Qt::CheckStateRole:
        if (c.Editor == TCellEditor::CheckBox)
            return CellText(row, column) == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
        // A value here would make the view draw a box in an ordinary cell.
        return {};
    case Qt::ForegroundRole:
        return TextColor(row, column);
    case Qt::BackgroundRole: {
        const std::optional<QColor> color = BackgroundColor(row, column);
        return color ? QVariant(*color) : QVariant();
    }
    case Qt::FontRole:
        if (Bold(row)) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (c.RightAligned)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (c.Centred)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

QVariant TBankGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1; // row numbering
    return section >= 0 && section < int(FColumns.size()) ? QVariant(FColumns[size_t(section)].Title) : QVariant();
}

Qt::ItemFlags TBankGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!CanEdit(index.row(), index.column()))
        return f;
    // Checkable without being editable: a click toggles the box through setData and no text editor
    // opens.
    if (FColumns[size_t(index.column())].Editor == TCellEditor::CheckBox)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool TBankGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !CanEdit(index.row(), index.column()))
        return false;
    // Handled before the CanType test, as a click brings a state and not a text.
    if (role == Qt::CheckStateRole) {
        FEditor->CheckBoxClicked(index.row(), index.column(), value.toInt() == Qt::Checked, false);
        return true;
    }
    if (role != Qt::EditRole || !CanType(index.column()))
        return false;
    // True is returned once the editor has been called, whatever it made of the value.
    FEditor->CommitEdit(index.row(), index.column(), value.toString());
    return true;
}

void TBankGridModel::sort(int column, Qt::SortOrder)
{
    // A composed column has no database field to order by.
    if (column < 0 || column >= int(FColumns.size()) || FColumnField[size_t(column)] < 0)
        return;
    const QString field = FColumns[size_t(column)].Field;
    if (Is(field, "BCanExport") || Is(field, "BReconciled"))
        return;
    // The order asked for by the view is ignored: each accepted call flips the direction, also
    // when the column changes. The flip precedes Refresh, which passes it to the query.
    FConnector.GridAscending = !FConnector.GridAscending;
    FSortField = field;
    Refresh();
}

} // namespace tillora
