// The bank CSV readers on small statements that each show one rule of a layout. Every layout
// also has a whole statement under data/import/statements with its expected records.
#include "import/bnkstream.h"
#include "import/detect.h"
#include "import/statementjson.h"
#include "import/strhelpers.h"

#include "core/errors.h"
#include "statementcheck.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

// Drops the time of day, so that a record can be compared with a plain QDate.
QDate DateOf(const TBnkStrRecord &r) { return r.TransDate.date(); }

} // namespace

TEST(FnbCsv, FeeDebitCreditColumnsAreEachTheirOwnNumber)
{
    TBnkImport import;
    const TBankStreamBase &r = test::LoadStatement(
        import,
        "Transaction Date,Effective Date,Transaction Description and Reference,Fee,Debit,Credit,Balance\n"
        "2021/03/01,2021/03/01,BALANCE BROUGHT FORWARD,,,,\"1 000,00\"\n"
        "2021/03/02,2021/03/02,POS  PURCHASE   SHOP,\"5,00\",\"100,00\",,895.00\n"
        "2021/03/03,2021/03/03,DEBIT ORDER,,100.00,0.00,795.00\n"
        "2021/03/04,2021/03/04,SALARY,,,250.00,1045.00\n",
        54);
    ASSERT_EQ(r.GetCount(), 3) << "the balance brought forward line is not a transaction";
    // The text "1 000,00" has both a blank between thousands and a decimal comma. Its line makes
    // no record but still supplies the opening balance.
    EXPECT_EQ(r.OpeningBalance, 1000);
    EXPECT_EQ(r.GetRecord(0).Description.Text(), QStringLiteral("POS PURCHASE SHOP"));
    EXPECT_EQ(r.GetRecord(0).Amount, -100) << "a decimal comma in the debit column";
    // The fee stays out of the amount: the line gives -100 and 5, not -105. The two together
    // explain its balance column, 1000 - 100 - 5 = 895.
    EXPECT_EQ(r.GetRecord(0).Charges, 5);
    EXPECT_EQ(r.GetRecord(0).Balance, 890) << "the balance column less the fee";
    EXPECT_EQ(r.GetRecord(1).Amount, -100) << "a debit beside a credit of 0.00 is not 100000";
    // With fee and debit both empty, the credit alone makes the amount, and it stays positive.
    EXPECT_EQ(r.GetRecord(2).Amount, 250);
    EXPECT_EQ(r.ClosingBalance, 1045);
}

TEST(FnbCsv, NumberedStatementDatesCrossIntoTheNewYear)
{
    // The number at the start of each line is its type: 2 holds the account, 4 the period and
    // opening balance, 5 the transactions. The whole first line is quoted as well, and the account
    // must still be found inside it.
    TBnkImport import;
    const TBankStreamBase &r =
        test::LoadStatement(import,
                            "\"2,'62001234567',\"\n"
                            "3,'Statement Number','From Date','To Date','Opening Balance'\n"
                            "4,'12','15 Dec 2021','14 Jan 2022','1000.00'\n"
                            "5,'Number','Date','Description1','Description2','Description3','Amount','Balance'\n"
                            "5,'1','20 Dec','SHOP','POS','','-50.00','950.00'\n"
                            "6,'x'\n"
                            "5,'2','03 Jan','SALARY','','','200.00','1150.00'\n",
                            28);
    EXPECT_EQ(r.AccountNumber(), QStringLiteral("62001234567"));
    EXPECT_EQ(r.OpeningBalance, 1000);
    // The caption line is of type 5 too, so the count of 2 also shows that captions are not taken
    // for a transaction.
    ASSERT_EQ(r.GetCount(), 2) << "lines of type 6 are not transactions";
    // The transaction lines have no year. The period starts in December 2021, so 20 Dec falls in
    // 2021 and the January line after it in 2022.
    EXPECT_EQ(DateOf(r.GetRecord(0)), QDate(2021, 12, 20));
    // The second description column comes before the first: SHOP and POS give "POS SHOP". When the
    // second is empty, as for SALARY, no blank is left in front.
    EXPECT_EQ(r.GetRecord(0).Description.Text(), QStringLiteral("POS SHOP"));
    EXPECT_EQ(DateOf(r.GetRecord(1)), QDate(2022, 1, 3));
    EXPECT_EQ(r.GetRecord(1).Description.Text(), QStringLiteral("SALARY"));
    // The amounts agree with this: 1000 - 50 + 200 = 1150.
    EXPECT_EQ(r.ClosingBalance, 1150);
}

