/*
 * Builds small personal books for the export tests and reads back what a run did to them. A TLine,
 * filled by hand or from JSON, is inserted into DnlBanks; selecting its account then sets both the
 * connector's view and the global current bank, which the run relies on. The connector shares the
 * books' database connection and must be released before them. Two answers come from the stub's
 * own lists and one from its counter, so a test decides what the package would say. Afterwards the
 * marked record numbers and the files in the temporary folder show the outcome.
 */
#include "export/exportbooks.h"

#include "core/globals.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tillora::test {

namespace {

// Binds the parameters by position, so their order must follow the question marks. A failed check
// ends only this function: the test is marked as failed, but the caller goes on.
void ExecOn(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    for (const QVariant &p : params)
        q.addBindValue(p);
    ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

} // namespace

// Both ends of a period belong to it, and the first match in list order wins if periods overlap.
// With one period from 2024-01-01 to 2024-12-31, the last day of 2024 finds it and 2025-01-01 does
// not.
int TPackageStubConnector::GetPeriodOfDate(TPeriodInfo &info, const QDate &date)
{
    for (const TPeriod &p : std::as_const(Periods))
        if (p.From <= date && date <= p.To) {
            info.Period = p.Number;
            info.StartDate = p.From;
            info.EndDate = p.To;
            return p.Number;
        }
    // Clears what an earlier call may have left, so a date without a period never carries the
    // dates of another one.
    info = {};
    return 0;
}

bool TPackageStubConnector::ValidateAccount(const QString &tableName, int kind, const QString &code,
                                            QString &description)
{
    // Only tax codes are answered from the test's list; any other kind takes the connector's
    // normal path through the books.
    if (kind != akVatPayRefund)
        return TdmSQL3::ValidateAccount(tableName, kind, code, description);
    const auto it = TaxNames.constFind(code);
    if (it == TaxNames.constEnd())
        return false;
    description = *it;
    return true;
}

// Keys that are absent keep the defaults of TLine. The account is not read from the object, so a
// fixture line belongs to "111" unless the caller changes it.
TLine TLine::FromJson(const QJsonObject &o, qint64 recordNo)
{
    TLine l;
    l.RecordNo = o.value(QStringLiteral("record")).toInteger(recordNo);
    // The fallback is also used when the value is not a string: an amount must be written as
    // "250.00" in quotes, since a bare 250 would come out as empty text.
    auto text = [&](const char *key, const QString &fallback = QString()) {
        return o.value(QLatin1String(key)).toString(fallback);
    };
    l.Date = text("date");
    l.Amount = text("amount");
    l.Description = text("description");
    l.Acc = text("acc", l.Acc);
    l.Allocate = text("allocate");
    l.Reference = text("reference");
    l.Tax = text("tax");
    l.TaxAmount = text("taxAmount", l.TaxAmount);
    l.CostCode = text("costCode");
    l.DiscTax = text("discTax");
    l.Discount = text("discount", l.Discount);
    l.Payee = text("payee");
    l.AccountDesc = text("accountDesc");
    l.Extra = text("extra");
    l.Project = text("project");
    l.TransId = text("transId");
    l.CanExport = o.value(QStringLiteral("canExport")).toInt(l.CanExport);
    l.LineType = o.value(QStringLiteral("lineType")).toInt(l.LineType);
    l.Splited = o.value(QStringLiteral("splited")).toInt(0);
    l.SubTransact = o.value(QStringLiteral("subTransact")).toInt(0);
    l.DayLine = o.value(QStringLiteral("dayLine")).toInt(0);
    return l;
}

TExportBooks::TExportBooks()
{
    // The stub serves the same file as the shared books' own connector.
    Connector = std::make_unique<TPackageStubConnector>();
    Connector->ModuleType = mtnone;
    Connector->DataModuleCreate();
    // The connector is given the connection the books already hold before it opens, so rows added
    // through Books and rows read by the run are in the same database.
    Connector->SetConnection(Books.Db);
    Connector->OpenDatabase();
    // The payee column comes with the books of the packages that read it (Sage One, Xero);
    // personal books lack it, so it is added here for the writers to have one to read.
    Books.Exec(QStringLiteral("ALTER TABLE DnlBanks ADD SPayee Varchar(50)"));
    if (!Out.isValid())
        throw std::runtime_error("no temporary folder for the export files");
}

// The connector works on the connection of Books and goes first. The current bank is global and
// would otherwise carry this test's account into the next one.
TExportBooks::~TExportBooks()
{
    Connector.reset();
    GlobalVars.CurrentBank = {};
}

void InsertLine(const QSqlDatabase &db, const TLine &l)
{
    const QString transId = l.TransId.isEmpty() ? QStringLiteral("T%1").arg(l.RecordNo) : l.TransId;
    // The amount is stored in pieces: "-20.00" becomes FAmount 20.00, WAmtSgn -1, BDeposits 0 and
    // FOriginAmt -20.00. Without a minus sign the line counts as a deposit.
    const bool negative = l.Amount.trimmed().startsWith(QLatin1Char('-'));
    QString magnitude = l.Amount.trimmed();
    if (negative)
        magnitude.remove(0, 1);
    // The values must stay in the order of the columns; the batch 100 and the three closing zeros
    // are literals and have no parameter. The zeros make each new line unexported and open.
    ExecOn(
        db,
        QStringLiteral("INSERT INTO DnlBanks (WRecordNo,STransID,SAccountCode,DTransDate,DPostedDate,FAmount,WAmtSgn,"
                       "FOriginAmt,SMemo,SDescription,WLineID,WBatchID,WDaylineID,BDeposits,SACC,SAllocate,SReference,"
                       "STaxAccount,FTaxAmount,SCostCode,SDiscTaxCode,FDiscountAmount,SPayee,SAccountDesc,"
                       "SExtraDescription,SProjectCode,BCanExport,WLineTypeID,WSplited,BSubTransact,BExported,"
                       "BUSEFORBATCH,BClosed) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,100,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,0,0)"),
        {l.RecordNo,
         transId,
         l.Account,
         l.Date,
         l.Date,
         magnitude,
         negative ? -1 : 1,
         l.Amount,
         l.Description,
         l.Description,
         l.RecordNo,
         l.DayLine ? l.DayLine : l.RecordNo,
         negative ? 0 : 1,
         l.Acc,
         l.Allocate,
         l.Reference,
         l.Tax,
         l.TaxAmount,
         l.CostCode,
         l.DiscTax,
         l.Discount,
         l.Payee,
         l.AccountDesc,
         l.Extra,
         l.Project,
         l.CanExport,
         l.LineType,
         l.Splited,
         l.SubTransact});
}

void TExportBooks::Add(const TLine &l) { InsertLine(Books.Db, l); }

void TExportBooks::AddBalance(const QString &account, const QString &from, const QString &to, const QString &open)
{
    Books.Exec(QStringLiteral("INSERT INTO Balances (SBankAccount,WBatch,DStartDate,DEndDate,FOpen,FClose,FBalance) "
                              "VALUES (?,100,?,?,?,0,0)"),
               {account, from, to, open});
}

void TExportBooks::SelectAccount(const QString &account, const QString &ledgerCode)
{
    // The account and the filter have to be set before the refresh, which loads the view with
    // them.
    Connector->BankAccount = account;
    Connector->UserFilter = {QStringLiteral("SAccountCode=?"), {account}};
    Connector->RefreshTransactions(QStringLiteral("DPostedDate"), 0, true);
    // Emptied first so that nothing of the account selected before remains, then only the two
    // fields given here are filled.
    GlobalVars.CurrentBank = {};
    GlobalVars.CurrentBank.StatementAccount = account;
    GlobalVars.CurrentBank.Account.Code = ledgerCode;
}

// All three columns must agree, so a line that was only partly marked is missing from the list and
// the comparison in the test fails.
QList<qint64> TExportBooks::Marked()
{
    QList<qint64> out;
    for (const QString &row :
         Books.Rows(QStringLiteral("SELECT WRecordNo FROM DnlBanks WHERE BExported=1 AND BCanExport=0 "
                                   "AND BUSEFORBATCH=-1 ORDER BY WRecordNo")))
        out << row.toLongLong();
    return out;
}

QStringList TExportBooks::OutputFiles() const
{
    // Hidden files are listed too, so a temporary file left under a hidden name cannot go
    // unnoticed.
    return QDir(Out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives a text of its own, so it is not mistaken for an empty
    // file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace tillora::test

namespace tillora::test {

int TPackageStubConnector::NextExportDocNumber()
{
    // The check comes before the increment, so a refused call leaves the counter as it was.
    // Starting from 1, successive calls give 1, 2, 3.
    if (NextDocNumber <= 0)
        throw TDatabaseError(QStringLiteral("the document counter is locked"));
    return NextDocNumber++;
}

QString ExportStatusName(TExportResult::TStatus status)
{
    switch (status) {
    case TExportResult::Done:
        return QStringLiteral("done");
    case TExportResult::Cancelled:
        return QStringLiteral("cancelled");
    case TExportResult::Failed:
        return QStringLiteral("failed");
    case TExportResult::NoWriter:
        return QStringLiteral("nowriter");
    case TExportResult::Unfinished:
        return QStringLiteral("unfinished");
    }
    // The switch has no default case, which lets a compiler warn when a status is added without a
    // name; such a status would give an empty text.
    return QString();
}

} // namespace tillora::test
