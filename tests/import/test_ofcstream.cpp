/*
 * Feeds small bank statements, built in memory, to the OFX/OFC reader and to the tag parser, and
 * checks the records, balances, dates, account numbers and warnings that come out. Statement,
 * Transaction and TwoStatements put the text together, Load runs it through a reader, and the
 * tests then look at the reader's public fields. Options such as WantedAccount have to be set
 * before Load, because the reading itself depends on them. The parser tests drive TQvSaxParser
 * directly: source first, then activation, then one step per tag. The last tests compare whole
 * fixture files with stored JSON and check what the reader writes back to its stream.
 */
#include "import/ofcstream.h"

#include "core/errors.h"
#include "import/detect.h"
#include "import/strhelpers.h"
#include "statementcheck.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

// Reads the text under the given file name and sorts the result, so GetRecord(0) in the tests is
// the earliest line, not the first one in the file. The buffer is handed over unopened, which
// leaves opening it to LoadFromFile. It lives only until this function returns, so a test that
// writes to the stream needs a buffer of its own. A TImportError passes straight through, before
// the sort.
TOfcStream &Load(TOfcStream &reader, const QByteArray &text, const QString &name = QStringLiteral("statement.ofx"))
{
    // QBuffer wants a pointer to a byte array it may change, so the const argument is copied
    // first.
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    reader.FileName = name;
    reader.LoadFromFile(name, &buffer);
    reader.SortByDate();
    return reader;
}

// Wraps the transactions in a complete SGML statement for March 2021, in which values such as
// BANKID and ACCTID have no end tags. The ledger balance of 1000.00 is the figure the expected
// closing and opening balances are worked out from; the available balance differs so that a mix-up
// shows. Some tests replace pieces of this text by exact match, for instance "<BALAMT>1000.00", so
// a change in the spelling here makes those replacements do nothing.
QByteArray Statement(const QByteArray &account, const QByteArray &transactions, const QByteArray &bankId = "250655")
{
    return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>"
           "<BANKACCTFROM><BANKID>"
        + bankId + "<ACCTID>" + account
        + "<ACCTTYPE>CHECKING</BANKACCTFROM>"
          "<BANKTRANLIST><DTSTART>20210301<DTEND>20210331\n"
        + transactions
        + "</BANKTRANLIST><LEDGERBAL><BALAMT>1000.00<DTASOF>20210331</LEDGERBAL>"
          "<AVAILBAL><BALAMT>900.00<DTASOF>20210331</AVAILBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

// Builds one transaction dated at noon with a zone suffix. A null memo leaves the MEMO tag out,
// while an empty string "" is not null and writes the tag with no value; the tests use both. The
// other tags are written even when their value is empty, so an empty amount or FITID means a tag
// without text. A line that lacks the tag altogether has to be spelled out by hand.
QByteArray Transaction(const QByteArray &date, const QByteArray &amount, const QByteArray &fitId,
                       const QByteArray &name, const QByteArray &memo = QByteArray())
{
    return "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>" + date + "120000[+2:SAST]\n<TRNAMT>" + amount + "\n<FITID>" + fitId
        + "\n<NAME>" + name + (memo.isNull() ? QByteArray() : "\n<MEMO>" + memo) + "\n</STMTTRN>\n";
}

} // namespace