TEST(FnbCsv, IdenticalLinesOfOneDayGetDifferentIdsAndBlankLinesNothing)
{
    // The first two transactions share date, amount and description and differ only in their
    // balance, with a line of blanks between them. The third repeats the text and the amount on
    // the next day.
    TBnkImport import;
    const TBankStreamBase &r = test::LoadStatement(import,
                                                   "Account:,62001234567\n"
                                                   "Balance:,500.00\n"
                                                   "Date, Amount, Balance, Description\n"
                                                   "2021/03/01,-10.00,490.00,COFFEE\n"
                                                   "   \n"
                                                   "2021/03/01,-10.00,480.00,COFFEE\n"
                                                   "2021/03/02,-10.00,470.00,COFFEE\n",
                                                   26);
    ASSERT_EQ(r.GetCount(), 3);
    const QDate first(2021, 3, 1);
    // The expected ids are built from description, count, amount and date. For the first two lines
    // only the count differs, 1 and then 2, so it alone keeps their ids apart.
    EXPECT_EQ(r.GetRecord(0).TransId.Text(), MakeTransId(QStringLiteral("COFFEE"), 1, -10.0, first));
    EXPECT_EQ(r.GetRecord(1).TransId.Text(), MakeTransId(QStringLiteral("COFFEE"), 2, -10.0, first));
    EXPECT_NE(r.GetRecord(0).TransId.Text(), r.GetRecord(1).TransId.Text());
    EXPECT_TRUE(r.GetRecord(2).TransId.Text().endsWith(QStringLiteral("00001")))
        << "the count starts again on a new date";
    for (int i = 0; i < 3; ++i) {
        // The repeat shows only in the transaction id; DupOrdinal stays 0 even for the second of
        // the identical lines.
        EXPECT_EQ(r.GetRecord(i).DupOrdinal, 0);
        EXPECT_EQ(r.GetRecord(i).TransType, 700);
        EXPECT_EQ(r.GetRecord(i).AccountNo.Text(), QStringLiteral("62001234567"));
    }
    // 500.00 less three times 10.00 is 470, which is also the balance on the last line.
    EXPECT_EQ(r.ClosingBalance, 470) << "the header balance plus the movement";
    // The statement has no period of its own here, so its dates are those of the first and the
    // last transaction.
    EXPECT_EQ(r.StartDate.date(), first);
    EXPECT_EQ(r.EndDate.date(), QDate(2021, 3, 2));
}

TEST(StandardBankCsv, TypedLinesCarryAccountBalancesAndTransactions)
{
    TBnkImport import;
    const TBankStreamBase &r = test::LoadStatement(import,
                                                   "HEAD,TEXT,HEAD,0\n"
                                                   "ACC-NO, 000123456 ,ACC-NO,0\n"
                                                   "OPEN,x,OPEN,R-1500.00\n"
                                                   "TXN,20210301,DEBIT,-100.00,SHOP,123\n"
                                                   "TXN,NOTE,NOTE,0,,\n"
                                                   "CLOSE,x,CLOSE,-1600.00\n",
                                                   10);
    // The blanks around the account go but its leading zeros stay, unlike in the Capitec layout
    // below, where they are dropped.
    EXPECT_EQ(r.AccountNumber(), QStringLiteral("000123456"));
    EXPECT_EQ(r.OpeningBalance, -1500) << "the sign after the first character";
    EXPECT_EQ(r.ClosingBalance, -1600);
    // The NOTE line begins with TXN like a real transaction, but its second field is no date, so
    // that first field alone does not make a record.
    ASSERT_EQ(r.GetCount(), 1) << "a line without a date and amount is not a transaction";
    EXPECT_EQ(DateOf(r.GetRecord(0)), QDate(2021, 3, 1));
    // The two fields after the amount form the description, joined by one blank.
    EXPECT_EQ(r.GetRecord(0).Description.Text(), QStringLiteral("SHOP 123"));
    EXPECT_EQ(r.GetRecord(0).Amount, -100);
}

