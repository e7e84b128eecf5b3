/*
 * Drives the statement reader base class, its record list and duplicate index, the choice of a
 * reader by layout code and the JSON writer. TListStream stands in for a real reader: its Add
 * creates a record in the list, fills it and registers it, which is when the duplicate ordinal is
 * worked out from the transaction id. Later tests go through TBnkImport, which picks a reader by
 * code, hands it the wanted account and loads a buffer. The last test fixes the JSON text for
 * values at the edges of their ranges.
 */
#include "import/bnkstream.h"

#include "core/errors.h"
#include "import/statementjson.h"
#include "import/strhelpers.h"

#include <QBuffer>
#include <QTextStream>

#include <gtest/gtest.h>

#include <limits>

using namespace tillora;

namespace {

// The records a reader hands out are only ever built through the list; a minimal reader lets
// the tests drive the base class the way every reader does.
class TListStream : public TBankStreamBase {
public:
    // Reads nothing and reports success, so the list holds just what a test adds.
    bool LoadFromFile(const QString &, QIODevice *) override { return true; }

    // The id must be set before RegisterRecord, which counts earlier records with the same id and
    // stores that count as DupOrdinal. The reference points at the stored record, so a test can
    // read the ordinal or fill in more fields afterwards.
    TBnkStrRecord &Add(const QString &transId, const QDate &date, const QString &description = QString())
    {
        TBnkStrRecord &rec = Records.NewRecord();
        rec.TransId = transId;
        rec.TransDate = QDateTime(date, QTime(0, 0), Qt::UTC);
        rec.Description = description;
        rec.DupOrdinal = 0;
        Records.RegisterRecord(rec);
        return rec;
    }
};

// Writes an index entry as id#occurrence, counted from 0, so "b#1" is the second "b" to arrive.
QStringList Keys(const std::vector<TOfcKey> &entries)
{
    QStringList out;
    for (const TOfcKey &e : entries)
        out << QStringLiteral("%1#%2").arg(e.Key.Text()).arg(e.Occurrence);
    return out;
}

} // namespace