TEST(OfcStream, AccountIdForms)
{
    // The first id is 62001234567 written twice, and one half is the account. In the second the
    // halves differ, so its 22 characters are cut to the last 20, which drops the leading "62".
    // The ten digits 1234512345 stay whole although they too are a doubled text. A prefix goes
    // when at least three digits follow it, as in ACCT-123. Blanks at the ends and the comma in
    // 12,345-67 are dropped, and an id of blanks gives an empty number.
    const struct {
        const char *AcctId;
        const char *Account;
    } cases[] = {
        {"6200123456762001234567", "62001234567"},
        {"6200123456762001234568", "00123456762001234568"},
        {"CHQ-1234567", "1234567"},
        {"12345 ", "12345"},
        {"1234512345", "1234512345"},
        {"ACCT-123", "123"},
        // A remainder of no, one or two digits is no account number: the whole id is.
        {"SAVINGS", "SAVINGS"},
        {"455000-5", "455000-5"},
        {"ACCT-12", "ACCT-12"},
        {" 815-30219-12345-EOP ", "815-30219-12345-EOP"},
        {"12,345-67", "12345-67"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ-5", "IJKLMNOPQRSTUVWXYZ-5"},
        {"   ", ""},
    };
    for (const auto &c : cases) {
        TOfcStream reader;
        Load(reader, Statement(c.AcctId, Transaction("20210302", "-5.00", "F1", "X")));
        EXPECT_EQ(reader.AccountNumber(), QLatin1String(c.Account)) << c.AcctId;
    }
}

// An id of up to 32 characters is kept as it stands. A longer one becomes 32 characters: its first
// 16, its last 8, and 8 more that must depend on the rest. Character 20 of the 40 lies in neither
// kept piece, so changing it can show only in those final 8. The two lines with SHORT00001 both
// stay, as a repeated bank id does not make the reader drop a line. Records 0 and 1 share a date,
// so the checks also need same-day lines to keep their file order.
TEST(OfcStream, BankIdsAreKeptOrFoldedAndMadeWhenMissing)
{
    const QByteArray id32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    const QByteArray id40 = "2021031500000000000000000000000000000001";
    TOfcStream reader;
    Load(reader,
         Statement("62001234567",
                   Transaction("20210302", "-5.00", id32, "A") + Transaction("20210302", "-5.00", id40, "B")
                       + Transaction("20210303", "-7.00", "SHORT00001", "SAME")
                       + Transaction("20210303", "-7.00", "SHORT00001", "SAME")));
    ASSERT_EQ(reader.GetCount(), 4);
    EXPECT_EQ(reader.GetRecord(0).TransId.Text(), QString::fromLatin1(id32));
    const QString folded = reader.GetRecord(1).TransId.Text();
    EXPECT_EQ(folded.size(), 32) << "the books keep 32 characters";
    EXPECT_TRUE(folded.startsWith(QStringLiteral("2021031500000000"))) << folded.toStdString();
    EXPECT_EQ(folded.mid(16, 8), QStringLiteral("00000001"));
    EXPECT_EQ(TOfcStream::FoldedBankId(QString::fromLatin1(id40)), folded) << "the same id folds the same way";
    EXPECT_NE(TOfcStream::FoldedBankId(QString::fromLatin1(id40).replace(20, 1, QLatin1Char('9'))), folded)
        << "ids that differ only in the middle stay apart";

    // A short bank id is the bank's id all the same.
    EXPECT_EQ(reader.GetRecord(2).TransId.Text(), QStringLiteral("SHORT00001"));
    EXPECT_EQ(reader.GetRecord(2).Description.Text(), QStringLiteral("SAME")) << "NAME stands in for a missing MEMO";
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(reader.GetRecord(i).BankId) << i;

    // A line without FITID gets an id made from it, numbered within the day.
    TOfcStream without;
    // Name, amount and date are equal in both lines, so the running number, 1 and then 2, is all
    // that keeps the two made ids apart. BankId stays false to mark an id that did not come from
    // the bank.
    Load(without,
         Statement("62001234567",
                   Transaction("20210303", "-7.00", "", "SAME") + Transaction("20210303", "-7.00", "", "SAME")));
    ASSERT_EQ(without.GetCount(), 2);
    EXPECT_EQ(without.GetRecord(0).TransId.Text(), MakeTransId(QStringLiteral("SAME"), 1, -7.0, QDate(2021, 3, 3)));
    EXPECT_EQ(without.GetRecord(1).TransId.Text(), MakeTransId(QStringLiteral("SAME"), 2, -7.0, QDate(2021, 3, 3)));
    EXPECT_FALSE(without.GetRecord(0).BankId);
}

// The opening balance is not in the file; it is the closing balance less the sum of the lines:
// 1000 - (200 - 50) = 850. The February line stands second in the file and comes out as record 0
// after the sort.
TEST(OfcStream, LedgerBalanceAndPeriod)
{
    TOfcStream reader;
    Load(reader,
         Statement("62001234567",
                   Transaction("20210302", "200.00", "F1", "IN", "DEPOSIT")
                       + Transaction("20210228", "-50.00", "F2", "OUT", "FEE")));
    EXPECT_EQ(reader.ClosingBalance, 1000) << "the available balance is not the statement's balance";
    EXPECT_EQ(reader.OpeningBalance, 850);
    EXPECT_EQ(reader.StartDate.date(), QDate(2021, 2, 28)) << "a line before DTSTART moves the start";
    EXPECT_EQ(reader.EndDate.date(), QDate(2021, 3, 31));
    ASSERT_EQ(reader.GetCount(), 2);
    EXPECT_EQ(reader.GetRecord(0).Description.Text(), QStringLiteral("FEE"));
    EXPECT_EQ(reader.GetRecord(0).EffectiveDate, ZeroDateTime());
    EXPECT_EQ(reader.GetRecord(0).TransType, 700);
}

// OFX amounts as banks write them: a decimal comma where no full stop stands, read exactly as
// the same amount with a full stop; anything that is not an amount is refused, never 0.
TEST(OfcStream, AmountTexts)
{
    // A single comma is a decimal comma with one or two digits after it (1500,5) and a thousands
    // mark with three (1,234). With several commas the last one decides: 12,345,67 is 12345.67,
    // while 5,123,4567 ends in four digits and is refused. Once a full stop follows the commas
    // they only group, but a comma after a full stop is refused. Ten digits before the decimal
    // point are the most that is read: 9999999999.99 passes and 10000000000.00 does not.
    const struct {
        const char *Text;
        const char *Same; // the same amount written with a full stop; null when refused
    } cases[] = {
        {"-530,86", "-530.86"},
        {"1500,5", "1500.5"},
        {" +12,00 ", "12.00"},
        {",5", ".5"},
        {"-0,99", "-0.99"},
        {"1,234", "1234"},
        {"1,234.56", "1234.56"},
        {"-2000", "-2000"},
        {"12,345,67", "12345.67"},
        {"9999999999.99", "9999999999.99"},
        {"1.234,56", nullptr},
        {"530,", nullptr},
        {"5,123,4567", nullptr},
        {"$120", nullptr},
        {".", nullptr},
        {"1E300", nullptr},
        {"1e2", nullptr},
        {"inf", nullptr},
        {"nan", nullptr},
        {"", nullptr},
        {"  ", nullptr},
        {"- 5.00", nullptr},
        {"12.00-", nullptr},
        {"10000000000.00", nullptr},
    };
    for (const auto &c : cases) {
        const TQvXmlTag tag(QString::fromLatin1(c.Text), false, nullptr);
        // None of the amounts in the table is 7, so a 7 left here proves that AmountFault did not
        // write to the value.
        long double value = 7;
        const QString fault = tag.AmountFault(&value);
        if (!c.Same) {
            EXPECT_FALSE(fault.isEmpty()) << c.Text;
            EXPECT_EQ(value, 7) << c.Text << ": a refused amount leaves the value alone";
            // Amount() gives 0 for a refused text, which looks the same as a real zero. Code that
            // has to tell the two apart must ask AmountFault.
            EXPECT_EQ(tag.Amount(), 0) << c.Text;
            continue;
        }
        long double same = 0;
        ASSERT_TRUE(TQvXmlTag(QString::fromLatin1(c.Same), false, nullptr).AmountFault(&same).isEmpty()) << c.Same;
        EXPECT_TRUE(fault.isEmpty()) << c.Text << ": " << fault.toStdString();
        // Exactly the same 80-bit value, not merely close: ids and cents are made from it.
        EXPECT_EQ(value, same) << c.Text;
        EXPECT_EQ(tag.Amount(), same) << c.Text;
    }
}

// Four of the six lines are left out, and each gets a warning that says where to find it. The
// number counts all transactions of the file, so the line of 3 March is number 2 although it
// yields no record. The brackets hold only what the line has: no FITID part when there is none,
// NAME before MEMO as the label, MEMO when there is no NAME, and no label when both are empty.
TEST(OfcStream, LinesWithoutAReadableAmountAreLeftOutAndNamed)
{
    TOfcStream reader;
    Load(reader,
         Statement("62001234567",
                   Transaction("20210302", "-530,86", "F1", "BOLETO") + Transaction("20210303", "$120", "0003", "ACME")
                       + Transaction("20210304", "", "F3", "X", "FEE")
                       + "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20210305\n<MEMO>NO AMOUNT\n</STMTTRN>\n"
                       + Transaction("20210306", "1E300", "F5", "", "")
                       + Transaction("20210307", "10,00", "F6", "IN")));
    ASSERT_EQ(reader.GetCount(), 2);
    // The L suffix matters: where long double is wider than double, -530.86 as a plain double is a
    // slightly different number and the exact comparison would fail.
    EXPECT_EQ(reader.GetRecord(0).Amount, -530.86L);
    EXPECT_EQ(reader.GetRecord(1).Amount, 10);
    // Works out to 1000 + 530.86 - 10 = 1520.86, from the two lines that were read.
    EXPECT_EQ(reader.OpeningBalance, 1000 - (-530.86L + 10)) << "the balance is not moved by a line left out";
    EXPECT_EQ(
        reader.Warnings,
        QStringList({QStringLiteral("Transaction 2 (FITID 0003, 2021-03-03, ACME): the amount \"$120\" is not a "
                                    "number; the line was left out."),
                     QStringLiteral("Transaction 3 (FITID F3, 2021-03-04, X): no amount is given; the line was "
                                    "left out."),
                     QStringLiteral("Transaction 4 (2021-03-05, NO AMOUNT): no amount is given; the line was left "
                                    "out."),
                     QStringLiteral("Transaction 5 (FITID F5, 2021-03-06): the amount \"1E300\" is not a number; "
                                    "the line was left out.")}));

    // The ledger balance with a comma reads; one that does not read is no balance.
    QByteArray comma = Statement("62001234567", Transaction("20210302", "-5,00", "F1", "A"));
    // Only the ledger balance matches this text, since the available balance is 900.00. The second
    // half of the test then replaces the comma form in turn.
    comma.replace("<BALAMT>1000.00", "<BALAMT>1234,5");
    TOfcStream withComma;
    Load(withComma, comma);
    EXPECT_EQ(withComma.ClosingBalance, 1234.5L);
    EXPECT_TRUE(withComma.Warnings.isEmpty());
    QByteArray unread = comma;
    unread.replace("<BALAMT>1234,5", "<BALAMT>N/A");
    TOfcStream unreadable;
    Load(unreadable, unread);
    EXPECT_EQ(unreadable.ClosingBalance, 0);
    // With the ledger balance unread the closing balance counts as 0, and the opening balance is
    // still derived from it: 0 - (-5) = 5. The warning is what tells this 0 from a balance the
    // bank really gave.
    EXPECT_EQ(unreadable.OpeningBalance, 5);
    EXPECT_EQ(unreadable.Warnings,
              QStringList{QStringLiteral("The ledger balance of account 62001234567 was left "
                                         "unread: the amount \"N/A\" is not a number.")});
}

// The bank id decides here: for NEDBANK the description comes from NAME even when a MEMO is
// present, where the other statements in these tests take MEMO first. The brought-forward and
// carried-forward lines make no records, and the two spellings show that upper and lower case are
// both recognised.
TEST(OfcStream, NedbankDescribesByNameAndSkipsCarriedBalances)
{
    TOfcStream reader;
    Load(reader,
         Statement("1234567890",
                   Transaction("20210301", "0.00", "F0", "BROUGHT FORWARD", "x")
                       + Transaction("20210302", "-5.00", "F1", "SHOP", "memo text")
                       + Transaction("20210331", "0.00", "F9", "Carried Forward", "x"),
                   "NEDBANK"));
    ASSERT_EQ(reader.GetCount(), 1);
    EXPECT_EQ(reader.GetRecord(0).Description.Text(), QStringLiteral("SHOP"));
}

TEST(OfcStream, OfcLedgerAndTruncation)
{
    // In the OFC form the closing balance is the plain LEDGER value, not a LEDGERBAL element, and
    // TRNTYPE is a number. The text stops after the second transaction without its closing tags,
    // so each reading below can add its own ending: the proper one, half a transaction, or
    // nothing.
    const QByteArray ofc = "<OFC><DTD>2<CPAGE>1252<ACCTSTMT><ACCTFROM><BANKID>1<ACCTID>998877<ACCTTYPE>0</ACCTFROM>"
                           "<STMTRS><DTSTART>20210301<DTEND>20210331<LEDGER>1000.00\n"
                           "<STMTTRN><TRNTYPE>1<DTPOSTED>20210305<TRNAMT>200.00<FITID>A1<NAME>IN</STMTTRN>\n"
                           "<STMTTRN><TRNTYPE>0<DTPOSTED>20210306<TRNAMT>-50.00<FITID>A2<NAME>OUT</STMTTRN>\n";
    TOfcStream reader;
    Load(reader, ofc + "</STMTRS></ACCTSTMT></OFC>\n", QStringLiteral("s.ofc"));
    EXPECT_TRUE(reader.OfcMarkerSeen);
    EXPECT_EQ(reader.AccountNumber(), QStringLiteral("998877"));
    ASSERT_EQ(reader.GetCount(), 2);
    EXPECT_EQ(reader.GetRecord(0).TypeCode, 1) << "a numeric TRNTYPE is kept";
    EXPECT_EQ(reader.ClosingBalance, 1000);
    EXPECT_EQ(reader.OpeningBalance, 850);
    EXPECT_TRUE(reader.Warnings.isEmpty());

    // Cut off inside the third transaction: the two complete ones stay, and the reader says so.
    TOfcStream cut;
    // The amount breaks off at -9, which could be the start of a longer number such as -95.00, so
    // the unfinished line must not become a record.
    Load(cut, ofc + "<STMTTRN><TRNTYPE>0<DTPOSTED>20210307<TRNAMT>-9", QStringLiteral("s.ofc"));
    EXPECT_EQ(cut.GetCount(), 2);
    ASSERT_EQ(cut.Warnings.size(), 1);
    EXPECT_TRUE(cut.Warnings.first().contains(QStringLiteral("ends inside a transaction")));

    // Cut off between transactions: all of them read, and still a word that the end is missing.
    TOfcStream early;
    Load(early, ofc, QStringLiteral("s.ofc"));
    EXPECT_EQ(early.GetCount(), 2);
    ASSERT_EQ(early.Warnings.size(), 1);
    EXPECT_TRUE(early.Warnings.first().contains(QStringLiteral("</OFC>"))) << early.Warnings.first().toStdString();
}

namespace {

// Two statements in one file, as banks send a customer's accounts together.
QByteArray TwoStatements(const QByteArray &first, const QByteArray &second)
{
    // The second statement has two lines and the first has one, so the line count in a warning
    // shows which account was left out.
    QByteArray two =
        Statement(second, Transaction("20210310", "-6.00", "F2", "B") + Transaction("20210311", "-7.00", "F3", "C"));
    // Gives the second statement its own ledger balance and start date, so a value that slips over
    // from the other account is noticed. Both replacements work on the exact text that Statement
    // writes.
    two.replace("<BALAMT>1000.00", "<BALAMT>2000.00").replace("<DTSTART>20210301", "<DTSTART>20210215");
    // Cutting at <OFX> drops the second header, which leaves one header followed by two OFX
    // elements.
    return Statement(first, Transaction("20210302", "-5.00", "F1", "A")) + two.mid(two.indexOf("<OFX>"));
}

} // namespace

// The accounts of a file stay apart: the first one's lines are read and the others named as
// the file writes them, or the lines of the account the caller asks for.
TEST(OfcStream, AccountsOfOneFileStayApart)
{
    // Numbers lists the accounts in file order, as the reader should report them. An id is
    // shortened only while that keeps the accounts distinct: CHQ-1234567890 becomes 1234567890
    // beside 62744455566, but stays whole beside SAV-1234567890, which would shorten to the same
    // digits. A blank or missing id still takes its place in the list, as an empty entry.
    const struct {
        const char *First;
        const char *Second;
        QStringList Numbers;
    } cases[] = {
        {"111111", "222222", {QStringLiteral("111111"), QStringLiteral("222222")}},
        {"455000-5", "123456-5", {QStringLiteral("455000-5"), QStringLiteral("123456-5")}},
        // Ids that end alike keep their whole ids, both of them.
        {"CHQ-1234567890", "SAV-1234567890", {QStringLiteral("CHQ-1234567890"), QStringLiteral("SAV-1234567890")}},
        {"1234567", "CHQ-1234567", {QStringLiteral("1234567"), QStringLiteral("CHQ-1234567")}},
        {"CHQ-1234567890", "62744455566", {QStringLiteral("1234567890"), QStringLiteral("62744455566")}},
        // An id without a number never takes the next statement's.
        {"815-30219-12345-EOP", "62744455566", {QStringLiteral("815-30219-12345-EOP"), QStringLiteral("62744455566")}},
        {"   ", "62744455566", {QString(), QStringLiteral("62744455566")}},
        {"", "62744455566", {QString(), QStringLiteral("62744455566")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.First) + " / " + c.Second);
        const QByteArray file = TwoStatements(c.First, c.Second);
        TOfcStream reader;
        Load(reader, file);
        EXPECT_EQ(reader.StatementAccounts, c.Numbers);
        EXPECT_EQ(reader.AccountNumber(), c.Numbers.at(0));
        ASSERT_EQ(reader.GetCount(), 1);
        EXPECT_EQ(reader.GetRecord(0).Description.Text(), QStringLiteral("A"));
        EXPECT_EQ(reader.ClosingBalance, 1000);
        EXPECT_EQ(reader.StartDate.date(), QDate(2021, 3, 1)) << "the period is the account's own";
        ASSERT_EQ(reader.Warnings.size(), 1);
        EXPECT_TRUE(reader.Warnings.first().contains(QString::fromLatin1(c.Second) + QStringLiteral(", whose 2 lines")))
            << reader.Warnings.first().toStdString();

        // The second account, asked for by its number or by its id as the file writes it.
        for (const QString &wanted : {c.Numbers.at(1), QString::fromLatin1(c.Second)}) {
            TOfcStream second;
            // Has to be set before Load, since it chooses which account's lines are kept while the
            // file is read.
            second.WantedAccount = wanted;
            Load(second, file);
            EXPECT_EQ(second.AccountNumber(), c.Numbers.at(1)) << wanted.toStdString();
            ASSERT_EQ(second.GetCount(), 2) << wanted.toStdString();
            EXPECT_EQ(second.GetRecord(0).Description.Text(), QStringLiteral("B"));
            EXPECT_EQ(second.ClosingBalance, 2000);
            // The second account's own figures: 2000 - (-6 - 7) = 2013.
            EXPECT_EQ(second.OpeningBalance, 2013);
            EXPECT_EQ(second.StartDate.date(), QDate(2021, 2, 15));
            ASSERT_EQ(second.Warnings.size(), 1);
            EXPECT_TRUE(second.Warnings.first().contains(QStringLiteral(", whose 1 line was left out")))
                << second.Warnings.first().toStdString();
        }
    }

    // An account the file does not hold is refused, and the refusal says which it holds.
    TOfcStream missing;
    missing.WantedAccount = QStringLiteral("999999");
    // A plain try block is used because the text of the message is checked, which EXPECT_THROW
    // does not allow. ADD_FAILURE catches the case where nothing is thrown.
    try {
        Load(missing, TwoStatements("111111", "CHQ-222222"));
        ADD_FAILURE() << "an account the file does not hold was read";
    } catch (const TImportError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("999999"))) << e.Message().toStdString();
        // The accounts are named by their ids as the file writes them, so CHQ-222222 keeps its
        // prefix here.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("111111, CHQ-222222"))) << e.Message().toStdString();
    }
    EXPECT_EQ(missing.GetCount(), 0);

    // Several statements of one account are one account, listed once.
    TOfcStream same;
    // The second id differs only by a trailing blank, which is trimmed, so both statements belong
    // to one account. Its 1 + 2 lines are all read, and with nothing left out there is nothing to
    // warn about.
    Load(same, TwoStatements("111111", "111111 "));
    EXPECT_EQ(same.StatementAccounts, QStringList{QStringLiteral("111111")});
    EXPECT_EQ(same.GetCount(), 3);
    EXPECT_TRUE(same.Warnings.isEmpty());
}

