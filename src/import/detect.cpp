/*
 * Finds out which statement layout a file has and returns its numeric code, or LayoutUnknown.
 * DetectFileFormat goes by the file extension first and then, for text files and workbooks, by
 * content. ContentScan cleans each line and passes it to RunChain and ClosingTest, which set flags
 * in one TScanState; when the scan ends, TScanState::Result ranks those flags and picks the code.
 * Workbooks go through ScanSheetRows, which follows the same idea with captions in cells. The two
 * account functions at the end take a code already found and load just the header of the file.
 */
#include "import/detect.h"

#include "core/errors.h"
#include "import/bnkstream.h"
#include "import/spreadsheet.h"
#include "import/stdstreams.h"
#include "import/strhelpers.h"
#include "import/textdecode.h"

#include <QFileInfo>

namespace tillora {

namespace {

// Banks' exports put their signatures in the first lines; only two layouts need the whole file.
constexpr int kScanLines = 13;

bool Starts(const QString &text, QLatin1StringView prefix) { return text.startsWith(prefix, Qt::CaseInsensitive); }

bool Contains(const QString &text, QLatin1StringView part) { return text.contains(part, Qt::CaseInsensitive); }

bool SameText(const QString &a, QLatin1StringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Trimmed, with runs of blanks made single.
QString SingleBlanks(const QString &text)
{
    // Only the space character is collapsed; a tab inside the text stays, while trimmed() takes
    // any white space off the ends.
    QString out;
    const QString trimmed = text.trimmed();
    out.reserve(trimmed.size());
    for (const QChar c : trimmed)
        if (c != QLatin1Char(' ') || !out.endsWith(QLatin1Char(' ')))
            out.append(c);
    return out;
}

QString StripQuotes(QString text, QChar quote)
{
    // Quotes need not be paired: all of them go from each end, so a field with two quotes before
    // and one after still comes out bare.
    while (text.startsWith(quote))
        text.remove(0, 1);
    while (text.endsWith(quote))
        text.chop(1);
    return text;
}

// "Date format,dd-mm-yyyy": the own CSV statement names the order of its dates.
bool IsDateFormatLine(const QString &text)
{
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0 || !SameText(text.left(comma).trimmed(), QLatin1StringView("Date format")))
        return false;
    // Only the field after the first comma counts. Without quotes, hyphens and slashes
    // "dd-mm-yyyy" becomes "ddmmyyyy" and is accepted; "mm-dd-yyyy" becomes "mmddyyyy" and is not.
    QString format = text.mid(comma + 1).section(QLatin1Char(','), 0, 0).trimmed();
    format.remove(QLatin1Char('"')).remove(QLatin1Char('-')).remove(QLatin1Char('/'));
    format = format.toLower();
    return format == QLatin1String("yyyymmdd") || format == QLatin1String("ddmmyyyy");
}

bool IsTypedLine(const QString &text)
{
    // Seven commas make eight fields. section() counts from 0, so index 6 below is the seventh
    // field, and it must match a type exactly, in capitals and without quotes.
    if (text.count(QLatin1Char(',')) != 7)
        return false;
    static const QStringList types = {QStringLiteral("TRF"), QStringLiteral("CHG"), QStringLiteral("CMI"),
                                      QStringLiteral("CHK"), QStringLiteral("STO"), QStringLiteral("103"),
                                      QStringLiteral("DDT")};
    return types.contains(text.section(QLatin1Char(','), 6, 6));
}

// A first comma at index 10 means a first field of ten characters, the length of "15/03/2021"; the
// characters themselves are not checked.
bool IsDatedTypedLine(const QString &text) { return IsTypedLine(text) && text.indexOf(QLatin1Char(',')) == 10; }

bool IsDiscoveryHeader(const QString &text)
{
    // With quotes dropped and commas turned into bars, the comma and the bar form of the header
    // compare equal to one text. The whole line must match, not just its start.
    QString header = text;
    header.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
    header.replace(QLatin1Char(','), QLatin1Char('|'));
    return SameText(header, QLatin1StringView("Value Date Time|Type|Description|Beneficiary or CardHolder|Amount"));
}

// What the scan has seen so far. A stage is only set on a line after the line that set the
// stage before it, so a bank's header block is recognised in its own order.
struct TScanState {
    // A fallback that Result ranks last, so it decides only when no other layout has matched.
    bool AbsaZero = false;
    // A MarkNN flag is a finished match for code NN, while the flags without Mark are mostly
    // stages on the way to one. Codes 15, 29 and 30 have no Mark, and Result puts them together
    // from their stages. Flags are set but not cleared during a scan.
    bool Mark10 = false, Mark11 = false, Mark13 = false, Mark14 = false, Mark17 = false, Mark18 = false;
    bool Mark19 = false, Mark20 = false, Mark24 = false, Mark25 = false, Mark26 = false, Mark27 = false;
    bool Mark28 = false, Mark34 = false, Mark35 = false, Mark36 = false, Mark37 = false, Mark42 = false;
    bool Mark43 = false, Mark44 = false, Mark45 = false, Mark49 = false, Mark50 = false, Mark54 = false;
    bool Mark57 = false, Mark59 = false;
    bool OwnMark41 = false, AbsaOwnMark41 = false;
    bool Investec1 = false, InvestecP2 = false;
    bool FnbA1 = false, FnbA2 = false, FnbB1 = false, FnbB2 = false, FnbC1 = false, FnbC2 = false;
    bool FnbD1 = false, FnbD2 = false, FnbE1 = false, FnbE2 = false, FnbF1 = false, FnbF2 = false, FnbF3 = false;
    bool FnbG1 = false, FnbG2 = false, FnbG3 = false;
    bool Own1 = false, Own2 = false, AbsaOwn1 = false, AbsaOwn2 = false;
    bool E1 = false, E1b = false, E2 = false, E2b = false, E3 = false, E3b = false;
    bool Namibia1 = false, Namibia2 = false;
    bool Std1A = false, Std1B = false; // the "0000 BRANCH" header, stages 1 and 2
    bool StdA1 = false, StdB1 = false, StdB2 = false, StdD1 = false, StdD2 = false, StdP1 = false, StdP2 = false;
    bool StdS1 = false, StdS2 = false, StdS3 = false, StdS4 = false;
    bool AbsaC1 = false, AbsaC2 = false, CapitecJ1 = false;
    bool Zambia1 = false, Zambia2 = false, Discovery1 = false;