TEST(StandardBankCsv, DebitColumnIsThePositiveSide)
{
    TBnkImport import;
    const TBankStreamBase &r = test::LoadStatement(import,
                                                   ",Date,Description,Debit,Credit,Balance\n"
                                                   "1,15/03/2021,DEPOSIT,100,,1100\n"
                                                   "2,16/03/2021,FEE,,5,1095\n",
                                                   17);
    ASSERT_EQ(r.GetCount(), 2);
    // The balances show the direction: 100 in the debit column takes the account from 1000 to
    // 1100, and 5 in the credit column takes it down to 1095. Reading the captions in the usual
    // sense would turn both signs round.
    EXPECT_EQ(r.GetRecord(0).Amount, 100);
    EXPECT_EQ(r.GetRecord(1).Amount, -5);
    // Worked back from the first line, since no line states it: 1100 - 100 = 1000.
    EXPECT_EQ(r.OpeningBalance, 1000) << "the balance before the first line, not after it";
    EXPECT_EQ(r.ClosingBalance, 1095);
}

TEST(CapitecCsv, DebitWhenThereIsNoCreditAndOpeningFromTheFirstBalance)
{
    TBnkImport import;
    const TBankStreamBase &r = test::LoadStatement(
        import,
        "Account,Transaction Date,Journal Number,Type,Branch,Narrative,Debit,Credit,Reference,Balance\n"
        "0001234567,15/03/2021,1,x,470010,POS  SHOP,50.00,0,Ref  1,950.00\n",
        49);
    ASSERT_EQ(r.GetCount(), 1);
    EXPECT_EQ(r.AccountNumber(), QStringLiteral("1234567"));
    // A credit of 0 counts as no credit, so the debit of 50.00 is used and made negative.
    EXPECT_EQ(r.GetRecord(0).Amount, -50);
    // Narrative and reference are joined, and the double blanks inside each shrink to one.
    EXPECT_EQ(r.GetRecord(0).Description.Text(), QStringLiteral("POS SHOP Ref 1"));
    EXPECT_EQ(DateOf(r.GetRecord(0)), QDate(2021, 3, 15));
    // The first balance already includes its own line, so the amount is taken out again: 950 + 50
    // = 1000.
    EXPECT_EQ(r.OpeningBalance, 1000);
    EXPECT_EQ(r.ClosingBalance, 950);
}

TEST(NedbankCsv, EnquiryIsReadAndRecognisedByItsAccountLine)
{
    // Both loads share these lines and differ only in the two header lines, so the account line is
    // what decides recognition.
    const QByteArray body = "Statement Number,5\n"
                            "15 Mar 2021,SHOP,-20.00\n"
                            "16 Mar,DEPOSIT,120.00\n";
    TBnkImport withAccount;
    const TBankStreamBase &r =
        test::LoadStatement(withAccount, "Statement Enquiry\nAccount Number,1234567890\n" + body, 18);
    EXPECT_TRUE(r.IsRecognised());
    EXPECT_EQ(r.AccountNumber(), QStringLiteral("1234567890"));
    ASSERT_EQ(r.GetCount(), 2);
    EXPECT_EQ(r.GetRecord(0).Amount, -20);
    // The line before it is dated 2021, which shows that a year is not carried over from one line
    // to the next.
    EXPECT_EQ(DateOf(r.GetRecord(1)), QDate(2022, 3, 16)) << "a date without a year takes the readers' year";

    TBnkImport withoutAccount;
    const TBankStreamBase &bare = test::LoadStatement(withoutAccount, body, 18);
    // Recognition and reading are separate here: without the account line the statement is not
    // recognised, yet both transactions are still read.
    EXPECT_FALSE(bare.IsRecognised());
    EXPECT_EQ(bare.GetCount(), 2);
}