TEST(OfcStream, NotAStatementIsAClearError)
{
    // The length of 20 has to be given because the bytes contain zeros; without it the array would
    // end at the first one. The three inputs cover binary data that happens to hold angle
    // brackets, no data at all, and well-formed tags that are not a statement.
    for (const QByteArray &bytes : {QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR<<>>", 20), QByteArray(),
                                    QByteArray("<html><body>Session expired</body></html>")}) {
        TOfcStream reader;
        EXPECT_THROW(Load(reader, bytes), TImportError);
        EXPECT_EQ(reader.GetCount(), 0);
    }
}

TEST(QvSaxParser, TagsTextsCommentsAndInstructions)
{
    TQvSaxParser parser;
    parser.SetSource(QStringLiteral("head<?xml version=\"1.0\"?>\n<OFX>\n<MEMO><![CDATA[A <b> & C]]></MEMO>"
                                    "<NAME>X<!-- note -->Y</NAME><EMPTY/><BAL TYPE=\"L\"/>"));
    QStringList instructions;
    // The handler must be in place before SetActive, which already moves to the first tag and so
    // reports the instruction at its start.
    parser.OnScript = [&](const QString &text) { instructions.append(text); };
    parser.SetActive(true);
    EXPECT_EQ(parser.TagName(), QString()) << "a processing instruction takes the (empty) script tag";
    ASSERT_EQ(instructions.size(), 1);
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.TagName(), QStringLiteral("OFX"));
    EXPECT_EQ(parser.TagText(), QString()) << "line breaks around the text go";
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.TagText(), QStringLiteral("A <b> & C"));
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.TagName(), QStringLiteral("/MEMO"));
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.Tag().Text(), QStringLiteral("XY")) << "a comment is no part of the value";
    // Two steps: the first stops at /NAME, because an end tag is a stop of its own, and the second
    // reaches EMPTY. A self-closed tag is a single stop, so one more step leads from EMPTY to BAL.
    ASSERT_TRUE(parser.Next());
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.TagName(), QStringLiteral("EMPTY"));
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.TagName(), QStringLiteral("BAL"));
    EXPECT_EQ(parser.TagAttributes(), QStringLiteral("TYPE=\"L\""));
    EXPECT_FALSE(parser.Next());
    EXPECT_TRUE(parser.Eof());
}

