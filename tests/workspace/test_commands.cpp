// The main window's commands and summaries on personal books: statement and export
// summaries to the cent, deleting batches, filling blanks, find and replace, the search bar,
// and sanitising a downloaded file.
#include "workspace/commands.h"
#include "workspace/summaries.h"

#include "core/config.h"
#include "core/errors.h"
#include "core/globals.h"
#include "store/fsql3database.h"
#include "support/booksprobe.h"
#include "support/personalbooks.h"
#include "support/fakebroker.h"
#include "workspace/bankgrid.h"
#include "workspace/bankview.h"
#include "workspace/gridedit.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Runs the workspace commands against a small temporary set of books and checks both what they
// return and what they leave in the tables. For the fixture tests, SetUp seeds accounts, a tax
// rate, one balance row and three bank lines through SQL, points the connector at account 111 and
// loads a grid model from it. A test then calls a command on the connector or the model and reads
// the result back with Stored or Read. The bank feed and account selector tests need no books and
// stand outside the fixture.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        Exec(QStringLiteral(
            "INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('4000','Bank charges',0),"
            "('1000','Sales',0),('1','VAT 15%',4)"));
        Exec(QStringLiteral("INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) VALUES "
                            "('1','VAT 15%',1500,'2018-04-01','2099-12-31')"));
        // Balances holds amounts in whole units with decimals, while the bank lines are in cents.
        // The row agrees with the three lines: -11500 + 50000 - 2010 = 36490 cents, the 364.9
        // between 1000 and 1364.9.
        Exec(QStringLiteral(
            "INSERT INTO Balances (SBankAccount,WBatch,DStartDate,DEndDate,FOpen,FClose,FBalance) VALUES "
            "('111',100,'2021-03-01','2021-03-31',1000,1364.9,364.9)"));
        AddLine(1, QStringLiteral("2021-03-01"), -11500, QStringLiteral("CARD PURCHASE spar"), 100);
        AddLine(2, QStringLiteral("2021-03-02"), 50000, QStringLiteral("DEPOSIT"), 100);
        AddLine(3, QStringLiteral("2021-03-03"), -2010, QStringLiteral("FEE SPAR"), 101);
        C->BankAccount = QStringLiteral("111");
        C->UserFilter = {QStringLiteral("SAccountCode=?"), {QStringLiteral("111")}};
        // Tests address rows by index and count on oldest first: row 0 is record 1 and row 2 is
        // record 3.
        C->GridAscending = true;
        Model = std::make_unique<TBankGridModel>(*C, DefaultGridColumns(mtnone));
        // Rows seeded above must be in the table before this load. A test that later changes
        // DnlBanks by SQL and then works through the grid has to refresh again.
        Model->Refresh();
    }
    // Resetting here drops the model before any member is destroyed, including Broker, which as
    // the last one declared would otherwise go first.
    void TearDown() override { Model.reset(); }
    // Parameters bind by position, in list order. A failed ASSERT leaves only this helper, so the
    // calling test records the failure and carries on.
    void Exec(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant &p : params)
            q.addBindValue(p);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Stores the text as both memo and description, which is why a search can hit the same line
    // twice. Amounts are in cents, negative for money going out: -11500 is -115.00.
    void AddLine(int id, const QString &date, TCents cents, const QString &memo, int batch)
    {
        TBankLine line;
        line.RecordNo = line.LineId = id;
        line.Date = QDate::fromString(date, Qt::ISODate);
        line.Cents = cents;
        line.Memo = memo;
        line.Description = memo;
        line.Batch = batch;
        InsertBankLine(FDb, line);
    }
    // Rows come back joined by commas, so a query that needs several columns glues them with
    // another sign, such as '|' or ':'.
    QString Stored(const QString &sql) { return SqlRows(FDb, sql).join(QLatin1Char(',')); }
    // Opened without text mode, so "\r\n" and "\n" reach the disk as given. The file closes on
    // return, which flushes it before the command under test reads it.
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = FDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A file that can't be opened gives "(missing)", so it can't pass for an empty one in a
    // comparison.
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // Owns the directory, database and connector that the three references below point into.
    // Members are initialised in declaration order, so it has to stay above them.
    TPersonalBooks Books;
    QTemporaryDir &FDir = Books.Dir;
    QSqlDatabase &FDb = Books.Db;
    std::unique_ptr<TdmSQL3> &C = Books.Connector;
    std::unique_ptr<TBankGridModel> Model;
    TScopedFakeBroker Broker;
};

} // namespace

