// What reading an XLS workbook in the reader's child process costs per file: the whole open
// through the child (start, the library's reading, the answer over the pipe, the cells built)
// against the library's reading alone in this process. The difference is the price of keeping
// the library's faults out of the program.
#include "import/spreadsheet.h"
#include "import/xlsread/xlscells.h"

#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace tillora;

namespace {

const char *const kWorkbooks[] = {
    TILLORA_BENCH_DATA "/sheet.xls",
    TILLORA_BENCH_DATA "/sheets/fnb-list-33.xls",
    TILLORA_BENCH_DATA "/sheets/statement-enquiry-46.xls",
    TILLORA_BENCH_DATA "/sheets/collections-56.xls",
};

void Label(benchmark::State &state)
{
    state.SetLabel(QFileInfo(QString::fromLatin1(kWorkbooks[state.range(0)])).fileName().toStdString());
}

void InChild(benchmark::State &state)
{
    const QString file = QString::fromLatin1(kWorkbooks[state.range(0)]);
    for (auto _ : state) {
        const auto sheet = TSpreadsheet::Open(file);
        benchmark::DoNotOptimize(sheet->CellCount());
    }
    Label(state);
}

void LibraryAlone(benchmark::State &state)
{
    const char *file = kWorkbooks[state.range(0)];
    for (auto _ : state) {
        char *bytes = nullptr;
        size_t size = 0;
        std::FILE *out = open_memstream(&bytes, &size);
        benchmark::DoNotOptimize(xlscells::WriteXlsCells(file, KMaxWorkbookCells, out));
        std::fclose(out);
        std::free(bytes);
    }
    Label(state);
}

} // namespace

BENCHMARK(InChild)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryAlone)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