// What a leaf's value becomes: references read, CDATA kept as written, comments and other
// declarations dropped, quotes kept.
TEST(QvSaxParser, ValueTexts)
{
    // References are decoded once, so &amp;lt; gives the text &lt; and not a bracket. What is not
    // a valid reference stays as written: an unknown name, code 0, a lone surrogate such as xD800,
    // or a missing semicolon. A > inside a comment does not end it, but <!--> is a complete
    // comment by itself. Blanks are trimmed after comments are dropped, which is why "00002 "
    // before a note reads as 00002.
    const struct {
        const char *Source;
        const char *Value;
    } cases[] = {
        {"<NAME>SMITH &amp; SONS\n", "SMITH & SONS"},
        {"<MEMO>&lt;INV 1043&gt; &quot;MARCH&quot; O&apos;BRIEN\n", "<INV 1043> \"MARCH\" O'BRIEN"},
        {"<NAME>CAF&#233; CR&#xE9;DIT &#XC9;\n", "CAF\u00e9 CR\u00e9DIT \u00c9"},
        {"<NAME>&#x1F600;\n", "\U0001F600"},
        {"<NAME>AT&T &nbsp; &#0; &#xD800; &#12 &; &#x;\n", "AT&T &nbsp; &#0; &#xD800; &#12 &; &#x;"},
        {"<NAME>&amp;lt;\n", "&lt;"},
        {"<MEMO>IOF de \"Leupay.Eu\"\n", "IOF de \"Leupay.Eu\""},
        {"<FITID>00002 <!-- note -->\n", "00002"},
        {"<FITID>0004<!-- batch > 7 -- -- second note -->5\n", "00045"},
        {"<FITID>0004<!-->5\n", "00045"},
        {"<NAME>A<!>B<!DOCTYPE x>C\n", "ABC"},
        {"<NAME>A<!-- x -- y -->B\n", "AB"},
        {"<NAME>A<!-- never closed\n<MEMO>M\n", "A"},
        {"<MEMO><![CDATA[R&D <LAB> &amp;]]>\n", "R&D <LAB> &amp;"},
        {"<MEMO>X &amp; <![CDATA[<b>]]> Y</MEMO>", "X & <b> Y"},
        {"<MEMO>\n<![CDATA[kept]]>\n</MEMO>", "kept"},
        {"<!-- before -->\n<NAME>first\n", "first"},
    };
    for (const auto &c : cases) {
        TQvSaxParser parser;
        parser.SetSource(QString::fromUtf8(c.Source));
        parser.SetActive(true);
        EXPECT_EQ(parser.Tag().Text(), QString::fromUtf8(c.Value)) << c.Source;
    }
    // A comment that is never closed ends at the next tag, which still reads.
    TQvSaxParser parser;
    parser.SetSource(QStringLiteral("<NAME>A<!-- never closed\n<MEMO>M\n"));
    parser.SetActive(true);
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.TagName(), QStringLiteral("MEMO"));
}