    int32_t Result() const
    {
        // Most matches do not end the scan, so several flags can be set and the first entry here
        // wins. An enquiry with account number, account description and statement number lines
        // sets both Mark19 and Mark18; 18 stands higher, so 19 is the answer only when nothing
        // more specific follows. Moving an entry changes the code such files get.
        const std::pair<bool, int32_t> order[] = {{Mark24, 24},
                                                  {Mark25, 25},
                                                  {Mark26, 26},
                                                  {Mark27, 27},
                                                  {FnbG1 && FnbG2 && FnbG3, 29},
                                                  {FnbE1 && FnbF2 && FnbF3, 30},
                                                  {OwnMark41, 41},
                                                  {Mark34, 34},
                                                  {AbsaOwnMark41, 41},
                                                  {Mark18, 18},
                                                  {Mark17, 17},
                                                  {Mark20, 20},
                                                  {Mark10, 10},
                                                  {Mark14, 14},
                                                  {StdS1 && StdS2 && StdS3 && StdS4, 15},
                                                  {Mark43, 43},
                                                  {Mark42, 42},
                                                  {Mark44, 44},
                                                  {Mark45, 45},
                                                  {Mark36, 36},
                                                  {Mark37, 37},
                                                  {Mark50, 50},
                                                  {Mark35, 35},
                                                  {Mark49, 49},
                                                  {Mark13, 13},
                                                  {Mark11, 11},
                                                  {Mark28, 28},
                                                  {Mark54, 54},
                                                  {Mark19, 19},
                                                  {Mark57, 57},
                                                  {Mark59, 59},
                                                  {AbsaZero, 39}};
        for (const auto &[set, code] : order)
            if (set)
                return code;
        return LayoutUnknown;
    }
};

// The fields of a cleaned line, numbered from 1 as the banks' layouts are described.
struct TFields {
    QStringList List;
    // A number outside the line gives empty text, so the tests can ask for field 20 of a short
    // line without checking Count() first.
    QString operator()(int n) const { return n >= 1 && n <= List.size() ? List.at(n - 1) : QString(); }
    int Count() const { return static_cast<int>(List.size()); }
};

// Stop ends the scan of the whole file, not just the tests of the current line.
enum class TChainEnd { Next, Stop };

// The chain of signature tests; the first test that matches acts and ends the chain.
TChainEnd RunChain(TScanState &s, const QString &line, const TFields &f, const QString &third, const QString &unquoted,
                   const QString &squeezed, bool first, int lineNo, const QString &fileName, bool &wholeFile)
{
    using L = QLatin1StringView;
    // `third` is empty on a line of fewer than four fields, so these tests also demand a fourth
    // field. Unlike Starts and Contains they are case-sensitive.
    const auto thirdIs = [&](const char *a) { return third == QLatin1String(a); };
    const auto accNo = [](const QString &v) { return v == QLatin1String("ACC-NO") || v == QLatin1String("ACC NO"); };

    if (first && f.Count() == 7
        && Starts(
            unquoted,
            L("Transaction Date,Effective Date,Transaction Description and Reference,Fee,Debit,Credit,Balance"))) {
        s.Mark54 = true;
    } else if (first && Contains(line, L("Account Name:"))) {
        // No blank before the colon here; the enquiry layouts further down are tested with
        // "Account Name :", with a blank.
        s.Investec1 = true;
    } else if (first && Starts(line, L("Date,Description,Amount,Balance")) && !s.Own2 && !s.Own1 && !s.AbsaOwn2) {
        // This header means code 34 only as the first non-blank line. Below the title and date
        // format lines of the own statement the same header leads to code 41.
        s.Mark34 = true;
    } else if (Starts(line, L("Advanced Transaction History"))) {
        s.FnbA1 = true;
    } else if (Starts(line, L("ACCOUNT TRANSACTION HISTORY"))) {
        // Two layouts share this title, so both are started. A "Balance:," line carries on towards
        // code 26, a "FOR ACCOUNT NUMBER" line towards code 27.
        s.FnbB1 = s.FnbC1 = true;
    } else if (s.FnbA1 && Starts(line, L("Selected Account"))) {
        s.FnbA2 = true;
    } else if (s.FnbA2 && Starts(line, L("Effective Date"))) {
        s.Mark24 = true;
    } else if (Starts(line, L("Recreated Statement"))) {
        s.FnbD1 = true;
    } else if (s.FnbD1 && Starts(line, L("Account Nickname"))) {
        s.FnbD2 = true;
    } else if (s.FnbB1 && Starts(line, L("Balance:,"))) {
        s.FnbB2 = true;
    } else if (s.FnbC1 && Starts(line, L("FOR ACCOUNT NUMBER"))) {
        s.FnbC2 = true;
    } else if (s.FnbD2 && Starts(line, L("Closing Balance"))) {
        s.Mark25 = true;
    } else if (s.FnbB2 && Starts(line, L("Date,Amount,Balance,"))) {
        s.Mark26 = true;
    } else if (s.FnbC2
               && (Starts(line, L("Effective Date,SERVICE FEE,")) || Starts(line, L("Date,SERVICE FEE,Amount")))) {
        s.Mark27 = true;
    } else if (Starts(unquoted, L("Tillora Statement"))) {
        s.Own1 = true;
    } else if (s.Own1 && IsDateFormatLine(unquoted)) {
        s.Own2 = true;
    } else if (s.Own2
               && (Starts(line, L("Bank Account Number")) || Starts(line, L("Date,Description,Amount,Balance"))
                   || Starts(squeezed, L("Date,Description,Amount,Balance,Alloc Type,Alloc Account,Alloc Tax")))) {
        // The title and date format lines have already been seen, so any one of these three lines
        // settles the layout and the scan can end.
        s.OwnMark41 = true;
        return TChainEnd::Stop;
    } else if (first && Starts(line, L("Statement Enquiry"))) {
        // Codes 18, 19, 20 and 45 all open with this line. Every candidate is started here, and
        // the lines that follow sort them out.
        s.E1 = s.E2 = s.E3 = s.Namibia1 = true;
    } else if (Starts(line, L("3,,Statement")) && !s.FnbE1) {
        s.FnbE1 = s.FnbF1 = true;
    } else if (Starts(line, L("Account Number :"))) {
        if (s.Namibia1)
            s.Namibia2 = true;
        if (s.E2)
            s.E2b = true;
    } else if (s.Namibia2 && Starts(line, L("Account Name :"))) {
        // Needs the account number line before it; without Namibia2 an account name line does not
        // count towards code 45.
        s.Mark45 = true;
    } else if (Starts(line, L("Account Description :"))) {
        if (s.E3)
            s.E3b = true;
        // E2b comes from the account number line, so code 19 needs the number before the
        // description. The three checks are separate ifs because one description line can advance
        // several candidates at once.
        if (s.E2b)
            s.Mark19 = true;
        if (s.E1)
            s.E1b = true;
    } else if (s.E3b && Contains(line, L("BROUGHT FORWARD"))) {
        s.Mark20 = true;
    } else if (s.E1b && Starts(line, L("Statement Number"))) {
        s.Mark18 = true;
    } else if (thirdIs("BRANCH") && f(1) == QLatin1String("0000")) {
        // Must be tested before the general BRANCH tests below: a line with "0000" in field 1
        // would satisfy the last of them and start code 14 instead of code 10.
        s.Std1A = true;
    } else if (s.Std1A && accNo(third)) {
        s.Std1B = true;
    } else if (s.Std1B && thirdIs("OPEN")) {
        s.Mark10 = true;
    } else if (s.Investec1 && Starts(line, L("Posted Date,Transaction Date,Description"))) {
        s.InvestecP2 = true;
    } else if (s.InvestecP2 && line.contains(QLatin1Char('/'))) {
        // The column header alone does not settle code 42. A later line with a slash, as in a date
        // such as 15/03/2021, has to follow it.
        s.Mark42 = true;
    } else if (s.Investec1
               && (Starts(SqueezeSeparators(line, QLatin1Char('\t')),
                          L("Transaction Date\tPosting Date\tDescription\tDebits\tCredits\tBalance"))
                   || Starts(squeezed, L("Transaction Date,Posting Date,Description,Debits,Credits,Balance")))) {
        s.Mark43 = true;
        return TChainEnd::Stop;
    } else if (s.Investec1 && Starts(squeezed, L("Date,Description,Debits,Credits,Balance"))) {
        s.Mark44 = true;
    } else if (s.AbsaC1 && f(3).size() == 8
               && (f(5) == QLatin1String("CD") || f(5) == QLatin1String("CT") || f(5) == QLatin1String("DT"))
               && (f(6) == QLatin1String("D") || f(6) == QLatin1String("C")) && !s.AbsaC2) {
        // AbsaC1 is set by a test further down the chain. That works because the flags last from
        // line to line: a stage needs an earlier line, not an earlier place in the chain.
        s.AbsaC2 = true;
    } else if (s.AbsaC2 && f(12).size() == 8) {
        s.Mark37 = true;
    } else if (f.Count() > 9 && Starts(squeezed, L("Account,Transaction Date,Journal Number,Transaction Type,Branch,"))
               && f(9) == QLatin1String("Narrative")) {
        s.CapitecJ1 = true;
    } else if (s.CapitecJ1 && f(2).contains(QLatin1Char('/')) && f(2).size() == 10) {
        // The journal header is confirmed by a row whose second field has ten characters and a
        // slash, such as "2021/03/15".
        s.Mark49 = true;
    } else if (!s.StdP1 && f(1) == QLatin1String("Provisional Statement")) {
        s.StdP1 = true;
    } else if (s.StdP1 && f(1) == QLatin1String("Transaction Date Range")) {
        s.StdP2 = true;
    } else if (s.StdP2 && Starts(line, L(",Sl No,Date,Description"))) {
        s.Mark13 = true;
    } else if (!s.StdA1 && SingleBlanks(f(1)) == QLatin1String("ALL")
               && SingleBlanks(f(3)) == QLatin1String("BRANCH")) {
        // Stands before the plain BRANCH test, which would otherwise take this line and lead to
        // code 14 instead of code 11.
        s.StdA1 = true;
    } else if (s.StdA1 && f(2).size() == 9 && accNo(f(3))) {
        s.Mark11 = true;
    } else if (thirdIs("BRANCH")) {
        s.StdB1 = true;
    } else if (s.StdB1 && f(3) == QLatin1String("ACC-NO") && f(1).trimmed().isEmpty()) {
        // Compares the raw field 3, so a quoted "ACC-NO" does not match here, while the BRANCH
        // line before it was accepted with quotes.
        s.StdB2 = true;
    } else if (s.StdB2 && f(3) == QLatin1String("OPEN") && f(5) == QLatin1String("OPEN BALANCE")) {
        s.Mark14 = true;
    } else if (s.FnbE1 && Starts(line, L("3,Statement Number,From Date,To Date,Opening Balance,Closing Balance,VAT"))) {
        // Codes 28 and 30 share this line too, so both go one stage further. They part at the
        // "5,Number" header: numbered description columns give 28, a single Description column
        // gives 30.
        s.FnbE2 = s.FnbF2 = true;
        // The "5,Number" header can stand below the first kScanLines lines, so the limit is lifted
        // from here on.
        wholeFile = true;
    } else if (s.FnbE2
               && (Starts(line, L("5,Number,Date,Description1,Description2,Reference,Amount,Balance,"))
                   || Starts(line, L("5,Number,Date,Description1,Description2,Description3,Amount,Balance,")))) {
        s.Mark28 = true;
        return TChainEnd::Stop;
    } else if (s.FnbF2 && Starts(line, L("5,Number,Date,Description,Reference,Amount,Balance,"))) {
        s.FnbF3 = true;
        return TChainEnd::Stop;
    } else if (first && SameText(line, L(",Date,Description,Debit,Credit,Balance"))) {
        s.StdD1 = true;
    } else if (s.StdD1 && lineNo == 1 && f(1) == QLatin1String("1")) {
        // lineNo counts from 0 and includes blank lines. The header must therefore be the very
        // first line of the file, with the rows numbered 1 and 2 directly below it; a blank line
        // between them rules out code 17.
        s.StdD2 = true;
    } else if (s.StdD2 && lineNo == 2 && f(1) == QLatin1String("2")) {
        s.Mark17 = true;
        return TChainEnd::Stop;
    } else if (Starts(line, L("ABSA Statement"))) {
        s.AbsaOwn1 = true;
    } else if (Starts(line, L("Bank Account Number")) && s.AbsaOwn1) {
        s.AbsaOwn2 = true;
    } else if (Starts(squeezed, L("Date,Description,Amount,Balance")) && s.AbsaOwn2) {
        s.AbsaOwnMark41 = true;
        return TChainEnd::Stop;
    } else if (Starts(squeezed,
                      L("Sequence Number,Account,Posting Date,Transaction Date,Statement Description,Long Description"))
               || Starts(
                   SqueezeSeparators(line, QLatin1Char(';')),
                   L("Sequence Number;Account;Posting Date;Transaction Date;Statement Description;Long Description"))) {
        s.Mark50 = true;
        return TChainEnd::Stop;
    } else if (!s.FnbG1 && Starts(line, L("Interim Statement Date"))) {
        s.FnbG1 = true;
    } else if (s.FnbG1 && Starts(line, L("Account Nickname"))) {
        // Once a "Recreated Statement" line has been seen, the test near the top takes the
        // nickname line first and this stage is not reached.
        s.FnbG2 = true;
    } else if (s.FnbG2
               && Starts(NormaliseLine(line), L("Effective Date,Description,Reference,Service Fee,Amount,Balance"))) {
        // Sets no Mark: Result gives code 29 when all three FnbG stages are set.
        s.FnbG3 = true;
    } else if (first && SameText(f(9), L("BALANCE B/FORWARD")) && f(3).size() == 8
               && f(20).trimmed() == QLatin1String(".")) {
        // Stands before the test for AbsaC1, since a first line of twenty or more fields can
        // satisfy both. The full stop in field 20 makes it code 35.
        s.Mark35 = true;
        return TChainEnd::Stop;
    } else if (f.Count() > 16 && !s.AbsaC1 && f(9) == QLatin1String("BALANCE B/FORWARD")) {
        s.AbsaC1 = true;
    } else if (!s.Zambia1 && Contains(QFileInfo(fileName).fileName(), L("TRANSACTIONS ")) && IsTypedLine(line)) {
        // Code 57 takes three typed lines: this one, whose first field may have any length, and
        // two more with a ten-character first field. Without "TRANSACTIONS " in the file name none
        // of the stages start.
        s.Zambia1 = true;
    } else if (s.Zambia1 && !s.Zambia2 && IsDatedTypedLine(line)) {
        s.Zambia2 = true;
    } else if (s.Zambia2 && IsDatedTypedLine(line)) {
        s.Mark57 = true;
    } else if (first && IsDiscoveryHeader(line)) {
        s.Discovery1 = true;
    } else if (s.Discovery1 && Contains(fileName, L("DiscoveryBank_"))) {
        // Reached on a line after the header, so a file holding nothing but the header is not
        // recognised.
        s.Mark59 = true;
    } else if (first && Starts(line, L("SEP =,"))) {
        s.StdS1 = true;
        // The account line and the column captions that ClosingTest waits for may come well below
        // the first lines.
        wholeFile = true;
    } else if (s.StdS1 && Starts(line, L("Statement Date      :"))) {
        s.StdS2 = true;
    }
    return TChainEnd::Next;
}

// Tried on every line, also after a chain test has matched.
TChainEnd ClosingTest(TScanState &s, const TFields &f)
{
    if (s.StdS2 && f.Count() >= 2 && SameText(f(1).trimmed(), QLatin1StringView("BUSINESS CURRENT ACCOUNT"))
        && f(2).trimmed().startsWith(QLatin1String("Account Number"), Qt::CaseInsensitive)) {
        s.StdS3 = true;
    } else if (s.StdS3 && f.Count() > 2) {
        // All five captions must stand in this order. A line that differs leaves StdS3 set, so the
        // following lines are still tried until one fits or the file ends.
        static const char *const heads[] = {"Date", "Description", "Service Fee", "Amount", "Balance"};
        for (int i = 0; i < 5; ++i)
            if (!SameText(f(i + 1).trimmed(), QLatin1StringView(heads[i])))
                return TChainEnd::Next;
        s.StdS4 = true;
        return TChainEnd::Stop;
    }
    return TChainEnd::Next;
}

} // namespace

int32_t ContentScan(const QStringList &lines, const QString &fileName)
{
    TScanState s;
    bool first = true;
    bool wholeFile = false;
    // wholeFile is looked at again for every line, so a test that sets it even on the last line
    // within the limit keeps the scan going. Blank lines count towards the limit.
    for (int lineNo = 0; lineNo < lines.size() && (wholeFile || lineNo < kScanLines); ++lineNo) {
        const QString line = CleanCsvLine(lines.at(lineNo));
        // Skips the end of the loop as well, so `first` stays true until a line with text has been
        // handled.
        if (line.isEmpty())
            continue;
        // A plain split: a comma inside quotes also divides a field, so the field numbers in the
        // tests are those of the raw commas.
        TFields f{line.split(QLatin1Char(','))};
        const QString third =
            f.Count() >= 4 ? StripQuotes(StripQuotes(f(3), QLatin1Char('"')), QLatin1Char('\'')).trimmed() : QString();
        const QString unquoted = QString(line).remove(QLatin1Char('"'));
        const QString squeezed = SqueezeSeparators(line, QLatin1Char(','));

        // This test and the next stand outside the chain, so they are made even when a chain test
        // matches the same line. This one wants exactly eight fields, with "0" in fields 4 and 7.
        if (f.Count() == 8 && f(5) == QLatin1String("BALANCE B/FORWARD") && f(3).size() == 6
            && f(4) == QLatin1String("0") && f(7) == QLatin1String("0"))
            s.AbsaZero = true;
        if (f.Count() > 16 && f(2).size() == 16 && f(4) == QLatin1String("000000000")
            && f(9) == QLatin1String("BALANCE B/FORWARD"))
            s.Mark36 = true;

        if (RunChain(s, line, f, third, unquoted, squeezed, first, lineNo, fileName, wholeFile) == TChainEnd::Stop)
            break;
        if (ClosingTest(s, f) == TChainEnd::Stop)
            break;
        first = false;
    }
    return s.Result();
}

// Rows count from 0 and columns from 1, and `lastRow` is itself scanned. Each group of flags is a
// ladder for one code: acc for 56, e for 46, n for 47, t for 58 and list for 32.
int32_t ScanSheetRows(const QString &sheetName, int lastRow,
                      const std::function<QString(int row, int column)> &cellText)
{
    using L = QLatin1StringView;
    bool acc1 = false, acc2 = false, acc3 = false;
    bool e1 = false, e2 = false, e3 = false, n1 = false, n2 = false, n3 = false;
    bool t1 = false, t2 = false, t3 = false;
    bool list1 = false, list2 = false, list3 = false;
    int filledRows = 0;
    const bool transactionsSheet = SameText(sheetName, L("Transactions"));

    for (int row = 0; row <= lastRow; ++row) {
        const auto cell = [&](int column) { return cellText(row, column); };
        const QString a = cell(1).trimmed();
        // The caption may stand in column 3 or column 4. With the other cell empty, the joined
        // text is the caption alone.
        const QString c3c4 = cell(3).trimmed() + cell(4);

        if (SameText(c3c4, L("Account number"))
            && (SameText(cell(8), L("Authorised date")) || SameText(cell(8), L("Action date"))))
            acc1 = true;
        if (acc1 && SameText(c3c4, L("Surety retention"))
            && (SameText(cell(8), L("Service type")) || SameText(cell(8), L("Authorised By"))))
            acc2 = true;
        if (acc2 && SameText(cell(2), L("Account reference")))
            acc3 = true;

        if (SameText(a, L("Statement Enquiry :")))
            e1 = n1 = true;
        // Codes 46 and 47 start with the same caption. An account number before the description
        // makes 47 possible, but a statement number line turns the sheet into 46, which is why n3
        // is taken back there.
        if (e1 && SameText(a, L("Account Description :"))) {
            e2 = true;
            if (n2)
                n3 = true;
        }
        if (n1 && SameText(a, L("Account Number :")))
            n2 = true;
        if (e2 && SameText(a, L("Statement Number :"))) {
            e3 = true;
            n3 = false;
        }

        // Tested before t1 is set below, so the row that holds the captions cannot complete the
        // ladder itself; one more row must follow.
        if (t1 && transactionsSheet)
            t2 = t3 = true;
        if (SameText(a, L("Value Date Time")) && SameText(cell(2), L("Type"))
            && SameText(cell(4), L("Beneficiary or Cardholder")))
            t1 = true;

        if (Starts(a, L("transaction list")))
            list1 = true;
        if (list1 && Starts(a, L("generated:")))
            list2 = true;
        if (list2 && cell(3) == QLatin1String("Effective Date") && cell(12) == QLatin1String("CR")
            && Starts(a, L("account")))
            list3 = true;

        // One row of captions is enough for code 33, unless a "transaction list" title came before
        // it.
        if (!list1 && SameText(a, L("Date")) && SameText(cell(2), L("Transaction")) && SameText(cell(4), L("Debit"))
            && SameText(cell(5), L("Credit")) && SameText(cell(6), L("Balance")))
            return 33;

        if (list1 && list2 && list3)
            return 32;
        if (acc1 && acc2 && acc3)
            return 56;
        if (e1 && e2 && e3)
            return 46;
        if (t1 && t2 && t3)
            return 58;
        // Held back until the seventh row, because a statement number line may still follow and
        // make it 46. With the three captions in rows 0 to 2, n3 is set at row 2 but 47 is
        // returned at row 6.
        if (n1 && n2 && n3 && row > 5)
            return 47;
        // Only rows with text in the first column count, and the search ends at the 21st of them.
        // The check comes last so that this row can still complete a match.
        if (!a.isEmpty() && ++filledRows > 20)
            return LayoutUnknown;
    }
    return LayoutUnknown;
}

int32_t SpreadsheetScan(const QString &fileName, QIODevice *stream)
{
    try {
        const std::unique_ptr<TSpreadsheet> sheet = OpenStatementWorkbook(fileName, stream);
        // ScanSheetRows counts columns from 1 and CellText from 0, hence the column - 1.
        return ScanSheetRows(sheet->SheetName(), sheet->LastRow(),
                             [&](int row, int column) { return sheet->CellText(row, column - 1); });
    } catch (const std::exception &) {
        // A workbook no reader can open is simply not a statement this program knows.
        return LayoutUnknown;
    }
}

int32_t DetectFileFormat(const QString &fileName, QIODevice *stream)
{
    if (fileName.isEmpty())
        return LayoutUnknown;
    const QString ext = QFileInfo(fileName).suffix().toLower();
    // A ".qfx" download is an OFX file under the name one family of programs asks for.
    if (ext == QLatin1String("ofx") || ext == QLatin1String("qfx"))
        return 1;
    // For .ofx, .qfx and .ofc the name settles the code, and the stream is not read.
    if (ext == QLatin1String("ofc"))
        return 0;
    // The standard formats say what they are in their first lines, whatever the file is called:
    // banks save MT940 as ".sta", ".940" or ".txt", camt as ".xml", and QIF under any of them.
    static const QStringList standardNames = {QStringLiteral("sta"), QStringLiteral("mt940"), QStringLiteral("940"),
                                              QStringLiteral("942"), QStringLiteral("xml"),   QStringLiteral("qif")};
    const bool text = ext.isEmpty() || ext == QLatin1String("csv") || ext == QLatin1String("txt");
    if (text || standardNames.contains(ext)) {
        // The bytes are read once, and both the standard scan and the bank scan work on them.
        const QByteArray bytes = ReadStatementBytes(fileName, stream);
        const int32_t standard = StandardContentScan(bytes);
        // A name such as "x.sta" promises a standard format, so its result stands even when it is
        // LayoutUnknown. Only .csv, .txt and names without an extension go on to the bank layouts.
        if (standard != LayoutUnknown || !text)
            return standard;
        QString encoding;
        QStringList lines = StatementLines(DecodeStatementBytes(bytes, &encoding));
        // As ReadStatementLines gives them: a spreadsheet's "Unicode text" with commas.
        if (IsUtf16Encoding(encoding) && IsTabSeparated(lines))
            lines = TabsToCommas(lines);
        return ContentScan(lines, fileName);
    }
    if (ext == QLatin1String("xls") || ext == QLatin1String("xlsx") || ext == QLatin1String("ods"))
        return SpreadsheetScan(fileName, stream);
    return LayoutUnknown;
}

QString ReadStatementAccount(const QString &fileName, int32_t code)
{
    // With HeaderOnly set the CSV readers stop at the column header line, so no records are built
    // just to learn the account number. Without a reader for the code the result is empty text.
    TBnkImport import;
    import.HeaderOnly = true;
    import.LoadFromFile(fileName, code);
    return import.Reader() ? import.Reader()->AccountNumber() : QString();
}

QStringList ReadStatementAccounts(const QString &fileName, int32_t code, const QString &encoding, TDateOrder order)
{
    TBnkImport import;
    import.HeaderOnly = true;
    import.WantedEncoding = encoding;
    import.WantedDateOrder = order;
    import.LoadFromFile(fileName, code);
    const TBankStreamBase *reader = import.Reader();
    if (!reader)
        return {};
    // A reader that has filled its list of accounts is taken at its word. Otherwise its single
    // account number becomes a list of one, or an empty list when there is no number, so that a
    // caller is not handed a blank account.
    if (!reader->StatementAccounts.isEmpty())
        return reader->StatementAccounts;
    return reader->AccountNumber().isEmpty() ? QStringList() : QStringList{reader->AccountNumber()};
}

} // namespace tillora
