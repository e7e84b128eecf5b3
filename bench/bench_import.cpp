// Detection plus loading of a generated 100,000-line bank statement: the whole path from the
// file to sorted records with their ids, as the importer runs it before showing the preview.
// Prints lines per second ("items_per_second"), and the same for writing the loaded statement
// as the JSON `tillora-cli parse` prints. The MT940 and camt.053 files are generated here as
// well, of 100,000 lines each.
#include "import/bnkstream.h"
#include "import/detect.h"
#include "import/statementjson.h"
#include "import/textdecode.h"

#include <QDate>
#include <QBuffer>
#include <QFile>
#include <QTextStream>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

using namespace tillora;

namespace {

// Every generator writes this many transactions, LoadStatement demands exactly this many records
// back, and the rates are counted in it, so the three stay in step when it changes.
constexpr int kLines = 100000;

// ABSA's export, newest line first (as some portals list them), so the loader's sort has work.
QByteArray AbsaStatement()
{
    QByteArray text = "Date,Description,Amount,Balance\n";
    const QDate last(2022, 12, 31);
    long long balanceCents = 123456789;
    for (int i = 0; i < kLines; ++i) {
        // 300 lines share a date: i = 0 to 299 fall on 2022-12-31, i = 300 starts 2022-12-30, and
        // the last line lands on 2022-02-01.
        const QDate date = last.addDays(-(i / 300));
        // Every seventh line is a credit. i = 0 gives 250000 cents, or 2500.00; i = 1 gives -1037,
        // or -10.37. The modulus keeps debits between 10.00 and 909.99.
        const long long cents = (i % 7 == 0) ? 250000 + i : -(1000 + (i * 37) % 90000);
        balanceCents -= cents;
        // The description has a comma of its own, so it must stay in quotes to remain one field.
        text += date.toString(QStringLiteral("yyyyMMdd")).toLatin1() + ",\"POS PURCHASE SHOP "
            + QByteArray::number(i % 500) + ", TOWN\"," + QByteArray::number(cents / 100.0, 'f', 2) + ","
            + QByteArray::number(balanceCents / 100.0, 'f', 2) + "\n";
    }
    return text;
}

// FNB's export with fee, debit and credit columns and decimal commas.
QByteArray FnbStatement()
{
    // The brought-forward row has a balance but no amount. LoadStatement expects kLines records,
    // so the check passes only when this row is not counted as a transaction.
    QByteArray text = "Transaction Date,Effective Date,Transaction Description and Reference,Fee,Debit,Credit,Balance\n"
                      "2021/01/01,2021/01/01,BALANCE BROUGHT FORWARD,,,,\"1 000,00\"\n";
    const QDate first(2021, 1, 1);
    for (int i = 0; i < kLines; ++i) {
        const QByteArray date = first.addDays(i / 300).toString(QStringLiteral("yyyy/MM/dd")).toLatin1();
        // The comma is the decimal sign, so the value is quoted below. i = 95 gives 105,15; the
        // part after the comma runs from 10 to 99 and so always has two digits.
        const QByteArray amount = QByteArray::number(10 + i % 1000) + "," + QByteArray::number(10 + i % 90);
        const bool debit = i % 3 != 0;
        // Each row keeps seven fields. A debit fills the fifth and leaves the sixth empty, a
        // credit the other way round: i = 0 is a credit of 10,10 and i = 1 a debit of 11,11.
        text += date + "," + date + ",DEBIT ORDER   REF " + QByteArray::number(i) + ",\"0,00\","
            + (debit ? "\"" + amount + "\",," : ",\"" + amount + "\",") + "1234.56\n";
    }
    return text;
}

// MT940 as German banks send it: a statement a day of 300 lines, each :61: with GVC subfields.
QByteArray Mt940Statement()
{
    // The sign becomes the letter C or D and the digits stay positive. Cents are padded to two
    // places: 100000005 on 210101 gives C210101EUR1000000,05.
    const auto balance = [](const QByteArray &date, long long cents) {
        const long long whole = cents < 0 ? -cents : cents;
        return QByteArray(cents < 0 ? "D" : "C") + date + "EUR" + QByteArray::number(whole / 100) + ","
            + QByteArray::number(whole % 100).rightJustified(2, '0') + "\r\n";
    };
    QByteArray text;
    const QDate first(2021, 1, 1);
    long long balanceCents = 100000000;
    for (int i = 0; i < kLines; ++i) {
        const QByteArray date = first.addDays(i / 300).toString(QStringLiteral("yyMMdd")).toLatin1();
        // Opens a statement on each 300th line with the running balance, which is also the closing
        // balance of the statement before. i = 300 starts STMT1 with number 2/1.
        if (i % 300 == 0)
            text += ":20:STMT" + QByteArray::number(i / 300) + "\r\n:25:50010517/5401234567\r\n:28C:"
                + QByteArray::number(i / 300 + 1) + "/1\r\n:60F:" + balance(date, balanceCents);
        const long long cents = 1000 + (i * 37) % 90000;
        const bool credit = i % 3 == 0;
        balanceCents += credit ? cents : -cents;
        // The value date has six digits and the entry date after it only month and day. i = 0
        // begins :61:2101010101C10,00. The balance was moved before this, so the :62F: below
        // includes the line.
        text += ":61:" + date + date.mid(2) + (credit ? "C" : "D") + QByteArray::number(cents / 100) + ","
            + QByteArray::number(cents % 100).rightJustified(2, '0') + "NTRFNONREF//B" + QByteArray::number(i)
            + "\r\n:86:166?00GUTSCHRIFT?20SVWZ+Rechnung " + QByteArray::number(i) + "?21EREF+E" + QByteArray::number(i)
            + "?32SHOP " + QByteArray::number(i % 500) + "\r\n";
        // 100,000 is no multiple of 300, so the last statement has only 100 lines; the second
        // condition is what closes it.
        if (i % 300 == 299 || i == kLines - 1)
            text += ":62F:" + balance(date, balanceCents) + "-\r\n";
    }
    return text;
}

// camt.053 with one statement of 100,000 entries, each with its transaction details.
QByteArray Camt053Statement()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document "
                      "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><Stmt><Id>S1</Id>"
                      "<Acct><Id><IBAN>CH9300762011623852957</IBAN></Id><Ccy>CHF</Ccy></Acct>\n";
    const QDate first(2021, 1, 1);
    for (int i = 0; i < kLines; ++i) {
        const QByteArray date = first.addDays(i / 300).toString(Qt::ISODate).toLatin1();
        const long long cents = 1000 + (i * 37) % 90000;
        const bool credit = i % 3 == 0;
        // Amounts carry no sign; CdtDbtInd gives the direction. i = 1 is 1037 cents, written as
        // 10.37 with DBIT. Both parties are named in each entry, whichever way the money goes.
        text += "<Ntry><Amt Ccy=\"CHF\">" + QByteArray::number(cents / 100) + "."
            + QByteArray::number(cents % 100).rightJustified(2, '0') + "</Amt><CdtDbtInd>" + (credit ? "CRDT" : "DBIT")
            + "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>" + date + "</Dt></BookgDt><ValDt><Dt>" + date
            + "</Dt></ValDt><AcctSvcrRef>R" + QByteArray::number(i)
            + "</AcctSvcrRef><NtryDtls><TxDtls><RltdPties><Dbtr><Nm>Payer " + QByteArray::number(i % 500)
            + "</Nm></Dbtr><Cdtr><Nm>Shop " + QByteArray::number(i % 500)
            + "</Nm></Cdtr></RltdPties><RmtInf><Ustrd>Invoice " + QByteArray::number(i)
            + "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n";
    }
    text += "</Stmt></BkToCstmrStmt></Document>\n";
    return text;
}

