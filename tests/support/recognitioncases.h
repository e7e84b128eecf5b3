// Statements imported one after another into one set of books, as a bookkeeper downloads them:
// overlapping periods, a day cut in the middle, the same day listed in another order, the bank's
// own ids and the ids made from the lines. Each case names the lines the books must hold at the
// end: nothing lost, nothing twice. Shared by the personal-books and the Firebird-books tests.
#pragma once

#include "import/uimporter.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace tillora::test {

// One file to import: Text is written as UTF-8 under a name ending in Extension, and Layout
// becomes the importer's LayoutCode, so the three have to agree.
struct TRecognitionStatement {
    int32_t Layout = 0;
    QString Extension;
    QString Text;
};

// Name also ends up in test names and file names, so it may hold only letters, digits and
// underscores and must differ between cases.
struct TRecognitionCase {
    const char *Name;
    std::vector<TRecognitionStatement> Statements;
    QStringList Expected; // "yyyy-MM-dd|bank description|amount", sorted
};

inline const QString &RecognitionAccount()
{
    static const QString account = QStringLiteral("62512345678");
    return account;
}

// The bank's CSV "Advanced Transaction History": newest first, effective date first.
// Lines: "effective date,posting date,description,reference,amount".
inline TRecognitionStatement AdvancedHistory(const QStringList &lines)
{
    QString text = QStringLiteral("Advanced Transaction History\r\nSelected Account,Nickname,Account Type,Balance\r\n")
        + RecognitionAccount()
        + QStringLiteral(" ,Business,Cheque,0.00\r\n"
                         "Effective Date,Posting Date,Description,Reference,Service Fee,Amount,Balance\r\n");
    for (const QString &line : lines) {
        // value() gives an empty string for a field that isn't there. A comma inside a field would
        // push the later ones along, so descriptions can't hold one.
        const QStringList f = line.split(QLatin1Char(','));
        // The fee and the balance are fixed at 0.00: the shell line below becomes "28 Feb 2021,28
        // Feb 2021,POS PURCHASE,SHELL HILL ST,0.00,-100.00,0.00", with the amount moved from fifth
        // to sixth place.
        text += f.value(0) + u',' + f.value(1) + u',' + f.value(2) + u',' + f.value(3) + QStringLiteral(",0.00,")
            + f.value(4) + QStringLiteral(",0.00\r\n");
    }
    return {24, QStringLiteral("csv"), text};
}

// An OFX statement. Lines: "yyyymmdd,amount,fitid,memo" (an empty fitid leaves the element out).
inline TRecognitionStatement Ofx(const QStringList &lines)
{
    QString text =
        QStringLiteral("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n"
                       "<STMTRS>\r\n<CURDEF>ZAR\r\n<BANKACCTFROM>\r\n<BANKID>250655\r\n<ACCTID>")
        + RecognitionAccount() + QStringLiteral("\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n");
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(','));
        // OFX 1.x is SGML, where value elements need no closing tag; the line break ends each
        // value.
        text += QStringLiteral("<STMTTRN>\r\n<TRNTYPE>OTHER\r\n<DTPOSTED>") + f.value(0)
            + QStringLiteral("\r\n<TRNAMT>") + f.value(1) + QStringLiteral("\r\n");
        // Left out altogether and not written empty, so that the line has no bank id at all.
        if (!f.value(2).isEmpty())
            text += QStringLiteral("<FITID>") + f.value(2) + QStringLiteral("\r\n");
        text += QStringLiteral("<MEMO>") + f.value(3) + QStringLiteral("\r\n</STMTTRN>\r\n");
    }
    text += QStringLiteral("</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>0.00\r\n<DTASOF>20210331\r\n</LEDGERBAL>\r\n"
                           "</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n");
    return {0, QStringLiteral("ofx"), text};
}

// The program's own CSV statement, without transaction numbers. Lines: "yyyy-mm-dd,description,amount".
inline TRecognitionStatement OwnCsv(const QStringList &lines)
{
    QString text = QStringLiteral("Tillora Statement\nDate format,\"yyyy-mm-dd\"\nBank Account Number,\"")
        + RecognitionAccount() + QStringLiteral("\"\nDate,Description,Amount,Balance\n");
    for (const QString &line : lines)
        text += line + QStringLiteral(",0.00\n");
    return {41, QStringLiteral("csv"), text};
}