// CollectElement gathers the leaves of the current element by name, and attributes such as CURSYM
// become values of their own, in either kind of quote. The NAME inside PAYEE comes later and does
// not replace the first. The quote and the TRNAMT=" inside the first NAME look like an attribute,
// yet must stay part of that text.
TEST(QvSaxParser, CollectedLeavesAreTheirOwnValues)
{
    TQvSaxParser parser;
    parser.SetSource(QStringLiteral("<STMTTRN><NAME>ACME\" TRNAMT=\"1.00<TRNAMT>-5.00<PAYEE><NAME>PAYEE NAME</PAYEE>"
                                    "<CURRENCY CURSYM=\"USD\" CURRATE='1.5'/></STMTTRN><NEXT>"));
    parser.SetActive(true);
    ASSERT_EQ(parser.TagName(), QStringLiteral("STMTTRN"));
    ASSERT_TRUE(parser.CollectElement(QString()));
    EXPECT_EQ(parser.Tag(QStringLiteral("NAME")).Text(), QStringLiteral("ACME\" TRNAMT=\"1.00")) << "the first wins";
    EXPECT_EQ(parser.Tag(QStringLiteral("TRNAMT")).Text(), QStringLiteral("-5.00"));
    EXPECT_EQ(parser.Tag(QStringLiteral("CURSYM")).Text(), QStringLiteral("USD"));
    EXPECT_EQ(parser.Tag(QStringLiteral("CURRATE")).Text(), QStringLiteral("1.5"));
    EXPECT_EQ(parser.Tag(QStringLiteral("MEMO")).Text(), QString());
    // SetTagValue replaces a value that was collected, as for TRNAMT, and adds one that was not,
    // as for MEMO. The quote in the new MEMO must not disturb the NAME collected earlier.
    parser.SetTagValue(QStringLiteral("TRNAMT"), QStringLiteral("7"));
    parser.SetTagValue(QStringLiteral("MEMO"), QStringLiteral("M\" NAME=\"X"));
    EXPECT_EQ(parser.Tag(QStringLiteral("TRNAMT")).Text(), QStringLiteral("7"));
    EXPECT_EQ(parser.Tag(QStringLiteral("MEMO")).Text(), QStringLiteral("M\" NAME=\"X"));
    EXPECT_EQ(parser.Tag(QStringLiteral("NAME")).Text(), QStringLiteral("ACME\" TRNAMT=\"1.00"));
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.Tag().Text(), QString()) << "the next tag starts afresh";
    EXPECT_EQ(parser.Tag(QStringLiteral("TRNAMT")).Text(), QString());
}