// Writes the content to a temporary file once, then times detection and loading together, with a
// new TBnkImport for every run. A wrong layout or record count ends the benchmark with an error
// instead of a rate, so a fast but wrong load cannot pass for a good result.
void LoadStatement(benchmark::State &state, const QByteArray &content, int32_t expectedLayout,
                   const QString &name = QStringLiteral("statement.csv"))
{
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        state.SkipWithError("cannot write the statement");
        return;
    }
    // Closing flushes the buffered bytes; detection and loading open the file again by its path.
    file.close();
    for (auto _ : state) {
        const int32_t layout = DetectFileFormat(path);
        if (layout != expectedLayout) {
            state.SkipWithError("not detected");
            return;
        }
        TBnkImport import;
        import.LoadFromFile(path, layout);
        if (import.Reader()->GetCount() != kLines) {
            state.SkipWithError("lines lost");
            return;
        }
        benchmark::DoNotOptimize(import.Reader()->GetRecord(kLines - 1));
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The statement is generated as an argument, before the timed loop. 34 is the layout that
// detection must return for it.
void BM_DetectAndLoadAbsa(benchmark::State &state) { LoadStatement(state, AbsaStatement(), 34); }

void BM_DetectAndLoadFnbFeeColumns(benchmark::State &state) { LoadStatement(state, FnbStatement(), 54); }

void BM_DetectAndLoadMt940(benchmark::State &state)
{
    LoadStatement(state, Mt940Statement(), LayoutMt940, QStringLiteral("statement.sta"));
}

void BM_DetectAndLoadCamt053(benchmark::State &state)
{
    LoadStatement(state, Camt053Statement(), LayoutCamt053, QStringLiteral("statement.xml"));
}

// The floor under the camt reader: the XML reader's tokens of the same file and nothing else.
void BM_TokenizeCamt053(benchmark::State &state)
{
    const QByteArray content = Camt053Statement();
    for (auto _ : state) {
        QXmlStreamReader xml(content);
        int64_t tokens = 0;
        // atEnd() also turns true on a parse error, so malformed text would end the loop early
        // with fewer tokens instead of hanging it.
        while (!xml.atEnd()) {
            xml.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["bytes"] = double(content.size());
    // Counted in statement lines, not tokens, so the rate compares directly with
    // BM_DetectAndLoadCamt053.
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The parts of the path on their own, to see where the time goes.
void BM_DetectOnlyAbsa(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("statement.csv"));
    QFile file(path);
    const QByteArray content = AbsaStatement();
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        state.SkipWithError("cannot write the statement");
        return;
    }
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(DetectFileFormat(path));
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_DecodeLinesAbsa(benchmark::State &state)
{
    // The bytes stay in memory, so no file access is in this time.
    const QByteArray content = AbsaStatement();
    for (auto _ : state)
        benchmark::DoNotOptimize(StatementLines(DecodeStatementBytes(content)));
    state.SetItemsProcessed(state.iterations() * kLines);
}

// What `tillora-cli parse` writes after loading: the statement as JSON text.
void BM_StatementJsonAbsa(benchmark::State &state)
{
    QByteArray content = AbsaStatement();
    QBuffer buffer(&content);
    // Loaded once with the layout given, so the loop times neither detection nor reading, only the
    // writing of JSON.
    TBnkImport import;
    import.Load(QStringLiteral("statement.csv"), &buffer, 34);
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray json;
        QBuffer out(&json);
        out.open(QIODevice::WriteOnly);
        QTextStream stream(&out);
        WriteStatementJson(34, *import.Reader(), stream);
        // The text stream keeps its own buffer; without the flush the tail of the JSON would be
        // missing from the size taken next.
        stream.flush();
        size = json.size();
    }
    state.counters["bytes"] = double(size);
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

// No iteration count is fixed for these, so the library repeats each until its timing is steady
// enough.
BENCHMARK(BM_DetectOnlyAbsa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLinesAbsa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectAndLoadAbsa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectAndLoadFnbFeeColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectAndLoadMt940)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectAndLoadCamt053)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeCamt053)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementJsonAbsa)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