// What the books must hold follows one rule in each case: a line, meaning its date, description
// and amount, is stored as many times as it occurs in the statement that holds it most often. One
// fee followed by the same day with two gives two, not three. Bank ids alone don't settle it: A-1
// and A-2 coming back as B-8 and B-7 are still the same two lines, while a second equal fee with
// its own id in the same file is another line.
inline std::vector<TRecognitionCase> RecognitionCases()
{
    // The first case sets this line beside one of the same effective date, with a similar
    // description and an amount four cents away, and puts a line of 1 March between them in the
    // file.
    const QString shell = QStringLiteral("28 Feb 2021,28 Feb 2021,POS PURCHASE,SHELL HILL ST,-100.00");
    const QString telkom = QStringLiteral("01 Mar 2021,01 Mar 2021,DEBIT ORDER,TELKOM,-765.00");
    // The empty fourth field is the reference, so the expected description is just the text before
    // it.
    const QString fees = QStringLiteral("01 Mar 2021,01 Mar 2021,#SERVICE FEES,,-35.00");
    return {
        {"LinesOfOneDateApartInTheFile",
         {AdvancedHistory({shell}),
          AdvancedHistory({QStringLiteral("28 Feb 2021,02 Mar 2021,POS PURCHASE,SHELL,-100.04"), telkom, shell})},
         {QStringLiteral("2021-02-28|POS PURCHASE SHELL HILL ST|-100.00"),
          QStringLiteral("2021-02-28|POS PURCHASE SHELL|-100.04"),
          QStringLiteral("2021-03-01|DEBIT ORDER TELKOM|-765.00")}},
        {"ADayCutInTheMiddleThenTheWholeDay",
         {AdvancedHistory({telkom}), AdvancedHistory({fees, telkom})},
         {QStringLiteral("2021-03-01|#SERVICE FEES|-35.00"), QStringLiteral("2021-03-01|DEBIT ORDER TELKOM|-765.00")}},
        {"BankIdsInAnotherOrderWithOneMoreFee",
         {Ofx({QStringLiteral("20210301,-35.00,2021030101,SERVICE FEE"),
               QStringLiteral("20210301,-765.00,2021030102,DEBIT ORDER TELKOM")}),
          Ofx({QStringLiteral("20210301,-765.00,2021030102,DEBIT ORDER TELKOM"),
               QStringLiteral("20210301,-35.00,2021030101,SERVICE FEE"),
               QStringLiteral("20210301,-35.00,2021030103,SERVICE FEE")})},
         {QStringLiteral("2021-03-01|DEBIT ORDER TELKOM|-765.00"), QStringLiteral("2021-03-01|SERVICE FEE|-35.00"),
          QStringLiteral("2021-03-01|SERVICE FEE|-35.00")}},
        {"TwoIdenticalFeesOfOneDay",
         {OwnCsv({QStringLiteral("2021-03-02,MONTHLY FEE,-69.00"), QStringLiteral("2021-03-02,MONTHLY FEE,-69.00")})},
         {QStringLiteral("2021-03-02|MONTHLY FEE|-69.00"), QStringLiteral("2021-03-02|MONTHLY FEE|-69.00")}},
        {"OneFeeThenTheSameDayWithTwo",
         {OwnCsv({QStringLiteral("2021-03-02,MONTHLY FEE,-69.00")}),
          OwnCsv({QStringLiteral("2021-03-02,MONTHLY FEE,-69.00"), QStringLiteral("2021-03-02,MONTHLY FEE,-69.00")})},
         {QStringLiteral("2021-03-02|MONTHLY FEE|-69.00"), QStringLiteral("2021-03-02|MONTHLY FEE|-69.00")}},
        {"TheBankIssuesNewIdsForTheSameLines",
         {Ofx({QStringLiteral("20210305,-35.00,A-1,SERVICE FEE"), QStringLiteral("20210305,1500.00,A-2,DEPOSIT")}),
          Ofx({QStringLiteral("20210305,1500.00,B-7,DEPOSIT"), QStringLiteral("20210305,-35.00,B-8,SERVICE FEE")})},
         {QStringLiteral("2021-03-05|DEPOSIT|1500.00"), QStringLiteral("2021-03-05|SERVICE FEE|-35.00")}},
        {"TwoIdenticalLinesWithTheirOwnIdsStayTwo",
         {Ofx({QStringLiteral("20210305,-35.00,A-1,SERVICE FEE")}),
          Ofx({QStringLiteral("20210305,-35.00,A-1,SERVICE FEE"), QStringLiteral("20210305,-35.00,A-2,SERVICE FEE")})},
         {QStringLiteral("2021-03-05|SERVICE FEE|-35.00"), QStringLiteral("2021-03-05|SERVICE FEE|-35.00")}},
        {"LinesStoredWithMadeIdsThenTheBankIds",
         {OwnCsv({QStringLiteral("2021-03-05,SERVICE FEE,-35.00"), QStringLiteral("2021-03-05,DEPOSIT,1500.00")}),
          Ofx({QStringLiteral("20210305,1500.00,B-7,DEPOSIT"), QStringLiteral("20210305,-35.00,B-8,SERVICE FEE"),
               QStringLiteral("20210306,-12.00,B-9,SMS NOTIFICATION")})},
         {QStringLiteral("2021-03-05|DEPOSIT|1500.00"), QStringLiteral("2021-03-05|SERVICE FEE|-35.00"),
          QStringLiteral("2021-03-06|SMS NOTIFICATION|-12.00")}},
    };
}