TEST_F(Commands, SummariesAddUpToTheCent)
{
    const TStatementSummary s =
        ComputeStatementSummary(*C, QStringLiteral("111"), QDate(2021, 3, 1), QDate(2021, 3, 31));
    // The opening 1000 becomes 100000 cents. Withdrawals are -11500 - 2010 = -13510, which gives a
    // closing 100000 + 50000 - 13510 = 136490.
    EXPECT_EQ(s.Starting, 100000);
    EXPECT_EQ(s.Deposits, 50000);
    EXPECT_EQ(s.Withdrawals, -13510);
    EXPECT_EQ(s.Closing, s.Starting + s.Deposits + s.Withdrawals);
    EXPECT_EQ(s.Closing, 136490);
    // A period without lines or a balance row must give zeros, not the figures of another month.
    const TStatementSummary old =
        ComputeStatementSummary(*C, QStringLiteral("111"), QDate(1990, 1, 1), QDate(1990, 12, 31));
    EXPECT_EQ(old.Starting + old.Deposits + old.Withdrawals + old.Closing, 0);

    TExportSummary e;
    // Clicking the box of row 2 unticks the -2010 line, leaving 50000 - 11500 = 38500 as the net.
    // Added to the cash book's 123450, that makes 161950.
    Model->Editor().CheckBoxClicked(2, Model->ColumnOf(QStringLiteral("BCanExport")), false, false);
    ASSERT_TRUE(ComputeExportSummary(*Model, QStringLiteral("1,234.50"), e));
    EXPECT_EQ(e.CashBook, 123450);
    EXPECT_EQ(e.Deposits, 50000);
    EXPECT_EQ(e.Withdrawals, -11500) << "only ticked lines";
    EXPECT_EQ(e.Net, 38500);
    EXPECT_EQ(e.Reconciled, 161950);
    // Text that is only partly a number is refused through the return value, not read as 12.
    EXPECT_FALSE(ComputeExportSummary(*Model, QStringLiteral("12abc"), e));
}