// A payer's name or reference is text: what it holds never becomes the amount, date, id or
// description of its line, in either form of the file.
TEST(OfcStream, NoTextOfALineChangesItsOtherValues)
{
    // Every line really holds 150.00, 2 March, id 9001 and the memo INVOICE 1043, while the name
    // carries other values for some of these. A leak would therefore show as 15000, 15 March, X or
    // REFUND. In the last case the quotes appear only after the references are decoded, so it
    // checks that decoded text is not split into attributes again.
    const struct {
        const char *Case;
        QByteArray Line;
    } cases[] = {
        {"name before the amount",
         "<STMTTRN>\n<TRNTYPE>CREDIT\n<NAME>ACME\" TRNAMT=\"15000.00\" DTPOSTED=\"20210315\" FITID=\"X\n"
         "<DTPOSTED>20210302\n<TRNAMT>150.00\n<FITID>9001\n<MEMO>INVOICE 1043\n</STMTTRN>\n"},
        {"name before the memo",
         "<STMTTRN>\n<TRNTYPE>CREDIT\n<DTPOSTED>20210302\n<TRNAMT>150.00\n<FITID>9001\n"
         "<NAME>ACME\" MEMO=\"REFUND\n<MEMO>INVOICE 1043\n</STMTTRN>\n"},
        {"quotes written as references",
         "<STMTTRN><TRNTYPE>CREDIT</TRNTYPE><NAME>ACME&quot; TRNAMT=&quot;15000.00&quot; MEMO=&quot;X</NAME>"
         "<DTPOSTED>20210302</DTPOSTED><TRNAMT>150.00</TRNAMT><FITID>9001</FITID><MEMO>INVOICE 1043</MEMO>"
         "</STMTTRN>\n"},
    };
    for (const auto &c : cases) {
        TOfcStream reader;
        Load(reader, Statement("62001234567", c.Line));
        ASSERT_EQ(reader.GetCount(), 1) << c.Case;
        const TBnkStrRecord r = reader.GetRecord(0);
        EXPECT_EQ(r.Amount, 150) << c.Case;
        EXPECT_EQ(r.TransDate.date(), QDate(2021, 3, 2)) << c.Case;
        EXPECT_EQ(r.TransId.Text(), QStringLiteral("9001")) << c.Case;
        EXPECT_EQ(r.Description.Text(), QStringLiteral("INVOICE 1043")) << c.Case;
    }
}