TEST(BidvestText, ColumnsAccountFromTheFileNameAndTheCardFallback)
{
    // The columns are separated by tabs. Both rows have the same masked card number, which serves
    // as the account when the file name offers none.
    const QByteArray text = "Txn date\tEffective\tDescription\tCard number\tAmount\tCharges\tBalance\n"
                            "2021-03-02\t2021-03-01\tFUEL\t5123********1234\t-300.00\t-2.50\t697.50\n"
                            "2021-03-03\t2021-03-03\tSHOP\t5123********1234\t-100.00\t0\t597.50\n";
    TBnkImport named;
    const TBankStreamBase &r =
        test::LoadStatement(named, text, 7, QStringLiteral("/tmp/Bidvest account 998877 from 2021-03-01.txt"));
    // The digits after the word "account" in the file name win over the card number in the rows.
    EXPECT_EQ(r.AccountNumber(), QStringLiteral("998877"));
    ASSERT_EQ(r.GetCount(), 2);
    const TBnkStrRecord first = r.GetRecord(0);
    // The first column, captioned "Txn date", fills EffectiveDate and the second, captioned
    // "Effective", fills TransDate. The first row has different days in them so that a swap would
    // show.
    EXPECT_EQ(first.EffectiveDate.date(), QDate(2021, 3, 2));
    EXPECT_EQ(first.TransDate.date(), QDate(2021, 3, 1));
    EXPECT_EQ(first.ExtraText.Text(), QStringLiteral("5123********1234"));
    // Charges keep the negative sign of the file, unlike the positive fees of layout 54.
    EXPECT_EQ(first.Charges, -2.5L);
    // Amount and charges are both taken back out of the first balance: 697.50 + 300.00 + 2.50 =
    // 1000.
    EXPECT_EQ(r.OpeningBalance, 1000) << "the balance before the first line and its charges";
    EXPECT_EQ(r.ClosingBalance, 597.5L);

    TBnkImport unnamed;
    // This name has no account in it, so the card number is used, with its asterisks.
    EXPECT_EQ(test::LoadStatement(unnamed, text, 7, QStringLiteral("card.txt")).AccountNumber(),
              QStringLiteral("5123********1234"));

    TBnkImport wrongHeader;
    // The data line has a date and an amount, but under a wrong header it must not become a
    // record.
    const TBankStreamBase &bad = test::LoadStatement(wrongHeader, "Date\tDescription\tAmount\n2021-03-02\tX\t1\n", 7);
    EXPECT_FALSE(bad.IsRecognised());
    EXPECT_EQ(bad.GetCount(), 0);
}

TEST(CsvReaders, HeaderOnlyFindsTheAccountAndMakesNoRecords)
{
    struct TCase {
        int Code;
        QByteArray Text;
        const char *Account;
    };
    // Layout 26 has a line for the account, while 50 and 35 give it only in the second field of
    // their data lines. Those lines must therefore be looked at even though no record may come of
    // them. For these two the leading zeros are dropped, as in 000987654 to 987654.
    const TCase cases[] = {
        {26, "Account:,62001234567\nDate, Amount, Balance, Description\n2021/03/01,-10.00,490.00,COFFEE\n",
         "62001234567"},
        {50,
         "Sequence Number;Account;Posting Date;Transaction Date;Statement Description;Long Description;x\n"
         "1;000987654;15/03/2021;15/03/2021;A;B;x;x;5;0;95\n",
         "987654"},
        {35,
         "x,000111,20210301,0,0,0,0,BALANCE B/FORWARD,\n"
         "x,000111,20210302,0,0,0,-5.00,FEE,MONTHLY\n",
         "111"},
    };
    for (const TCase &c : cases) {
        // QBuffer works on the array it points to and needs one it may change, so each case gets
        // its own copy that lives as long as the buffer.
        QByteArray bytes = c.Text;
        QBuffer buffer(&bytes);
        // A new importer for each case keeps one result out of the next. The flag has to be set
        // before Load, which does the reading.
        TBnkImport import;
        import.HeaderOnly = true;
        import.Load(QStringLiteral("statement.csv"), &buffer, c.Code);
        // The next checks go through this pointer, so the test has to stop here if there is no
        // reader.
        ASSERT_NE(import.Reader(), nullptr);
        EXPECT_EQ(import.Reader()->AccountNumber(), QLatin1String(c.Account)) << c.Code;
        EXPECT_EQ(import.Reader()->GetCount(), 0) << c.Code;
    }
}

