/*
 * Posts export rows into an accounting package's own batch tables and marks the source lines
 * exported in the same unit of work. PostToBatches opens the unit, lets the target prepare itself,
 * then posts and marks row by row and commits last. The Firebird target fills its bank id, table
 * names, line counters and column widths in Prepare; Post relies on them, so Prepare has to come
 * first. The record number stored in WPROFILEID ties a batch row to its source line and is what a
 * later run looks for.
 */
#include "export/directpost.h"

#include "core/errors.h"
#include "export/exportformat.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"

namespace tillora {

namespace {

// The batch tables are the package's; their names are built from numbers only, and quoted
// so that the statement names exactly the table the package made.
QString QuotedTable(const QString &name)
{
    CheckSqlIdentifier(name);
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The allocation's kind as the package numbers it: ledger (also blank) 0, customer 1,
// supplier 2.
int PackageKindOf(const QString &acc)
{
    // The first letter decides after trimming and upper-casing: " c" and "Customer" give 1, "S"
    // gives 2, and a blank or other text falls through to 0.
    const QString gcs = acc.trimmed().toUpper();
    if (gcs.startsWith(QLatin1Char('C')))
        return 1;
    if (gcs.startsWith(QLatin1Char('S')))
        return 2;
    return 0;
}

} // namespace

TPostResult PostToBatches(TfdmdbBase &connector, TBatchTarget &target, const TExportRows &rows,
                          const std::function<void(int)> &step)
{
    TPostResult result;
    // Every batch row and every mark of the run, or none of them: a rerun after a failure
    // then posts each line once.
    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    target.Prepare();
    CheckSqlIdentifier(connector.DnlTable);
    TDbQuery mark(connector.Connection, QStringLiteral("UPDATE ") + connector.DnlTable
                                            + QStringLiteral(" SET BUSEFORBATCH=-1,BExported=1,BCanExport=0 WHERE WRecordNo=?"));
    int position = 0;
    for (const TExportRow &row : rows) {
        ++position;
        if (step)
            step(position);
        // The selection admits any ticked value; only 1 means "export this line".
        if (row.CanExport != 1)
            continue;
        if (target.Post(row))
            ++result.Posted;
        else
            ++result.Skipped;
        // Reached for a skipped row too: its line is already in the batch, so clearing BCanExport
        // keeps it from being selected again.
        mark.SetSql(mark.Sql(), {qlonglong(row.RecordNo)});
        mark.Exec();
    }
    work.Commit();
    result.Batches = target.Batches();
    return result;
}

std::optional<TPostingUser> FindPostingUser(TfdmdbBase &connector, const QString &name)
{
    QList<TNamedId> users;
    connector.LoadUsers(users);
    if (users.isEmpty())
        return std::nullopt;
    const QString wanted = name.trimmed();
    const QString lookFor = wanted.isEmpty() ? connector.ReadSetting(0, QStringLiteral("CB_USER")).trimmed() : wanted;
    for (const TNamedId &user : users)
        if (user.Name.trimmed().compare(lookFor, Qt::CaseInsensitive) == 0)
            return TPostingUser{user.Id, user.Name.trimmed()};
    // A name that was given but not found ends here, since falling back would put the lines in
    // another user's batches. A blank name goes on to the first user.
    if (!wanted.isEmpty())
        return std::nullopt;
    return TPostingUser{users.first().Id, users.first().Name.trimmed()};
}

// ---- the OSF family's batch tables ----

TOsfBatchTarget::TOsfBatchTarget(TfdmdbBase &connector, std::optional<TPostingUser> user, QString bankCode)
    : FConnector(connector), FUser(std::move(user)), FBankCode(std::move(bankCode))
{
}

QString TOsfBatchTarget::Caption() const { return QStringLiteral("Exporting to OSFinancials Cashbooks"); }

// User 3 with batch 12 gives BAT3T12. The T keeps the numbers apart: without it, user 1 with batch
// 23 and user 12 with batch 3 would share a name.
QString TOsfBatchTarget::BatchTableName(int userId, int batchId)
{
    return QStringLiteral("BAT%1T%2").arg(userId).arg(batchId);
}

QString TOsfBatchTarget::UserNotFoundMessage() { return QStringLiteral("Selected User not Found in OSFianancils"); }

QString TOsfBatchTarget::CashbooksNotFoundMessage(const QString &userName)
{
    return QStringLiteral("Cachbooks not Found in OSFiancials. Please Open at least once your cashbooks as \"%1\"")
        .arg(userName);
}

int TOsfBatchTarget::ReadInt(const QString &sql, const QVariantList &params)
{
    // Read through a query that raises: a failing read stops the run with its reason instead
    // of posting under a batch or line number of 0.
    const TQueryPtr q = FConnector.OpenQuery(sql, params);
    // MAX over an empty table returns one row holding NULL, so both that and a missing row come
    // back as 0.
    if (!q->First() || q->Value(0).isNull())
        return 0;
    return q->Value(0).toInt();
}

void TOsfBatchTarget::ReadWidths(TBatch &batch)
{
    // CHAR (14) and VARCHAR (37) columns with the characters they hold.
    const TQueryPtr q = FConnector.OpenQuery(
        QStringLiteral("SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH FROM RDB$RELATION_FIELDS rf "
                       "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                       "WHERE rf.RDB$RELATION_NAME = ? AND f.RDB$FIELD_TYPE IN (14, 37)"),
        {batch.Table});
    while (q->Next()) {
        const QVariant chars = q->Value(1);
        // Keys are upper-cased to match the names Post passes to CheckFits. Where the character
        // length is NULL the byte length stands in, which can be larger: 35 characters of a
        // four-byte set take 140 bytes.
        batch.Widths.insert(q->Value(0).toString().trimmed().toUpper(),
                            chars.isNull() ? q->Value(2).toInt() : chars.toInt());
    }
}

void TOsfBatchTarget::Prepare()
{
    if (!FUser)
        throw TExportError(UserNotFoundMessage());
    FBankId = FConnector.GetAccountID(FBankCode, 3);
    const int payments = ReadInt(QStringLiteral("select WPAYMENTSID from bank A Where A.WAccountid=?"), {FBankId});
    const int receipts = ReadInt(QStringLiteral("select WRECEIPTSID from bank A Where A.WAccountid=?"), {FBankId});
    // A bank row that is missing or has no batch id reads as 0 and yields a name such as BAT3T0,
    // which the TableExists test below then looks for.
    FPayments = {BatchTableName(FUser->Id, payments), 0, 0, {}};
    FReceipts = {BatchTableName(FUser->Id, receipts), 0, 0, {}};
    if (!FConnector.TableExists(FPayments.Table) || !FConnector.TableExists(FReceipts.Table))
        throw TExportError(CashbooksNotFoundMessage(FUser->Name));
    // Pointers, so that the members are filled and not copies. With a highest line of 7 the
    // counter becomes 8 and the first row tried gets 9; an empty table gives 0 and then 1.
    for (TBatch *batch : {&FPayments, &FReceipts}) {
        // The counter starts at the highest line + 1 and goes up before each use, as the
        // package's own batch entry numbers them.
        batch->NextLine = ReadInt(QStringLiteral("SELECT MAX(WLineID)+ 1 FROM ") + QuotedTable(batch->Table));
        ReadWidths(*batch);
    }
}

void TOsfBatchTarget::CheckFits(const TBatch &batch, const QString &column, const QString &text, const TExportRow &row) const
{
    // A column ReadWidths did not find has width 0 and is not checked. A text of exactly the width
    // passes.
    const int width = batch.Widths.value(column, 0);
    if (width > 0 && text.size() > width)
        throw TExportError(QStringLiteral("The %1 \"%2\" of the line of %3 is longer than the %4 characters %5 holds in the "
                                          "batch %6: nothing was posted.")
                               .arg(column, text, row.PostedDate.toString(Qt::ISODate))
                               .arg(width)
                               .arg(column, batch.Table));
}

bool TOsfBatchTarget::Post(const TExportRow &row)
{
    TBatch &batch = row.Deposit ? FReceipts : FPayments;
    // Raised before the duplicate test, so a line that is already there uses up a number and
    // leaves a gap.
    ++batch.NextLine;
    const QString table = QuotedTable(batch.Table);
    // A line already in the batch (exported, then ticked again) is not posted twice.
    if (ReadInt(QStringLiteral("SELECT Count(*) FROM ") + table + QStringLiteral(" WHERE WPROFILEID =?"),
                {qlonglong(row.RecordNo)})
        >= 1)
        return false;

    // The sign is turned for the batch: a row of 5000 cents becomes -5000 in FAMOUNT and 5000 in
    // FCREDIT, while one of -5000 becomes 5000 in both FAMOUNT and FDEBIT.
    const TCents amount = -row.Amount;
    const int kind = PackageKindOf(row.Acc);
    const QString reference = row.Reference.trimmed();
    const QString description = row.Description.trimmed().left(kDescriptionLength);
    const QString contra = FBankCode.trimmed();
    const QString tax = FConnector.FormatAccountCode(row.TaxAccount.trimmed(), 4);
    const QString account = FConnector.FormatAccountCode(row.Allocate.trimmed(), kind);
    CheckFits(batch, QStringLiteral("SREFERENCE"), reference, row);
    CheckFits(batch, QStringLiteral("SDESCRIPTION"), description, row);
    CheckFits(batch, QStringLiteral("SCONTRAACCOUNT"), contra, row);
    CheckFits(batch, QStringLiteral("STAX"), tax, row);
    CheckFits(batch, QStringLiteral("SACCOUNT"), account, row);

    const QString date = FConnector.DateToSql(row.PostedDate);
    const QString side = amount >= 0 ? QStringLiteral("FDEBIT") : QStringLiteral("FCREDIT");
    const QString sql = QStringLiteral("INSERT INTO ") + table
        + QStringLiteral(" (WLineID,SREFERENCE,DDATE,DALLOCATEDDATE,SDESCRIPTION,FAMOUNT,") + side
        + QStringLiteral(",FTAXAMOUNT,SCONTRAACCOUNT,BEXCLUSIVE,BRECONCILED,WCONTRAACCOUNTID,WTAXID,STAX,WACCOUNTID,"
                         "SACCOUNT,WLinkedID,WPROFILEID) VALUES (?,?,?,?,?,?,?,?,?,0,1,?,?,?,?,?,?,?)");
    // The values follow the column list, where BEXCLUSIVE and BRECONCILED are literals. The line
    // number goes in twice, as WLineID and WLinkedID, and the record number last, where the count
    // above searches for it.
    TDbQuery insert(FConnector.Connection, sql,
                    {batch.NextLine, reference, date, date, description, CentsToSqlText(amount),
                     CentsToSqlText(amount < 0 ? -amount : amount), CentsToSqlText(-row.TaxAmount), contra, FBankId,
                     FConnector.GetAccountID(row.TaxAccount.trimmed(), 4), tax,
                     FConnector.GetAccountID(row.Allocate.trimmed(), kind), account, batch.NextLine,
                     qlonglong(row.RecordNo)});
    insert.Exec();
    ++batch.Lines;
    return true;
}

std::vector<TPostedBatch> TOsfBatchTarget::Batches() const
{
    std::vector<TPostedBatch> out;
    // Payments come before receipts, and a batch that took no row is left out.
    for (const TBatch *batch : {&FPayments, &FReceipts})
        if (batch->Lines > 0)
            out.push_back({batch->Table, batch->Lines});
    return out;
}

} // namespace tillora