TEST_F(Commands, DeletingTheLastBatchRemovesExactlyThatBatch)
{
    DeleteLastBatch(*C, QStringLiteral("111"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT WRecordNo FROM DnlBanks ORDER BY WRecordNo")), QStringLiteral("1,2"));
    DeleteAllForAccount(*C, QStringLiteral("111"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM DnlBanks")), QStringLiteral("0"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM Balances")), QStringLiteral("0"));
    // The table is empty by now, so the reset needs a fresh line to have something to remove.
    AddLine(9, QStringLiteral("2021-04-01"), 100, QStringLiteral("X"), 102);
    ClearResetAllStatements(*C);
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM DnlBanks")), QStringLiteral("0"));
}

TEST_F(Commands, FillBlanksTouchesOnlyTickedRowsWithoutAnAccount)
{
    EXPECT_EQ(FillBlankAccounts(*Model), 0) << "no default account set";
    C->WriteSetting(1, QStringLiteral("deposdefault"), QStringLiteral("1000"), QString());
    C->WriteSetting(1, QStringLiteral("withdrawdefault"), QStringLiteral("4000"), QString());
    C->WriteSetting(1, QStringLiteral("withtaxdefault"), QStringLiteral("1"), QString());
    Model->Editor().CheckBoxClicked(2, Model->ColumnOf(QStringLiteral("BCanExport")), false, false); // row 3 unticked
    EXPECT_EQ(FillBlankAccounts(*Model), 2);
    // Tax is taken out of an amount that includes it: at 15%, 115.00 holds 115 * 15 / 115 = 15.00,
    // with the sign of the line. The deposit has no tax default and stays at 0, and the unticked
    // third line keeps its blanks.
    EXPECT_EQ(Stored(QStringLiteral("SELECT COALESCE(SAllocate,'') || '|' || COALESCE(STaxAccount,'') || '|' || "
                                    "COALESCE(FTaxAmount,0) FROM DnlBanks ORDER BY WRecordNo")),
              QStringLiteral("4000|1|-15,1000||0,||0"));
}

TEST_F(Commands, FindReplaceAndSearchLookAtTheDescriptions)
{
    // Matching ignores case, so both "spar" and "SPAR" become "Spar".
    EXPECT_EQ(ReplaceInLedgerDescriptions(*Model, QStringLiteral("spar"), QStringLiteral("Spar")), 2);
    EXPECT_EQ(Stored(QStringLiteral("SELECT SDescription FROM DnlBanks ORDER BY WRecordNo")),
              QStringLiteral("CARD PURCHASE Spar,DEPOSIT,FEE Spar"));

    const int memo = Model->ColumnOf(QStringLiteral("SMemo"));
    const int ledger = Model->ColumnOf(QStringLiteral("SDescription"));
    // Row and column are both input and output: each search goes on from the last hit, and -1
    // starts ahead of the first row.
    int row = -1, column = -1;
    ASSERT_TRUE(FindInGrid(*Model, QStringLiteral("spar"), false, true, row, column));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, memo);
    ASSERT_TRUE(FindInGrid(*Model, QStringLiteral("spar"), false, true, row, column));
    EXPECT_EQ(column, ledger) << "the ledger description of the same row comes next";
    // Row 1 is the deposit and has no match, so the search passes over it to row 2.
    ASSERT_TRUE(FindInGrid(*Model, QStringLiteral("spar"), false, true, row, column));
    EXPECT_EQ(row, 2);
    ASSERT_TRUE(FindInGrid(*Model, QStringLiteral("spar"), false, false, row, column));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, ledger) << "going up, the ledger description comes first";
    // Only a hit on the lower-case memo of row 0 would fail this check. A match further down, such
    // as "FEE SPAR" in row 2, is allowed.
    row = -1;
    EXPECT_FALSE(FindInGrid(*Model, QStringLiteral("SPAR"), true, true, row, column) && row == 0 && column == memo)
        << "Match Case skips 'spar'";
    EXPECT_TRUE(ColumnHelpText(QStringLiteral("Tax")).startsWith(QStringLiteral("If the transaction is Taxable")));
    EXPECT_TRUE(ColumnHelpLine(QStringLiteral("GCS")).startsWith(QStringLiteral("<b>\"GCS\"</b> The GCS column")));
}

TEST_F(Commands, SanitizeKeepsEveryBackupAndTheLineEnds)
{
    const QByteArray original("Date,Amount\r\n\r\n2021-03-01,5.00\r\n  \r\n2021-03-02,6.00\r\n");
    const QString path = WriteFile(QStringLiteral("statement.csv"), original);
    TSanitizeResult first = SanitizeBankFile(path);
    // The two lines are the empty one and the one holding only spaces.
    EXPECT_EQ(first.RemovedLines, 2);
    EXPECT_EQ(QFileInfo(first.BackupPath).fileName(), QStringLiteral("statement.org"));
    EXPECT_EQ(Read(first.BackupPath), original);
    EXPECT_EQ(Read(path), QByteArray("Date,Amount\r\n2021-03-01,5.00\r\n2021-03-02,6.00\r\n"));

    // A second run keeps the first backup and numbers its own; nothing to remove is fine.
    TSanitizeResult second = SanitizeBankFile(path);
    EXPECT_EQ(QFileInfo(second.BackupPath).fileName(), QStringLiteral("statement.1.org"));
    EXPECT_EQ(second.RemovedLines, 0);
    EXPECT_EQ(Read(first.BackupPath), original) << "the first backup is not overwritten";

    const QString unix = WriteFile(QStringLiteral("lf.txt"), "a\n\nb");
    SanitizeBankFile(unix);
    // Plain "\n" ends stay as they are, and a last line without a line end doesn't gain one.
    EXPECT_EQ(Read(unix), QByteArray("a\nb"));

    // An .xlsx file is a zip archive, which starts with these four bytes. The length of 24 is 23
    // characters plus the literal's closing zero byte.
    const QByteArray zip("PK\x03\x04 rest of a workbook", 24);
    const QString workbook = WriteFile(QStringLiteral("statement.xlsx"), zip);
    EXPECT_THROW(SanitizeBankFile(workbook), TTilloraError);
    EXPECT_EQ(Read(workbook), zip);
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("statement.org.1"))));

    // Text past the 64 MB no statement reaches is not read into memory, nor backed up.
    const QByteArray lines = QByteArray("2021-03-01,5.00\n\n").repeated((65 << 20) / 17);
    // The repeated text is 17 bytes long, and 4009261 copies make 68157437 bytes, just over the
    // limit of 67108864.
    const QString huge = WriteFile(QStringLiteral("huge.csv"), lines);
    EXPECT_THROW(SanitizeBankFile(huge), TTilloraError);
    // Comparing sizes is enough to show the file was left alone, since dropping its many blank
    // lines would have shortened it.
    EXPECT_EQ(QFileInfo(huge).size(), lines.size());
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("huge.org"))));
}