// Every file in the folder is read as its extension says; <name>.json beside it holds what
// `tillora-cli parse` prints (or the error). A stream and a copy saved with a byte-order mark
// and CR LF give the same.
class OfxFile : public ::testing::TestWithParam<std::string> {};

TEST_P(OfxFile, ReadsAsExpected)
{
    const QDir dir(test::TestDataPath(QStringLiteral("import/ofx")));
    const QFileInfo file(dir.filePath(QString::fromStdString(GetParam())));
    const int32_t layout = DetectFileFormat(file.filePath());
    const QString actual = test::StatementJson(file.filePath(), nullptr, layout);
    test::ExpectSameFromStream(file.filePath(), layout, actual, test::TResaved::Encodings);
    // Only the last extension is cut off, so sgml-102.ofx belongs to sgml-102.json. Two fixtures
    // that differ only in their extension would share one expected file.
    test::ExpectMatchesFile(actual, dir.filePath(file.completeBaseName() + QStringLiteral(".json")));
}

// Test names may hold only letters, digits and underscores and must be unique, so file names with
// dashes and dots have to be turned into names by the function below.
INSTANTIATE_TEST_SUITE_P(OfcStream, OfxFile, ::testing::ValuesIn(test::FixtureFiles(QStringLiteral("import/ofx"))),
                         [](const auto &info) { return test::FixtureTestName(info.param); });