// Detection compares header lines without the blanks around commas and the quotes next to them,
// and accepts further columns; a file it recognises must not come out of the reader empty.
TEST(CsvReaders, ReadWhatDetectionAccepts)
{
    struct TCase {
        const char *Name;
        QByteArray Text;
        int Code;
    };
    // Each text departs a little from the usual spelling of its layout and holds exactly one
    // transaction. One record is therefore the right count, and none would mean that the reader is
    // stricter than detection.
    const TCase cases[] = {
        {"history without blanks",
         "ACCOUNT TRANSACTION "
         "HISTORY\nBalance:,500.00\nDate,Amount,Balance,Description\n2021/03/01,-10.00,490.00,COFFEE\n",
         26},
        {"quoted captions", "\"Date\",\"Description\",\"Amount\",\"Balance\"\n\"20210301\",\"X\",\"-1.00\",\"99.00\"\n",
         34},
        {"sixth column",
         "SEP =,\nStatement Date      :,x\nBUSINESS CURRENT ACCOUNT,Account Number 12\n"
         "Date,Description,Service Fee,Amount,Balance,Extra\n01 Mar 2021,X,0,-1,99,\n",
         15},
        {"typed lines with blanks",
         "0000,x, BRANCH ,0\nx,123456789, ACC-NO ,0\nx,x, OPEN ,100.00\nx,20210301,TXN,-5.00,SHOP,1\n", 10},
        {"namibia caption without blank",
         "Statement Enquiry\nAccount Number :,123\nAccount Name :,X\nPayment date,Reference nr,Amount,Balance,A,B,C,D\n"
         "15 Mar 2021,R1,-5.00,95.00,SHOP,,,\n",
         45},
    };
    for (const TCase &c : cases) {
        QByteArray bytes = c.Text;
        QBuffer buffer(&bytes);
        // Detection must give the code before the reader is tried with it; a mismatch ends the
        // test, because the count would then prove nothing about a detected file.
        ASSERT_EQ(DetectFileFormat(QStringLiteral("statement.csv"), &buffer), c.Code) << c.Name;
        TBnkImport import;
        EXPECT_EQ(test::LoadStatement(import, c.Text, c.Code).GetCount(), 1) << c.Name;
    }
}

TEST(CsvReaders, ByteOrderMarkChangesNothing)
{
    // The description has a letter of two bytes in UTF-8 and a comma inside quotes, so a wrong
    // encoding or a wrong split would show in the result.
    const QByteArray text = "Date,Description,Amount,Balance\n20210301,\"CAF\xC3\x89, TOWN\",-12.30,987.70\n";
    TBnkImport plain, marked;
    const QString a = StatementToJson(34, test::LoadStatement(plain, text, 34));
    // The three bytes in front are the UTF-8 byte order mark. Left in place they would become part
    // of the first caption, Date.
    const QString b = StatementToJson(34, test::LoadStatement(marked, "\xEF\xBB\xBF" + text, 34));
    EXPECT_EQ(a, b);
    // Equal results could still be wrong in the same way, so the accented letter is checked by
    // itself.
    EXPECT_TRUE(a.contains(QStringLiteral("CAF\u00C9, TOWN"))) << a.toStdString();
}

