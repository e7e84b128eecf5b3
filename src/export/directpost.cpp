/*
 * Puts exported statement lines into an accounting package's cash-book batches and marks them in
 * the books. PostToBatches drives a run: it opens the unit of work, lets the target prepare,
 * offers it each eligible row, sets the marks itself and commits last. One target fills per-user
 * batch tables whose names are computed from ids; the other fills the shared table batchentry
 * under batch numbers obtained through the books' connector. Post depends on the batches,
 * duplicate checks and column widths that Prepare set up, so Prepare has to run first. Refusals
 * travel as exceptions past the commit, which is why the messages can say that nothing was posted.
 */
#include "export/directpost.h"

#include "core/errors.h"
#include "export/exportformat.h"
#include "store/dbquery.h"
#include "store/fcorvandatabase.h"
#include "store/fdatabase.h"

namespace tillora {

namespace {

// The batch tables are the package's; their names are built from numbers only, and quoted
// so that the statement names exactly the table the package made.
QString QuotedTable(const QString &name)
{
    // A table name cannot be a bound parameter, so it becomes part of the statement text and is
    // checked before the quotes go round it. Quoted names are case-sensitive in Firebird, so the
    // letters must match the stored name exactly.
    CheckSqlIdentifier(name);
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The allocation's kind as the package numbers it: ledger (also blank) 0, customer 1,
// supplier 2.
int PackageKindOf(const QString &acc)
{
    // Only the first letter after trimming counts: " customer" gives 1, "S" gives 2, and "G" or an
    // empty text falls through to 0.
    const QString gcs = acc.trimmed().toUpper();
    if (gcs.startsWith(QLatin1Char('C')))
        return 1;
    if (gcs.startsWith(QLatin1Char('S')))
        return 2;
    return 0;
}

// Read through a query that raises: a failing read stops the run with its reason instead of
// posting under a batch or line number of 0.
int ReadInt(TfdmdbBase &connector, const QString &sql, const QVariantList &params = {})
{
    const TQueryPtr q = connector.OpenQuery(sql, params);
    // No row and a NULL value both read as 0. MAX over an empty batch table returns one row
    // holding NULL, so this is also how a new batch gets its starting number.
    if (!q->First() || q->Value(0).isNull())
        return 0;
    return q->Value(0).toInt();
}

// Refuses a text longer than its column: the package would cut it or reject the row.
void CheckFits(const QMap<QString, int> &widths, const QString &batch, const QString &column, const QString &text,
               const TExportRow &row)
{
    // The width maps are keyed in upper case, hence toUpper. A column without an entry yields 0
    // and is not checked; with a width of 8, a text of 8 characters passes and one of 9 raises.
    const int width = widths.value(column.toUpper(), 0);
    if (width > 0 && text.size() > width)
        throw TExportError(
            QStringLiteral("The %1 \"%2\" of the line of %3 is longer than the %4 characters %5 holds in the "
                           "batch %6: nothing was posted.")
                .arg(column, text, row.PostedDate.toString(Qt::ISODate))
                .arg(width)
                .arg(column, batch));
}

} // namespace

// The target decides whether a row is inserted; this function decides which rows it sees and marks
// them. Anything raised on the way leaves before Commit, so the caller gets either a complete
// result or an exception.
TPostResult PostToBatches(TfdmdbBase &connector, TBatchTarget &target, const TExportRows &rows,
                          const std::function<void(int)> &step)
{
    TPostResult result;
    // Every batch row and every mark of the run, or none of them: a rerun after a failure
    // then posts each line once.
    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    // Prepare runs after the unit of work is opened, so what it reads about the batches belongs to
    // the same unit as the inserts that build on it.
    target.Prepare();
    CheckSqlIdentifier(connector.DnlTable);
    TDbQuery mark(connector.Connection,
                  QStringLiteral("UPDATE ") + connector.DnlTable
                      + QStringLiteral(" SET BUSEFORBATCH=-1,BExported=1,BCanExport=0 WHERE WRecordNo=?"));
    // The position counts rows that are passed over as well, so the progress reaches rows.size()
    // even when the last rows are not eligible.
    int position = 0;
    for (const TExportRow &row : rows) {
        ++position;
        if (step)
            step(position);
        // The selection admits any ticked value; only 1 means "export this line".
        if (row.CanExport != 1)
            continue;
        // Both outcomes go on to the mark. Of 10 rows, with one not eligible and two already in
        // their batch, 7 count as posted, 2 as skipped, and 9 are marked.
        if (target.Post(row))
            ++result.Posted;
        else
            ++result.Skipped;
        // The statement text stays the same; setting it again only supplies the record number of
        // this row.
        mark.SetSql(mark.Sql(), {qlonglong(row.RecordNo)});
        mark.Exec();
    }
    work.Commit();
    result.Batches = target.Batches();
    return result;
}

// A name that was asked for must match, while a stored or missing one may fall back. With users
// ADMIN and CLERK, "clerk" finds CLERK, "guest" finds nobody, and a blank name with "guest" stored
// as CB_USER ends at ADMIN.
std::optional<TPostingUser> FindPostingUser(TfdmdbBase &connector, const QString &name)
{
    QList<TNamedId> users;
    connector.LoadUsers(users);
    // This exit also protects the last line, which takes the first user without testing the list
    // again.
    if (users.isEmpty())
        return std::nullopt;
    const QString wanted = name.trimmed();
    const QString lookFor = wanted.isEmpty() ? connector.ReadSetting(0, QStringLiteral("CB_USER")).trimmed() : wanted;
    for (const TNamedId &user : users)
        if (user.Name.trimmed().compare(lookFor, Qt::CaseInsensitive) == 0)
            return TPostingUser{user.Id, user.Name.trimmed()};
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

QString TOsfBatchTarget::BatchTableName(int userId, int batchId)
{
    // User 3 with batch 12 gives BAT3T12. Prepare tests for exactly this name, so a change here
    // makes existing batches look absent.
    return QStringLiteral("BAT%1T%2").arg(userId).arg(batchId);
}

QString TOsfBatchTarget::UserNotFoundMessage() { return QStringLiteral("Selected User not Found in OSFianancils"); }

QString TOsfBatchTarget::CashbooksNotFoundMessage(const QString &userName)
{
    return QStringLiteral("Cachbooks not Found in OSFiancials. Please Open at least once your cashbooks as \"%1\"")
        .arg(userName);
}

// The widths come from the Firebird system tables. Here the table name is a value compared with a
// column, so it can be bound, unlike in the statements that read the batch itself.
void TOsfBatchTarget::ReadWidths(TBatch &batch)
{
    // CHAR (14) and VARCHAR (37) columns with the characters they hold.
    const TQueryPtr q = FConnector.OpenQuery(
        QStringLiteral(
            "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH FROM RDB$RELATION_FIELDS rf "
            "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "WHERE rf.RDB$RELATION_NAME = ? AND f.RDB$FIELD_TYPE IN (14, 37)"),
        {batch.Table});
    while (q->Next()) {
        // The character length can be NULL; the field length in bytes then stands in for it.
        const QVariant chars = q->Value(1);
        batch.Widths.insert(q->Value(0).toString().trimmed().toUpper(),
                            chars.isNull() ? q->Value(2).toInt() : chars.toInt());
    }
}

void TOsfBatchTarget::Prepare()
{
    // This test comes first because everything below dereferences FUser to build names and
    // messages.
    if (!FUser)
        throw TExportError(UserNotFoundMessage());
    FBankId = FConnector.GetAccountID(FBankCode, 3);
    const int payments =
        ReadInt(FConnector, QStringLiteral("select WPAYMENTSID from bank A Where A.WAccountid=?"), {FBankId});
    const int receipts =
        ReadInt(FConnector, QStringLiteral("select WRECEIPTSID from bank A Where A.WAccountid=?"), {FBankId});
    // A bank account without a row in `bank` gives batch id 0 and so a name ending in T0; the
    // existence test below then decides. Assigning the whole struct also clears counters and
    // widths left by an earlier Prepare.
    FPayments = {BatchTableName(FUser->Id, payments), 0, 0, {}};
    FReceipts = {BatchTableName(FUser->Id, receipts), 0, 0, {}};
    if (!FConnector.TableExists(FPayments.Table) || !FConnector.TableExists(FReceipts.Table))
        throw TExportError(CashbooksNotFoundMessage(FUser->Name));
    // Payments and receipts are numbered separately. With a highest WLineID of 7 the counter
    // starts at 8 and the first insert uses 9; with an empty table it starts at 0 and the first
    // insert uses 1.
    for (TBatch *batch : {&FPayments, &FReceipts}) {
        // The counter starts at the highest line + 1 and goes up before each use, as the
        // package's own batch entry numbers them.
        batch->NextLine =
            ReadInt(FConnector, QStringLiteral("SELECT MAX(WLineID)+ 1 FROM ") + QuotedTable(batch->Table));
        ReadWidths(*batch);
    }
}

bool TOsfBatchTarget::Post(const TExportRow &row)
{
    TBatch &batch = row.Deposit ? FReceipts : FPayments;
    // The number is taken before the duplicate test, so a line that is refused uses one up.
    // Numbers within a run can have gaps but do not repeat.
    ++batch.NextLine;
    const QString table = QuotedTable(batch.Table);
    // A line already in the batch (exported, then ticked again) is not posted twice.
    if (ReadInt(FConnector, QStringLiteral("SELECT Count(*) FROM ") + table + QStringLiteral(" WHERE WPROFILEID =?"),
                {qlonglong(row.RecordNo)})
        >= 1)
        return false;

    // The batch carries the opposite sign of the statement line. An amount of -15000 cents becomes
    // 15000 and goes to FDEBIT; 20000 becomes -20000 in FAMOUNT, with 20000 in FCREDIT.
    const TCents amount = -row.Amount;
    const int kind = PackageKindOf(row.Acc);
    const QString reference = row.Reference.trimmed();
    // The description is cut before it is checked, so the width check below can refuse it only
    // where the column holds fewer than 35 characters.
    const QString description = row.Description.trimmed().left(kDescriptionLength);
    const QString contra = FBankCode.trimmed();
    // Tax and allocation codes are checked and stored in their formatted form, while the account
    // ids in the insert are looked up with the unformatted, trimmed codes.
    const QString tax = FConnector.FormatAccountCode(row.TaxAccount.trimmed(), 4);
    const QString account = FConnector.FormatAccountCode(row.Allocate.trimmed(), kind);
    CheckFits(batch.Widths, batch.Table, QStringLiteral("SREFERENCE"), reference, row);
    CheckFits(batch.Widths, batch.Table, QStringLiteral("SDESCRIPTION"), description, row);
    CheckFits(batch.Widths, batch.Table, QStringLiteral("SCONTRAACCOUNT"), contra, row);
    CheckFits(batch.Widths, batch.Table, QStringLiteral("STAX"), tax, row);
    CheckFits(batch.Widths, batch.Table, QStringLiteral("SACCOUNT"), account, row);

    const QString date = FConnector.DateToSql(row.PostedDate);
    // A zero amount counts as a debit. The column name is joined into the statement, which is
    // possible because it is one of two literals.
    const QString side = amount >= 0 ? QStringLiteral("FDEBIT") : QStringLiteral("FCREDIT");
    const QString sql = QStringLiteral("INSERT INTO ") + table
        + QStringLiteral(" (WLineID,SREFERENCE,DDATE,DALLOCATEDDATE,SDESCRIPTION,FAMOUNT,") + side
        + QStringLiteral(",FTAXAMOUNT,SCONTRAACCOUNT,BEXCLUSIVE,BRECONCILED,WCONTRAACCOUNTID,WTAXID,STAX,WACCOUNTID,"
                         "SACCOUNT,WLinkedID,WPROFILEID) VALUES (?,?,?,?,?,?,?,?,?,0,1,?,?,?,?,?,?,?)");
    // The values follow the column list position by position, with the constants 0 and 1 for
    // BEXCLUSIVE and BRECONCILED taking no value. WPROFILEID receives the record number, which the
    // duplicate test above searches for, so the two must stay in step.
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
    // Payments come before receipts, and a batch that received no row is left out, so a run of
    // deposits alone reports one entry.
    std::vector<TPostedBatch> out;
    for (const TBatch *batch : {&FPayments, &FReceipts})
        if (batch->Lines > 0)
            out.push_back({batch->Table, batch->Lines});
    return out;
}

// ---- Corvan Accounting's batch entry ----

TCorvanBatchTarget::TCorvanBatchTarget(TfdmdbBase &connector, std::optional<TPostingUser> user, QString bankCode)
    : FConnector(connector), FUser(std::move(user)), FBankCode(std::move(bankCode))
{
}

QString TCorvanBatchTarget::Caption() const { return QStringLiteral("Exporting to Corvan Cashbooks"); }

QString TCorvanBatchTarget::UserNotFoundMessage()
{
    return QStringLiteral("Selected User not Found in Corvan Accounting");
}

QString TCorvanBatchTarget::CashbookNotFoundMessage(const QString &bankCode, const QString &userName)
{
    return QStringLiteral("Cachbook not Found in Corvan Accounting. Please Open your cashbooks for %1 as user \"%2\"")
        .arg(bankCode, userName);
}

QString TCorvanBatchTarget::TBatch::Name() const
{
    // Gives texts such as "payments batch 12 (entry type 3)", used both in the width error and in
    // the result of the run.
    return QStringLiteral("%1 batch %2 (entry type %3)").arg(Kind).arg(Number).arg(EntryType);
}

void TCorvanBatchTarget::Prepare()
{
    // GetUserBatch is called on TdmCorvan, so the connector has to be that type before anything
    // else is read.
    auto *corvan = dynamic_cast<TdmCorvan *>(&FConnector);
    if (!corvan)
        throw TExportError(QStringLiteral("These books are not Corvan Accounting books: nothing was posted."));
    if (!FUser) {
        // Only a package without users posts under user 0; otherwise one must be chosen.
        QList<TNamedId> users;
        FConnector.LoadUsers(users);
        if (!users.isEmpty())
            throw TExportError(UserNotFoundMessage());
        FUser = TPostingUser{0, QString()};
    }
    // Post applies the same rule to a negative id. The two must agree, or rows would be written
    // under a different user than the one the batch number was requested for.
    const int userId = FUser->Id < 0 ? 0 : FUser->Id;
    const QString bank = FBankCode.trimmed();
    // The entry type is found by cash-book kind, 1 for payments and 2 for receipts, together with
    // the bank's contra account. A missing entry type reads as 0 and is refused below.
    FPayments = {
        QStringLiteral("payments"),
        ReadInt(FConnector,
                QStringLiteral("select WEntryType from entrytypes A Where WCashBook=1 and  A.SContraAccount=?"),
                {bank}),
        0,
        0,
        {}};
    FReceipts = {
        QStringLiteral("receipts"),
        ReadInt(FConnector,
                QStringLiteral("select WEntryType from entrytypes A Where WCashBook=2 and   A.SContraAccount=?"),
                {bank}),
        0,
        0,
        {}};
    if (FPayments.EntryType < 1 || FReceipts.EntryType < 1)
        throw TExportError(CashbookNotFoundMessage(bank, FUser->Name));
    // The branch is read once per run: another branch made current in the package counts
    // from the next run on.
    FBranch = FConnector.GetBranchCode();
    // The batch number depends on both user and entry type, so it can be requested only after the
    // entry types have passed their test.
    FPayments.Number = corvan->GetUserBatch(userId, FPayments.EntryType);
    FReceipts.Number = corvan->GetUserBatch(userId, FReceipts.EntryType);
    if (FPayments.Number < 1 || FReceipts.Number < 1)
        throw TExportError(QStringLiteral("Corvan Accounting gave no open batch for user \"%1\": nothing was posted.")
                               .arg(FUser->Name));

    FWidths.clear();
    // Only columns with a length limit are returned; the others get no entry and pass CheckFits
    // unchecked. The names arrive in upper case because CheckFits looks them up that way.
    const TQueryPtr q = FConnector.OpenQuery(
        QStringLiteral("SELECT upper(column_name), character_maximum_length FROM information_schema.columns "
                       "WHERE table_schema = current_schema() AND lower(table_name) = 'batchentry' "
                       "AND character_maximum_length IS NOT NULL"));
    while (q->Next())
        FWidths.insert(q->Value(0).toString().trimmed(), q->Value(1).toInt());

    // A line exported, ticked again and exported while its batch is still open would be
    // entered twice in the same batch: what the open batches hold is read once per run.
    for (TBatch *batch : {&FPayments, &FReceipts}) {
        // Wtrace is where Post stores the record number, so these values compare directly with the
        // rows to come.
        const TQueryPtr posted =
            FConnector.OpenQuery(QStringLiteral("SELECT Wtrace FROM batchentry WHERE WBatch=? AND WEntryType=?"),
                                 {batch->Number, batch->EntryType});
        while (posted->Next())
            batch->Posted.insert(posted->Value(0).toLongLong());
    }
}

bool TCorvanBatchTarget::Post(const TExportRow &row)
{
    TBatch &batch = row.Deposit ? FReceipts : FPayments;
    if (batch.Posted.contains(row.RecordNo))
        return false;

    // The amounts are stored without sign and SDC carries the direction. An amount of -11500 with
    // tax -1500 gives 11500 inclusive, 1500 tax and 10000 exclusive.
    const TCents inclusive = row.Amount < 0 ? -row.Amount : row.Amount;
    const TCents tax = row.TaxAmount < 0 ? -row.TaxAmount : row.TaxAmount;
    const TCents exclusive = inclusive - tax;
    // The appended G makes a blank kind come out as "G", while "customer" still gives "C".
    const QString gcs = (row.Acc.trimmed() + QLatin1Char('G')).left(1).toUpper();
    bool numeric = false;
    // A blank or non-numeric tax code leaves `numeric` false and is stored as tax type 0.
    const int taxType = row.TaxAccount.trimmed().toInt(&numeric);
    const QString reference = row.Reference.trimmed();
    const QString description = row.Description.trimmed();
    const QString account = row.Allocate.trimmed();
    const QString contra = FBankCode.trimmed();
    const QString costCode = row.CostCode.trimmed();
    const QString accountDesc = row.AccountDesc.trimmed();
    const QString name = batch.Name();
    // No text is shortened for this package, the description included: one that is too long stops
    // the whole run.
    CheckFits(FWidths, name, QStringLiteral("SBranch"), FBranch, row);
    CheckFits(FWidths, name, QStringLiteral("SReference"), reference, row);
    CheckFits(FWidths, name, QStringLiteral("SDescription"), description, row);
    CheckFits(FWidths, name, QStringLiteral("SAccount"), account, row);
    CheckFits(FWidths, name, QStringLiteral("SContra"), contra, row);
    CheckFits(FWidths, name, QStringLiteral("SCostCode"), costCode, row);
    CheckFits(FWidths, name, QStringLiteral("SAccDescription"), accountDesc, row);

    const int userId = FUser->Id < 0 ? 0 : FUser->Id;
    // FExchRate is the constant 1, so the three FHome columns repeat the same exclusive, inclusive
    // and tax figures. The record number is stored twice, as Wline and as Wtrace.
    TDbQuery insert(
        FConnector.Connection,
        QStringLiteral("INSERT INTO batchentry(WUser,WEntryType,WBatch,SBranch,SReference,SDescription,DDate,SGCS,"
                       "SAccount,SSubAccount,BExclusive,BRecon,FInclusive,FExclusive,FTaxAmount,FExchRate,"
                       "FHomeExclusive,FHomeInclusive,FHomeTax,SDC,WTaxType,SContra,SCostCode,SCurrency,"
                       "SAccDescription,Wline,Wtrace) VALUES (?,?,?,?,?,?,?,?,?,'0000',0,1,?,?,?,1,?,?,?,?,?,?,?,"
                       "'0000',?,?,?)"),
        {userId,
         batch.EntryType,
         batch.Number,
         FBranch,
         reference,
         description,
         row.PostedDate,
         gcs,
         account,
         CentsToSqlText(inclusive),
         CentsToSqlText(exclusive),
         CentsToSqlText(tax),
         CentsToSqlText(exclusive),
         CentsToSqlText(inclusive),
         CentsToSqlText(tax),
         row.Deposit ? QStringLiteral("C") : QStringLiteral("D"),
         numeric ? taxType : 0,
         contra,
         costCode,
         accountDesc,
         qlonglong(row.RecordNo),
         qlonglong(row.RecordNo)});
    insert.Exec();
    ++batch.Lines;
    // Adding the record after a successful insert makes the set cover this run too, so the same
    // record offered twice is refused the second time.
    batch.Posted.insert(row.RecordNo);
    return true;
}

std::vector<TPostedBatch> TCorvanBatchTarget::Batches() const
{
    std::vector<TPostedBatch> out;
    for (const TBatch *batch : {&FPayments, &FReceipts})
        if (batch->Lines > 0)
            out.push_back({batch->Name(), batch->Lines});
    return out;
}

} // namespace tillora