// The SGML and XML forms of one statement give the same records.
TEST(OfcStream, SgmlAndXmlFormsReadTheSame)
{
    // The two results are compared with each other, so the JSON must carry nothing that depends on
    // the form or name of the file. The layout is passed as 1 here instead of being detected.
    const QDir dir(test::TestDataPath(QStringLiteral("import/ofx")));
    const QString sgml = test::StatementJson(dir.filePath(QStringLiteral("sgml-102.ofx")), nullptr, 1);
    const QString xml = test::StatementJson(dir.filePath(QStringLiteral("xml-211.ofx")), nullptr, 1);
    EXPECT_EQ(sgml, xml);
}

TEST(OfcStream, WritesAnOfcHeaderAndFooterToItsStream)
{
    QByteArray bytes = "<OFC><ACCTSTMT><ACCTFROM><BANKID>1<ACCTID>998877</ACCTFROM><STMTRS>"
                       "<DTSTART>20210301<DTEND>20210331<LEDGER>1000.5\n</STMTRS></ACCTSTMT></OFC>\n";
    QBuffer buffer(&bytes);
    // The test opens its own buffer for reading and writing because the reader writes to the same
    // stream it has read from, and Load's buffer would already be gone.
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    TOfcStream reader;
    reader.LoadFromFile(QStringLiteral("s.ofc"), &buffer);
    reader.WriteOfcHeader();
    reader.WriteOfcFooter();
    // The expected text begins at byte 0, so the header overwrites the input from its start. The
    // position after the footer marks where the output ends, and cutting there leaves out any
    // input that might remain behind it.
    const QByteArray written = bytes.left(static_cast<qsizetype>(buffer.pos()));
    EXPECT_EQ(written,
              QByteArray("<OFC>\n<DTD>2\n<CPAGE>1252\n<ACCTSTMT>\n<ACCTFROM>\n<BANKID>1\n<ACCTID>998877\n"
                         "<ACCTTYPE>0\n</ACCTFROM>\n<STMTRS>\n<DTSTART>20210301\n<DTEND>20210331\n"
                         "<LEDGER>1000.5\n</STMTRS>\n</ACCTSTMT>\n</OFC>"));

    // This reader has loaded nothing and so has no stream; the header must then raise an error
    // instead of being lost silently.
    TOfcStream fromFile;
    EXPECT_THROW(fromFile.WriteOfcHeader(), TImportError) << "nothing to write to";
}
