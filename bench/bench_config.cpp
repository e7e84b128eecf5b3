// How long loading and saving bostand.cfg takes with a large company list: every dialog that
// changes the configuration saves the whole file at once.
#include "core/config.h"
#include "core/globals.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tillora;

namespace {

// Adds generated company elements to the shared configuration document, then times either saving
// it or unloading and loading it again. Both benchmarks load the configuration before they fill
// it. The load benchmark also saves once before timing, because its loop unloads the document and
// the added companies must come back from the file.
void FillCompanies(int count)
{
    QDomElement node = GetBooksNode(mtosf);
    for (int i = 0; i < count; ++i) {
        QDomElement c = GlobalVars.ConfigDocument.createElement(QStringLiteral("company"));
        c.setAttribute(QStringLiteral("name"), QStringLiteral("Company %1").arg(i));
        c.setAttribute(QStringLiteral("server"), QStringLiteral("localhost"));
        c.setAttribute(QStringLiteral("database"), QStringLiteral("/data/books/company%1.fdb").arg(i));
        node.appendChild(c);
    }
}

void BM_SaveConfig(benchmark::State &state)
{
    UnloadConfig();
    LoadConfig();
    FillCompanies(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveConfig());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveConfig)->Arg(10)->Arg(1000);

void BM_LoadConfig(benchmark::State &state)
{
    UnloadConfig();
    LoadConfig();
    FillCompanies(int(state.range(0)));
    SaveConfig();
    for (auto _ : state) {
        // Unloading and loading are timed together as one pass.
        UnloadConfig();
        LoadConfig();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadConfig)->Arg(10)->Arg(1000);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    // Must be set before the first LoadConfig. The folder is deleted with dir, which is declared
    // first in main and so goes after the application object.
    qputenv("TILLORA_DATA_DIR", dir.path().toUtf8());
    qputenv("TILLORA_SECRET_STORE", "file");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