TEST(BnkStrRecord, FreshRecordIsZeroWithNoDuplicateOrdinal)
{
    TBnkStrRecords list;
    const TBnkStrRecord &rec = list.NewRecord();
    // -1 marks a record that has not been registered; 0 already means the first arrival of its id.
    EXPECT_EQ(rec.DupOrdinal, -1);
    EXPECT_EQ(rec.Amount, 0.0L);
    EXPECT_EQ(rec.TransType, 0);
    EXPECT_TRUE(rec.TransId.Text().isEmpty());
    // A date that was never set is day zero, 30 December 1899, and not a null QDateTime. The same
    // day turns up in the JSON test as the EffectiveDate of a record that leaves it alone.
    EXPECT_EQ(rec.TransDate, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(list.Count(), 1);
}

TEST(BnkStrRecord, TextsAreCutAtTheirCapacity)
{
    // Assigning a text that is too long cuts it without an error and keeps its start: "GC" becomes
    // "G". SetAccountNumber differs, as it keeps the end of a long number.
    TBnkStrRecord rec;
    rec.AccountNo = QString(25, QLatin1Char('1'));
    rec.TransId = QString(60, QLatin1Char('A'));
    rec.Description = QString(100, QLatin1Char('d'));
    rec.AllocGcs = QStringLiteral("GC");
    rec.Reference = QString(30, QLatin1Char('r'));
    EXPECT_EQ(rec.AccountNo.Text().size(), 20);
    EXPECT_EQ(rec.TransId.Text().size(), 50);
    EXPECT_EQ(rec.Description.Text().size(), 80);
    EXPECT_EQ(rec.AllocGcs.Text(), QStringLiteral("G"));
    EXPECT_EQ(rec.Reference.Text().size(), 22);
}

TEST(BnkStrIndexes, RepeatedIdsCountTheirEarlierArrivals)
{
    TListStream stream;
    const QString fitA(32, QLatin1Char('A'));
    const QString fitB(32, QLatin1Char('B'));
    EXPECT_EQ(stream.Add(fitA, QDate(2021, 3, 15)).DupOrdinal, 0);
    EXPECT_EQ(stream.Add(fitB, QDate(2021, 3, 15)).DupOrdinal, 0);
    EXPECT_EQ(stream.Add(fitA, QDate(2021, 3, 15)).DupOrdinal, 1);
    // The date plays no part in the count: the third fitA falls on another day and still gets 2.
    EXPECT_EQ(stream.Add(fitA, QDate(2021, 3, 16)).DupOrdinal, 2);
    EXPECT_EQ(stream.Add(fitB, QDate(2021, 3, 16)).DupOrdinal, 1);
    // Repeats have entries of their own, so five arrivals of two ids count as 5.
    EXPECT_EQ(stream.Records.Indexes().Count(), 5);
}

TEST(BnkStrIndexes, EntriesRunDescendingWithEqualKeysInArrivalOrder)
{
    TBnkStrRecords list;
    // Registration order is b a c b B a b. Ids come out from high to low, while the three b
    // entries keep the order 0, 1, 2 in which they arrived.
    for (const char *id : {"b", "a", "c", "b", "B", "a", "b"}) {
        TBnkStrRecord &rec = list.NewRecord();
        rec.TransId = QString::fromLatin1(id);
        list.RegisterRecord(rec);
    }
    // Ordinal comparison: lower-case letters sort above capitals.
    EXPECT_EQ(Keys(list.Indexes().Entries()), (QStringList{"c#0", "b#0", "b#1", "b#2", "a#0", "a#1", "B#0"}));
}

TEST(BnkStrIndexes, ClearingTheListStartsTheCountsAgain)
{
    TListStream stream;
    stream.Add(QStringLiteral("X"), QDate(2021, 1, 1));
    // Clearing the list must empty the index with it; an entry left behind would give the next "X"
    // the ordinal 1 instead of 0.
    stream.Records.Clear();
    EXPECT_EQ(stream.GetCount(), 0);
    EXPECT_EQ(stream.Records.Indexes().Count(), 0);
    EXPECT_EQ(stream.Add(QStringLiteral("X"), QDate(2021, 1, 1)).DupOrdinal, 0);
}

TEST(BnkStrIndexes, OccurrencesOfManyRepeatsStayExact)
{
    TBnkStrRecords list;
    // Seven ids share 100000 lines, so each has over 14000 repeats, and a count that drifted or
    // was capped would show at the end.
    constexpr int kLines = 100000;
    int32_t last = -1;
    for (int i = 0; i < kLines; ++i) {
        TBnkStrRecord &rec = list.NewRecord();
        rec.TransId = QString::number(i % 7);
        list.RegisterRecord(rec);
        if (i % 7 == 3)
            last = rec.DupOrdinal;
    }
    // Id "3" comes last at i = 99998, which is 7 * 14285 + 3, so its ordinal is 14285. The formula
    // gives the same: 99996 / 7 in whole numbers.
    EXPECT_EQ(last, (kLines - 1 - 3) / 7);
    // The last line, i = 99999, has id "4" and also 14285 earlier arrivals, again the whole part
    // of i / 7.
    EXPECT_EQ(list.Item(kLines - 1).DupOrdinal, (kLines - 1) / 7);
}

TEST(BankStreamBase, SortByDateIsStableAndAscending)
{
    TListStream stream;
    // Two dates occur twice with other lines between them, so an unstable sort could swap "early
    // first" and "early second" or the two late lines. The expected order of ids is 4, 2, 5, 1, 3.
    stream.Add(QStringLiteral("1"), QDate(2021, 3, 16), QStringLiteral("late first"));
    stream.Add(QStringLiteral("2"), QDate(2021, 3, 15), QStringLiteral("early first"));
    stream.Add(QStringLiteral("3"), QDate(2021, 3, 16), QStringLiteral("late second"));
    stream.Add(QStringLiteral("4"), QDate(2021, 3, 14), QStringLiteral("earliest"));
    stream.Add(QStringLiteral("5"), QDate(2021, 3, 15), QStringLiteral("early second"));
    stream.SortByDate();
    QStringList order;
    for (int i = 0; i < stream.GetCount(); ++i)
        order << stream.Records.Item(i).Description.Text();
    EXPECT_EQ(order, (QStringList{"earliest", "early first", "early second", "late first", "late second"}));
}

// One account number as a statement gives it and as the reader keeps it; Name becomes the last
// part of the test's name, so it may hold just letters, digits and underscores.
struct TAccountRow {
    const char *Name;
    QString Given;
    QString Stored;
};
// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same namespace as the struct. Without it a failure would print the raw bytes of the row.
void PrintTo(const TAccountRow &row, std::ostream *os) { *os << row.Name; }

class AccountNumber : public ::testing::TestWithParam<TAccountRow> {};

TEST_P(AccountNumber, IsCleanedWhenSet)
{
    TListStream stream;
    stream.SetAccountNumber(GetParam().Given);
    EXPECT_EQ(stream.AccountNumber(), GetParam().Stored);
}

// The 25 digits lose their first five to leave 20. In the third row the commas go first, leaving
// 22 digits of which the last 20 stay; cutting before cleaning would spend part of the 20 places
// on commas.
INSTANTIATE_TEST_SUITE_P(
    BankStreamBase, AccountNumber,
    ::testing::Values(TAccountRow{"CommasAndBlanksGo", QStringLiteral("1234,5678 "), QStringLiteral("12345678")},
                      TAccountRow{"LongNumberKeepsItsLast20", QStringLiteral("1234567890123456789012345"),
                                  QStringLiteral("67890123456789012345")},
                      TAccountRow{"CommasGoBeforeTheLengthIsCut", QStringLiteral(" 12,345,678,901,234,567,890,12"),
                                  QStringLiteral("34567890123456789012")},
                      TAccountRow{"Empty", QString(), QString()}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(BankStreamBase, GetRecordHandsOutACopyWithTheAccountNumber)
{
    TListStream stream;
    stream.Add(QStringLiteral("id"), QDate(2021, 3, 15), QStringLiteral("Deposit"));
    // The number is set after the record was added and still appears in the copy, so it is filled
    // in when the record is handed out and not when it is stored.
    stream.SetAccountNumber(QStringLiteral(" 62,001,234"));
    const TBnkStrRecord rec = stream.GetRecord(0);
    EXPECT_EQ(rec.AccountNo.Text(), QStringLiteral("62001234"));
    EXPECT_EQ(rec.Description.Text(), QStringLiteral("Deposit"));
    // The stored record stays without it: the account is the reader's, not the line's.
    EXPECT_TRUE(stream.Records.Item(0).AccountNo.Text().isEmpty());
}

TEST(BankStreamBase, StartsUnknownAndUnrecognised)
{
    TListStream stream;
    // 60 is the code for an unknown layout, which the reader table below maps to no class.
    EXPECT_EQ(stream.LayoutCode, 60);
    EXPECT_EQ(stream.BankId, QStringLiteral("0"));
    EXPECT_FALSE(stream.IsRecognised());
    // The OFX marker alone is enough to make a reader count as recognised.
    stream.OfxMarkerSeen = true;
    EXPECT_TRUE(stream.IsRecognised());
    // The base class has no OFC header to write and refuses with an exception, so a caller must be
    // ready for TImportError.
    EXPECT_THROW(stream.WriteOfcHeader(), TImportError);
    // A date without a year takes 2022 in a reader that has seen nothing else.
    EXPECT_EQ(stream.ParseDate(QStringLiteral("Mar 15")).date(), QDate(2022, 3, 15));
    // Semicolons and TABs both become commas, so the code that splits a line has one separator to
    // deal with.
    EXPECT_EQ(stream.NormaliseLine(QStringLiteral("a;b\tc")), QStringLiteral("a,b,c"));
}

// A layout code with the class name expected for it; an empty ClassName means that no reader
// exists for the code.
struct TClassRow {
    const char *Name;
    int32_t Code;
    const char *ClassName;
};
void PrintTo(const TClassRow &row, std::ostream *os) { *os << row.Name; }

class ReaderClass : public ::testing::TestWithParam<TClassRow> {};

TEST_P(ReaderClass, FollowsTheLayoutTable)
{
    EXPECT_EQ(BankStreamClassName(GetParam().Code), QString::fromLatin1(GetParam().ClassName));
}

// Several codes share a class, such as 10 and 17 or 32, 48 and 59, and the gaps at 2, 9, 16 and 55
// must stay empty. 67 lies just past the last code and must give an empty name instead of reading
// beyond the table.
INSTANTIATE_TEST_SUITE_P(
    BnkImport, ReaderClass,
    ::testing::Values(TClassRow{"Ofc", 0, "TOfcStream"}, TClassRow{"Ofx", 1, "TOfcStream"},
                      TClassRow{"NoReader2", 2, ""}, TClassRow{"BidVest", 7, "TBidVestStream"},
                      TClassRow{"NoReader9", 9, ""}, TClassRow{"Standard10", 10, "TSdtZaCsvStream"},
                      TClassRow{"NoReader16", 16, ""}, TClassRow{"Standard17", 17, "TSdtZaCsvStream"},
                      TClassRow{"Nedbank23", 23, "TNedBankZACsvStream"}, TClassRow{"Fnb31", 31, "TFnbZaCsvStream"},
                      TClassRow{"FnbXlsx32", 32, "TFnbXlsxStream"}, TClassRow{"Absa40", 40, "TAbsaZaCsvStream"},
                      TClassRow{"Own41", 41, "TFnbZaCsvStream"}, TClassRow{"Investec44", 44, "TInvestecXlsStream"},
                      TClassRow{"Namibia45", 45, "TNedNamCsvStream"}, TClassRow{"FnbXlsx48", 48, "TFnbXlsxStream"},
                      TClassRow{"Capitec53", 53, "TQvCapitecCsvStream"}, TClassRow{"Fnb54", 54, "TFnbZaCsvStream"},
                      TClassRow{"NoReader55", 55, ""}, TClassRow{"Zambia57", 57, "TZambiaXlsStream"},
                      TClassRow{"Discovery59", 59, "TFnbXlsxStream"}, TClassRow{"Unknown60", 60, ""},
                      TClassRow{"Mt940", 61, "TSwiftMtStream"}, TClassRow{"Mt942", 62, "TSwiftMtStream"},
                      TClassRow{"Camt052", 63, "TCamtStream"}, TClassRow{"Camt053", 64, "TCamtStream"},
                      TClassRow{"Camt054", 65, "TCamtStream"}, TClassRow{"Qif", 66, "TQifStream"},
                      TClassRow{"OutOfRange", 67, ""}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(BnkImport, LayoutWithoutReaderLoadsNothing)
{
    TBnkImport import;
    // The path does not exist, yet the call returns true: with no reader for the layout the
    // missing file does not matter. True therefore does not promise a reader, and callers must
    // test Reader() for null.
    EXPECT_TRUE(import.LoadFromFile(QStringLiteral("/nonexistent/statement.csv"), 60));
    EXPECT_EQ(import.Reader(), nullptr);
}

TEST(BnkImport, EveryLayoutWithAReaderClassHasItsReader)
{
    // Runs over codes 0 to 61 and skips those without a class name, so a class that is named but
    // cannot be created is caught.
    for (int32_t code = 0; code <= 61; ++code) {
        if (BankStreamClassName(code).isEmpty())
            continue;
        // The buffer is empty, so a reader may refuse it with TImportError and still pass, as long
        // as the message does not say that the reader is absent from the build.
        QBuffer buffer;
        TBnkImport import;
        try {
            import.Load(QStringLiteral("statement.csv"), &buffer, code);
            EXPECT_NE(import.Reader(), nullptr) << code;
        } catch (const TImportError &e) {
            // An empty file is no OFX statement and no workbook; the reader itself said so.
            EXPECT_FALSE(e.Message().contains(QStringLiteral("not part of this build"))) << code;
        }
    }
}

// A wanted account reaches the reader; a file of one account read for another is refused, not
// read as that account's lines.
TEST(BnkImport, AWantedAccountIsHandedToTheReader)
{
    // One account and one line, so the reader can either accept the wanted account or refuse the
    // whole file.
    const QByteArray csv = "Tillora Statement\nDate format,\"yyyy-mm-dd\"\nBank Account Number,\"62512345678\"\n"
                           "Date,Description,Amount,Balance\n2021-03-01,CARD PURCHASE,-115.00,885.00\n";
    // Two statements in one file: account 111111 with one transaction and CHQ-222222 with two, so
    // the line count shows which of them was read.
    const QByteArray ofx = "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><STMTRS><BANKACCTFROM><ACCTID>111111</BANKACCTFROM>"
                           "<STMTTRN><DTPOSTED>20210301<TRNAMT>-5.00<FITID>A</STMTTRN></STMTRS><STMTRS><BANKACCTFROM>"
                           "<ACCTID>CHQ-222222</BANKACCTFROM><STMTTRN><DTPOSTED>20210301<TRNAMT>-6.00<FITID>B</STMTTRN>"
                           "<STMTTRN><DTPOSTED>20210302<TRNAMT>-7.00<FITID>C</STMTTRN></STMTRS></OFX>\n";
    // The wanted account must be set before Load, which uses it. The number and the count are
    // returned by value because the importer and its reader end with the lambda.
    const auto load = [](const QByteArray &text, int32_t code, const QString &wanted) {
        QByteArray bytes = text;
        QBuffer buffer(&bytes);
        TBnkImport import;
        import.WantedAccount = wanted;
        import.Load(QStringLiteral("statement.txt"), &buffer, code);
        return std::make_pair(import.Reader()->AccountNumber(), import.Reader()->GetCount());
    };
    // With no wanted account the first statement in the file is taken.
    EXPECT_EQ(load(ofx, 1, QString()), std::make_pair(QStringLiteral("111111"), 1));
    // "222222" finds the account written as CHQ-222222, and the reader then reports the number
    // without the prefix.
    EXPECT_EQ(load(ofx, 1, QStringLiteral("222222")), std::make_pair(QStringLiteral("222222"), 2));
    EXPECT_EQ(load(csv, 41, QStringLiteral("62512345678")), std::make_pair(QStringLiteral("62512345678"), 1));
    // The wanted number is cleaned like a stored one: the comma and the outer blanks go before the
    // two are compared.
    EXPECT_EQ(load(csv, 41, QStringLiteral(" 62,512345678 ")), std::make_pair(QStringLiteral("62512345678"), 1));
    EXPECT_THROW(load(csv, 41, QStringLiteral("99999")), TImportError);
    EXPECT_THROW(load(ofx, 1, QStringLiteral("99999")), TImportError);
}

// The JSON of `tillora-cli parse` and of the reader tests' expected files, for the values the
// fixtures rarely hold: every escaped character, a time of day, dates no statement has, the
// extreme integers and both zeros. Written whole and written in pieces, it is the same text.
TEST(StatementJson, EscapesTimesAndEdgeValues)
{
    TListStream reader;
    // Commas and outer blanks go but the inner blank stays, hence "62512 345" in the expected
    // text.
    reader.SetAccountNumber(QStringLiteral(" 62,512 345 "));
    // Negative zero must be written as 0, without its sign.
    reader.OpeningBalance = -0.0L;
    // Numbers take the shorter notation, so 100000 is written as 1e+05.
    reader.ClosingBalance = 100000.0L;
    reader.StartDate = QDateTime(QDate(2021, 3, 1), QTime(10, 30, 5), Qt::UTC);
    // A null date leaves just the "T" between date and time, which the expected text keeps as it
    // is.
    reader.EndDate = QDateTime();
    reader.Warnings << QStringLiteral("Line 3: \"x\" left out");
    TBnkStrRecord &a =
        reader.Add(QStringLiteral("ID\\1"), QDate(2021, 3, 1),
                   QStringLiteral("A \"Q\"\tB\nC\rD") + QChar(0x01) + QChar(0x1F) + QStringLiteral("\u00C9\u20AC"));
    a.Amount = -12.3L;
    a.Charges = 1e21L;
    // The sum has a binary rounding error far behind the point; the text must read 0.3 with no
    // tail of digits.
    a.Balance = 0.1L + 0.2L;
    a.TypeCode = std::numeric_limits<int32_t>::min();
    a.TransType = std::numeric_limits<int32_t>::max();
    // Year 10000 does not fit the four digits of an ISO date, so the field comes out empty.
    a.EffectiveDate = QDateTime(QDate(10000, 1, 2), QTime(0, 0), Qt::UTC);
    // Year 999 is padded to "0999".
    TBnkStrRecord &b = reader.Add(QStringLiteral("ID2"), QDate(999, 12, 31));
    // A record's date gets a time just when it is not midnight: this one ends in T23:59:59, while
    // the first record shows the bare day.
    b.TransDate = QDateTime(QDate(999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    b.DiscountAmount = 1e-7L;
    b.AllocGcs = QStringLiteral("G");

    const QString json = StatementToJson(7, reader);
    const QString expected = QString::fromUtf8(R"({
  "layout": 7,
  "account": "62512 345",
  "recognised": false,
  "openingBalance": 0,
  "closingBalance": 1e+05,
  "startDate": "2021-03-01T10:30:05",
  "endDate": "T",
  "warnings": ["Line 3: \"x\" left out"],
  "records": [
    {
      "AccountNo": "62512 345",
      "TransId": "ID\\1",
      "BankId": false,
      "DupOrdinal": 0,
      "Amount": -12.3,
      "Charges": 1e+21,
      "Balance": 0.3,
      "TransDate": "2021-03-01",
      "EffectiveDate": "",
      "Description": "A \"Q\"\tB\nC\rD\u0001\u001fÉ€",
      "ExtraText": "",
      "TypeCode": -2147483648,
      "TransType": 2147483647,
      "AllocAccount": "",
      "AllocGcs": "",
      "AllocTax": "",
      "Reference": "",
      "DiscountAmount": 0,
      "DiscountTax": "",
      "CostCode": ""
    },
    {
      "AccountNo": "62512 345",
      "TransId": "ID2",
      "BankId": false,
      "DupOrdinal": 0,
      "Amount": 0,
      "Charges": 0,
      "Balance": 0,
      "TransDate": "0999-12-31T23:59:59",
      "EffectiveDate": "1899-12-30",
      "Description": "",
      "ExtraText": "",
      "TypeCode": 0,
      "TransType": 0,
      "AllocAccount": "",
      "AllocGcs": "G",
      "AllocTax": "",
      "Reference": "",
      "DiscountAmount": 1e-07,
      "DiscountTax": "",
      "CostCode": ""
    }
  ]
}
)");
    // Compared as std::string so that a mismatch is printed as readable text.
    EXPECT_EQ(json.toStdString(), expected.toStdString());

    QString pieces;
    QTextStream stream(&pieces);
    WriteStatementJson(7, reader, stream);
    // Flushing makes sure that all the text has reached the string before it is compared.
    stream.flush();
    EXPECT_EQ(pieces, json);
}