// Every reader of text says which encoding it read the file in, for the preview and the command
// line to show; a workbook says none. The descriptions read right is what the golden files hold.
TEST(CsvReaders, EveryTextReaderNamesTheEncodingItRead)
{
    // A file that cannot be opened gives no bytes, which the loop below reports under the name of
    // the case.
    const auto bytesOf = [](const QString &relative) {
        QFile f(test::TestDataPath(QStringLiteral("import/") + relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The fixtures passed here are read as UTF-8 and then written again in another encoding, so
    // the same statement serves several cases without a file for each.
    const auto textOf = [&](const QString &relative) { return QString::fromUtf8(bytesOf(relative)); };
    struct TCase {
        const char *Name;
        // Only the name of File reaches the importer. The content comes from Bytes, which may be
        // another file or the same text in another encoding, as when the Windows-1252 bytes are
        // loaded under the name of the ASCII statement.
        QString File;
        int32_t Layout;
        QByteArray Bytes;
        const char *Encoding;
    };
    const QString absa = QStringLiteral("statements/absa-header-34.csv");
    const QString bidvest = QStringLiteral("statements/bidvest-card-7.txt");
    const QString investec = QStringLiteral("sheets/investec-debits-44.csv");
    const QString discovery = QStringLiteral("sheets/DiscoveryBank_1234567890_2023-59.csv");
    const QString zambia = QStringLiteral("sheets/TRANSACTIONS lusaka current-57.csv");
    const QString ofx = QStringLiteral("ofx/xml-211.ofx");
    // Plain ASCII is expected as UTF-8, because ASCII text is also valid UTF-8. The workbook row
    // expects an empty name.
    const TCase cases[] = {
        {"csv in ASCII", absa, 34, bytesOf(absa), "UTF-8"},
        {"csv in Windows-1252", absa, 34, bytesOf(QStringLiteral("statements/absa-windows1252-34.csv")),
         "Windows-1252"},
        {"csv in UTF-16BE", absa, 34, bytesOf(QStringLiteral("statements/absa-utf16be-34.csv")), "UTF-16BE"},
        {"csv as Unicode text", QStringLiteral("statements/fnb-history-unicode-text-26.txt"), 26,
         bytesOf(QStringLiteral("statements/fnb-history-unicode-text-26.txt")), "UTF-16LE"},
        {"TAB text as Unicode text", bidvest, 7, test::AsUnicodeText(textOf(bidvest)), "UTF-16LE"},
        {"row walk in UTF-16BE", investec, 44, test::AsUtf16(textOf(investec), true), "UTF-16BE"},
        {"row walk as Unicode text", investec, 44, test::AsUnicodeText(textOf(investec)), "UTF-16LE"},
        {"csv sheet as Unicode text", discovery, 59, test::AsUnicodeText(textOf(discovery)), "UTF-16LE"},
        {"csv sheet in UTF-16BE", zambia, 57, test::AsUtf16(textOf(zambia), true), "UTF-16BE"},
        {"ofx in ASCII", ofx, 1, bytesOf(ofx), "UTF-8"},
        {"ofx in UTF-16LE", ofx, 1, test::AsUtf16(textOf(ofx), false), "UTF-16LE"},
        {"workbook", QStringLiteral("sheets/fnb-list-33.xlsx"), 33, bytesOf(QStringLiteral("sheets/fnb-list-33.xlsx")),
         ""},
    };
    for (const TCase &c : cases) {
        ASSERT_FALSE(c.Bytes.isEmpty()) << c.Name;
        TBnkImport import;
        const TBankStreamBase &r =
            test::LoadStatement(import, c.Bytes, c.Layout, test::TestDataPath(QStringLiteral("import/") + c.File));
        // A reader could name the right encoding and still understand nothing, so at least one
        // record is required as well.
        EXPECT_GT(r.GetCount(), 0) << c.Name;
        EXPECT_EQ(r.Encoding, QLatin1String(c.Encoding)) << c.Name;
    }
}

// Every statement in the folder is read as its layout; <name>.json beside it holds what
// `tillora-cli parse` must print for it. The file and a stream of it give the same result.
class CsvStatementFile : public ::testing::TestWithParam<std::string> {};

TEST_P(CsvStatementFile, ReadsAsExpected)
{
    const QDir dir(test::TestDataPath(QStringLiteral("import/statements")));
    const QFileInfo file(dir.filePath(QString::fromStdString(GetParam())));
    // The name ends in the layout code; detection must find it. Bidvest's layout has no
    // signature to detect, so its files are read as the name says.
    const QString base = file.completeBaseName();
    // The code is whatever follows the last hyphen: absa-header-34 gives 34. Text there that is
    // not a number gives 0.
    const int32_t named = base.mid(base.lastIndexOf(QLatin1Char('-')) + 1).toInt();
    int32_t layout = DetectFileFormat(file.filePath());
    if (named == 7)
        layout = named;
    // For layout 7 both sides are the code from the name, so this check tests detection only for
    // the other layouts.
    ASSERT_EQ(layout, named) << "detected as " << layout;
    TBnkImport fromFile;
    fromFile.LoadFromFile(file.filePath(), layout);
    const QString actual = StatementToJson(layout, *fromFile.Reader());

    // The result from the file is the reference for the stream and for the same text saved in
    // other encodings, so it must be made first.
    test::ExpectSameFromStream(file.filePath(), layout, actual, test::TResaved::EncodingsAndUnicodeText);

    // The statement adds up: its balance moves by the amounts and the charges of its lines
    // (layout 54's fees are positive and taken off). Layouts 18 and 19 carry no balances.
    if (layout != 18 && layout != 19)
        test::ExpectAddsUp(*fromFile.Reader(), layout == 54 ? -1 : 1);

    // The expected file has the same base name, so absa-header-34.csv is compared with
    // absa-header-34.json.
    test::ExpectMatchesFile(actual, dir.filePath(base + QStringLiteral(".json")));
}

// The list of files makes the tests, so a new statement needs no new code. gtest accepts only
// letters, digits and underscores in these names, and the file names have hyphens, hence the
// conversion.
INSTANTIATE_TEST_SUITE_P(CsvReaders, CsvStatementFile,
                         ::testing::ValuesIn(test::FixtureFiles(QStringLiteral("import/statements"))),
                         [](const auto &info) { return test::FixtureTestName(info.param); });