TEST_F(Commands, DisplaySettingsOfTheBooks)
{
    // The format is shared by the whole process, so a copy is kept and put back at the end. The
    // checks between are EXPECTs, which let the test run on to that restore.
    const TProcessFormat saved = ProcessFormat();
    C->WriteSetting(0, QStringLiteral("Date_Fmt"), QStringLiteral("1"), QString());
    // Neither "#" nor ";" is taken over: the date separator comes out as '/' and the decimal point
    // as '.'. A group separator of "." would then equal the decimal point, and a space is used
    // instead.
    C->WriteSetting(0, QStringLiteral("Date_Sep"), QStringLiteral("#"), QString());
    C->WriteSetting(0, QStringLiteral("NumDecPoint"), QStringLiteral(";"), QString());
    C->WriteSetting(0, QStringLiteral("NumGroupSep"), QStringLiteral("."), QString());
    ApplyDisplaySettings(*C);
    EXPECT_TRUE(ProcessFormat().DateYmd);
    EXPECT_EQ(ProcessFormat().DateSeparator, QLatin1Char('/'));
    EXPECT_EQ(ProcessFormat().DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(ProcessFormat().ThousandSeparator, QLatin1Char(' '));
    ProcessFormat() = saved;
}

TEST(BankFeedService, RunsTheConfiguredCommandWithoutAShellAndReportsItsStatus)
{
    LoadConfig();
    // The attribute calls below need a real element to work on, so the test stops here if the
    // configuration gave none.
    ASSERT_FALSE(GlobalVars.ConfigDefaults.isNull());
    // Reads as empty when the attribute isn't set. In that case the end of the test leaves it
    // removed instead of writing an empty one.
    const QString saved = GlobalVars.ConfigDefaults.attribute(QStringLiteral("bankfeedservice"));
    QString error;
    GlobalVars.ConfigDefaults.setAttribute(QStringLiteral("bankfeedservice"),
                                           QStringLiteral("true --ignored \"two words\""));
    // The quotes group two words into one argument and are themselves dropped.
    EXPECT_EQ(BankFeedServiceCommand(),
              (QStringList{QStringLiteral("true"), QStringLiteral("--ignored"), QStringLiteral("two words")}));
    EXPECT_TRUE(StartBankFeedService(error)) << error.toStdString();
    // This program does start but exits with 1, so the error must carry the exit status. The cases
    // after it never get a program running.
    GlobalVars.ConfigDefaults.setAttribute(QStringLiteral("bankfeedservice"), QStringLiteral("false"));
    EXPECT_FALSE(StartBankFeedService(error));
    EXPECT_TRUE(error.contains(QStringLiteral("exit status 1"))) << error.toStdString();
    // No shell: a ";" is part of the program's name, not a second command.
    GlobalVars.ConfigDefaults.setAttribute(QStringLiteral("bankfeedservice"), QStringLiteral("true; false"));
    EXPECT_FALSE(StartBankFeedService(error));
    EXPECT_TRUE(error.contains(QStringLiteral("could not be started"))) << error.toStdString();
    GlobalVars.ConfigDefaults.setAttribute(QStringLiteral("bankfeedservice"),
                                           QStringLiteral("/nonexistent/tillora-feed"));
    EXPECT_FALSE(StartBankFeedService(error));
    GlobalVars.ConfigDefaults.removeAttribute(QStringLiteral("bankfeedservice"));
    // With the attribute gone the built-in command applies. It is only looked up here, not
    // started.
    EXPECT_EQ(BankFeedServiceCommand().first(), QStringLiteral("systemctl"));
    if (!saved.isEmpty())
        GlobalVars.ConfigDefaults.setAttribute(QStringLiteral("bankfeedservice"), saved);
}

TEST(BankAccountSelector, ShowsTheStatementAccountThenItsCashBookAccount)
{
    struct TCase {
        const char *Name;
        // In order: the statement account, the code it is mapped to, then the code and name found
        // in the books. The last two are empty when the books don't know the mapped code.
        TBankAccountEntry Entry;
        // Parts are joined by two spaces. A mapped code equal to the statement account is still
        // shown when the books know it, but dropped when they don't, so "8400000" then stands
        // once.
        const char *Shown;
    } cases[] = {
        {"linked, the mapping names the cash-book code",
         {QStringLiteral("8400000"), QStringLiteral("8400"), QStringLiteral("8400"), QStringLiteral("Cheque")},
         "8400000  8400  Cheque"},
        {"linked to a code equal to the statement account",
         {QStringLiteral("8400000"), QStringLiteral("8400000"), QStringLiteral("8400000"), QStringLiteral("Bank")},
         "8400000  8400000  Bank"},
        {"the books do not know the mapped code",
         {QStringLiteral("62512345678"), QStringLiteral("8400"), {}, {}},
         "62512345678  8400"},
        {"mapped to itself, nothing known", {QStringLiteral("8400000"), QStringLiteral("8400000"), {}, {}}, "8400000"},
        {"not mapped", {QStringLiteral("8400000"), {}, {}, {}}, "8400000"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(AccountChoiceText(c.Entry), QString::fromUtf8(c.Shown)) << c.Name;
}

// Lines exported before are ticked again over a choice of rows, and a split goes whole: the
// chosen split line brings its parent and the split's other line.
TEST_F(Commands, MarkingForExportAgainKeepsASplitWhole)
{
    // Clears every tick first, so the ticks found at the end can only come from the command.
    Exec(QStringLiteral("UPDATE DnlBanks SET BCanExport=0, BExported=1"));
    Exec(QStringLiteral("UPDATE DnlBanks SET STransID='SPLIT-1', WSplited=1 WHERE WRecordNo=1"));
    // Built by hand because AddLine sets neither Splited nor Sub, which make this a part of a
    // split and not its parent.
    TBankLine part;
    part.RecordNo = part.LineId = 4;
    part.Date = QDate(2021, 3, 1);
    part.Cents = -1500;
    part.Memo = QStringLiteral("CARD PURCHASE spar");
    part.Batch = 100;
    part.Splited = 0;
    part.Sub = 1;
    InsertBankLine(FDb, part);
    Exec(QStringLiteral("UPDATE DnlBanks SET STransID='SPLIT-1', BCanExport=0, BExported=1 WHERE WRecordNo=4"));
    Model->Refresh();
    // The part has the same date as its parent, so its row is looked up by its flag and not
    // assumed from the order.
    int subRow = -1;
    for (int r = 0; r < Model->rowCount(); ++r)
        if (Model->Row(r)->Rec.BSubTransact == 1)
            subRow = r;
    ASSERT_GE(subRow, 0);
    EXPECT_EQ(MarkForExportAgain(*Model, {subRow}), 2);
    EXPECT_EQ(Stored(QStringLiteral("SELECT WRecordNo || ':' || BCanExport FROM DnlBanks ORDER BY WRecordNo")),
              QStringLiteral("1:1,2:0,3:0,4:1"));
}