// A case with every statement imported `Times` times in a row (1 or 2).
struct TRecognitionRun {
    TRecognitionCase Case;
    int Times = 1;
};

// GoogleTest finds this by argument type and uses it to show a failing parameter; without it the
// struct would print as raw bytes.
inline void PrintTo(const TRecognitionRun &run, std::ostream *os) { *os << run.Case.Name << " x" << run.Times; }

inline std::vector<TRecognitionRun> RecognitionRuns()
{
    std::vector<TRecognitionRun> runs;
    // The eight cases give 16 runs, the single and the repeated import of a case next to each
    // other.
    for (const TRecognitionCase &c : RecognitionCases())
        for (int times : {1, 2})
            runs.push_back({c, times});
    return runs;
}

// Gives each run a test name such as "TwoIdenticalFeesOfOneDay_Twice". GoogleTest wants these
// unique and without spaces, so the text from PrintTo wouldn't do.
inline std::string RecognitionRunName(const ::testing::TestParamInfo<TRecognitionRun> &info)
{
    return std::string(info.param.Case.Name) + (info.param.Times == 2 ? "_Twice" : "_Once");
}

inline QString RecognitionCentsText(TCents cents)
{
    // -10004 gives "-100.04" and -35 gives "-0.35": the sign is written apart because -35 / 100 is
    // 0 and would lose it, and the cents are padded to two digits.
    const TCents whole = (cents < 0 ? -cents : cents);
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(int(whole % 100), 2, 10, QLatin1Char('0'));
}

// The bank lines the books hold, as the cases name them.
inline QStringList RecognitionStoredLines(TfdmdbBase &connector)
{
    QStringList lines;
    TQueryPtr q = connector.OpenQuery(QStringLiteral("SELECT DTransDate, SMemo, FOriginAmt FROM ") + connector.DnlTable
                                      + QStringLiteral(" WHERE BSubTransact=0"));
    // The description is trimmed since a fixed-width column comes back padded with spaces, and the
    // amount goes through whole cents so that it compares as exact text.
    while (q->Next())
        lines << q->Value(0).toDate().toString(QStringLiteral("yyyy-MM-dd")) + u'|' + q->Value(1).toString().trimmed()
                + u'|' + RecognitionCentsText(AmountToCents(q->Value(2)));
    // Sorted by the whole text, the order Expected has to follow: "SHELL HILL ST" comes before
    // "SHELL|" since a space sorts before the bar.
    lines.sort();
    return lines;
}

// Day line numbers (and the references made from them) used twice on one date.
inline QStringList RecognitionRepeatedDayLines(TfdmdbBase &connector)
{
    QStringList repeated;
    TQueryPtr q =
        connector.OpenQuery(QStringLiteral("SELECT DTransDate, WDaylineID, COUNT(*) FROM ") + connector.DnlTable
                            + QStringLiteral(" WHERE BSubTransact=0 GROUP BY DTransDate, WDaylineID "
                                             "HAVING COUNT(*) > 1"));
    // One entry per number used more than once, such as "2021-03-01|2"; an empty list means the
    // numbers are unique within each date.
    while (q->Next())
        repeated << q->Value(0).toDate().toString(QStringLiteral("yyyy-MM-dd")) + u'|' + q->Value(1).toString();
    return repeated;
}

// Imports the statements of `c` in turn into the books, each `times` times in a row.
inline void ImportInTurn(TfdmdbBase &connector, const QString &folder, const TRecognitionCase &c, int times)
{
    int n = 0;
    for (const TRecognitionStatement &statement : c.Statements) {
        const QString path = QDir(folder).filePath(
            QStringLiteral("%1-%2.%3").arg(QLatin1String(c.Name)).arg(++n).arg(statement.Extension));
        QFile file(path);
        // A failed ASSERT returns from this function only, so the caller runs on and has to ask
        // HasFatalFailure() if it must stop.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(statement.Text.toUtf8());
        file.close();
        for (int i = 0; i < times; ++i) {
            // A new importer for each pass, so a repeated import inherits nothing from the object
            // that stored the lines.
            TTilloraImporter importer(connector);
            importer.FileName = path;
            importer.LayoutCode = statement.Layout;
            ASSERT_TRUE(importer.LoadFile()) << c.Name << " statement " << n;
            ASSERT_TRUE(importer.Save()) << c.Name << " statement " << n << ": " << importer.LastError.toStdString();
            // The repeat follows directly on the same file, so its lines are already in the books
            // and none may count as new.
            if (i > 0) {
                EXPECT_EQ(importer.NewLines, 0) << c.Name << " statement " << n << " imported again";
            }
        }
    }
}

} // namespace tillora::test
