// Detection plus loading of a generated 100,000-line bank statement: the whole path from the
// file to sorted records with their ids, as the importer runs it before showing the preview.
// Prints lines per second ("items_per_second"), and the same for writing the loaded statement
// as the JSON `tillora-cli parse` prints.
#include "import/bnkstream.h"
#include "import/detect.h"
#include "import/statementjson.h"
#include "import/textdecode.h"

#include <QDate>
#include <QBuffer>
#include <QFile>
#include <QTextStream>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tillora;

namespace {

constexpr int kLines = 100000;

// ABSA's export, newest line first (as some portals list them), so the loader's sort has work.
QByteArray AbsaStatement()
{
    QByteArray text = "Date,Description,Amount,Balance\n";
    const QDate last(2022, 12, 31);
    long long balanceCents = 123456789;
    for (int i = 0; i < kLines; ++i) {
        const QDate date = last.addDays(-(i / 300));
        const long long cents = (i % 7 == 0) ? 250000 + i : -(1000 + (i * 37) % 90000);
        balanceCents -= cents;
        text += date.toString(QStringLiteral("yyyyMMdd")).toLatin1() + ",\"POS PURCHASE SHOP "
            + QByteArray::number(i % 500) + ", TOWN\"," + QByteArray::number(cents / 100.0, 'f', 2) + ","
            + QByteArray::number(balanceCents / 100.0, 'f', 2) + "\n";
    }
    return text;
}

// FNB's export with fee, debit and credit columns and decimal commas.
QByteArray FnbStatement()
{
    QByteArray text = "Transaction Date,Effective Date,Transaction Description and Reference,Fee,Debit,Credit,Balance\n"
                      "2021/01/01,2021/01/01,BALANCE BROUGHT FORWARD,,,,\"1 000,00\"\n";
    const QDate first(2021, 1, 1);
    for (int i = 0; i < kLines; ++i) {
        const QByteArray date = first.addDays(i / 300).toString(QStringLiteral("yyyy/MM/dd")).toLatin1();
        const QByteArray amount = QByteArray::number(10 + i % 1000) + "," + QByteArray::number(10 + i % 90);
        const bool debit = i % 3 != 0;
        text += date + "," + date + ",DEBIT ORDER   REF " + QByteArray::number(i) + ",\"0,00\","
            + (debit ? "\"" + amount + "\",," : ",\"" + amount + "\",") + "1234.56\n";
    }
    return text;
}

void LoadStatement(benchmark::State &state, const QByteArray &content, int32_t expectedLayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("statement.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        state.SkipWithError("cannot write the statement");
        return;
    }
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

void BM_DetectAndLoadAbsa(benchmark::State &state) { LoadStatement(state, AbsaStatement(), 34); }

void BM_DetectAndLoadFnbFeeColumns(benchmark::State &state) { LoadStatement(state, FnbStatement(), 54); }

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
    TBnkImport import;
    import.Load(QStringLiteral("statement.csv"), &buffer, 34);
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray json;
        QBuffer out(&json);
        out.open(QIODevice::WriteOnly);
        QTextStream stream(&out);
        WriteStatementJson(34, *import.Reader(), stream);
        stream.flush();
        size = json.size();
    }
    state.counters["bytes"] = double(size);
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

BENCHMARK(BM_DetectOnlyAbsa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLinesAbsa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectAndLoadAbsa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectAndLoadFnbFeeColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementJsonAbsa)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
