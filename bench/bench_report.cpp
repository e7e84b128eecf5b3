// The transaction listing of 100,000 lines of personal books printed to PDF: reading the rows,
// writing the HTML and laying out and painting the pages, each timed on its own, and the
// whole run with the progress the broker hears on the way, the PDF alone from rows read
// before, and the preview window of the listing until its pages show. Prints milliseconds per run.
// With BENCH_REPORT_PDF set to a folder, the PDFs of the last run stay there to be looked at.
#include "core/broker.h"
#include "core/globals.h"
#include "report/reportrender.h"
#include "report/ui/freportpreview.h"
#include "store/fsql3database.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QPrintPreviewWidget>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace tillora;

namespace {

// Fills one SQLite database with generated lines and times the steps of turning them into a
// printed listing. The benchmarks share the books that Books() builds on first use, and Options()
// picks how many days, and so how many lines, a run covers. Reading and HTML are measured over all
// lines, layout and PDF over the sizes given as arguments. For the PDF run a counting broker takes
// the place of the windows and supplies the page and progress figures.
constexpr int kLines = 100000;

// Counts what the wait window would show.
class TCountingBroker : public TTilloraGuiBroker {
public:
    void ProcessMessages() override {}
    void ShowError(const QString &) override {}
    bool Terminated() override { return false; }
    // Keeps only the latest maximum, whereas Steps adds up every progress call for as long as the
    // broker lives.
    void ShowWait(int maximum, QObject *, const QString &, bool) override { Maximum = maximum; }
    void HideWait() override {}
    void SetWaitText(const QString &) override {}
    void SetWaitProgress(int) override { ++Steps; }
    // Answers each message box at once with 1, so that nothing waits for a user.
    int ShowMsgBox(const QString &, int, int, int) override { return 1; }
    int Maximum = 0;
    int Steps = 0;
};

struct TBooks {
    QTemporaryDir Dir;
    QSqlDatabase Db;
    std::unique_ptr<TdmSQL3> Connector;
    TBooks()
    {
        Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-report"));
        Db.setDatabaseName(Dir.filePath(QStringLiteral("obbnkdnl.dat")));
        if (!Db.open())
            throw std::runtime_error("cannot open the books");
        Connector = std::make_unique<TdmSQL3>();
        Connector->ModuleType = mtnone;
        Connector->DataModuleCreate();
        Connector->SetConnection(Db);
        Connector->OpenDatabase();
        Db.transaction();
        QSqlQuery q(Db);
        if (!q.exec(
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
                    "INSERT INTO DnlBanks "
                    "(WRecordNo,STransID,SAccountCode,DTransDate,DPostedDate,FAmount,SMemo,SReference,"
                    "SDescription,WLineID,WBatchID,WAmtSgn,BDeposits,SACC,SAllocate,FOriginAmt,WDaylineID,WLineTypeID) "
                    "SELECT i+1, printf('ID%08d',i), '62512345678', date('2020-01-01', '+' || (i/100) || ' days'), "
                    "date('2020-01-01', '+' || (i/100) || ' days'), 12.5, 'POS PURCHASE SHOP ' || (i%500), 'W' || i, "
                    "'POS PURCHASE SHOP ' || (i%500), i, 100, CASE WHEN i%3=0 THEN 1 ELSE -1 END, "
                    "CASE WHEN i%3=0 THEN 1 ELSE 0 END, 'G', '4000', CASE WHEN i%3=0 THEN 12.5 ELSE -12.5 END, 1 + "
                    "i%100, 0 "
                    "FROM n")
                    .arg(kLines - 1)))
            throw std::runtime_error(q.lastError().text().toStdString());
        Db.commit();
    }
    // The books hold 100 lines a day from 1 January 2020: `days` days make the listing.
    TStatementOptions Options(int days = kLines / 100) const
    {
        TStatementOptions o;
        o.From = QDate(2020, 1, 1);
        o.To = o.From.addDays(days - 1);
        o.Account = QStringLiteral("62512345678");
        return o;
    }
};

TBooks &Books()
{
    static TBooks books;
    return books;
}

void BM_ReadRows(benchmark::State &state)
{
    TBooks &b = Books();
    for (auto _ : state) {
        const TReportData data = ReadTransactionReport(*b.Connector, TReportKind::TransactionListing, b.Options());
        // Written in each pass; the last value is the one reported.
        state.counters["lines"] = double(data.Rows.size());
    }
}

void BM_Html(benchmark::State &state)
{
    TBooks &b = Books();
    const TReportRenderer r(ReadTransactionReport(*b.Connector, TReportKind::TransactionListing, b.Options()),
                            QString());
    for (auto _ : state)
        benchmark::DoNotOptimize(r.Html());
}

void BM_Layout(benchmark::State &state)
{
    TBooks &b = Books();
    for (auto _ : state) {
        // Reading the rows and building the document happen inside the timed loop, so this figure
        // contains them as well as the layout.
        auto doc = TReportRenderer(ReadTransactionReport(*b.Connector, TReportKind::TransactionListing,
                                                         b.Options(int(state.range(0)) / 100)),
                                   QString())
                       .BodyDocument(704);
        // The width repeats the 704 given to BodyDocument; the fixed height is what divides the
        // text into pages.
        doc->setPageSize(QSizeF(704, 1000));
        // Asking for the page count makes the document complete its layout, which is the work to
        // be measured.
        state.counters["pages"] = doc->pageCount();
    }
}

void BM_Pdf(benchmark::State &state)
{
    TBooks &b = Books();
    auto *broker = new TCountingBroker;
    SetGuiBroker(std::unique_ptr<TTilloraGuiBroker>(broker));
    QTemporaryDir out;
    for (auto _ : state) {
        const TReportRenderer r(
            ReadTransactionReport(*b.Connector, TReportKind::TransactionListing, b.Options(int(state.range(0)) / 100)),
            QString());
        r.WritePdf(out.filePath(QStringLiteral("listing.pdf")));
    }
    if (const QString keep = qEnvironmentVariable("BENCH_REPORT_PDF"); !keep.isEmpty()) {
        const QString target = QDir(keep).filePath(QStringLiteral("listing-%1.pdf").arg(state.range(0)));
        QFile::remove(target);
        QFile::copy(out.filePath(QStringLiteral("listing.pdf")), target);
    }
    state.counters["pages"] = broker->Maximum;
    state.counters["progress_steps"] = broker->Steps;
}

// The same PDF from rows read before: what printing itself costs, reading the books aside.
void BM_PdfOfReadRows(benchmark::State &state)
{
    TBooks &b = Books();
    auto *broker = new TCountingBroker;
    SetGuiBroker(std::unique_ptr<TTilloraGuiBroker>(broker));
    QTemporaryDir out;
    const TReportRenderer r(
        ReadTransactionReport(*b.Connector, TReportKind::TransactionListing, b.Options(int(state.range(0)) / 100)),
        QString());
    for (auto _ : state)
        r.WritePdf(out.filePath(QStringLiteral("listing.pdf")));
    state.counters["pages"] = broker->Maximum;
}

// The preview of the listing, from its rows read to its pages ready to look at.
void BM_Preview(benchmark::State &state)
{
    TBooks &b = Books();
    SetGuiBroker(std::make_unique<TCountingBroker>());
    for (auto _ : state) {
        TfmReportPreview preview(std::make_unique<TReportRenderer>(
            ReadTransactionReport(*b.Connector, TReportKind::TransactionListing, b.Options(int(state.range(0)) / 100)),
            QString()));
        state.counters["pages"] = preview.Pages ? preview.Pages->pageCount() : 0;
    }
}

} // namespace

BENCHMARK(BM_ReadRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Html)->Unit(benchmark::kMillisecond)->Iterations(3);
// Lines of the listing: the layout of one long table grows faster than the lines, so the
// smaller sizes show the curve that the full 100,000 is on.
BENCHMARK(BM_Layout)->ArgName("lines")->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pdf)->ArgName("lines")->Arg(1000)->Arg(10000)->Arg(kLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PdfOfReadRows)->ArgName("lines")->Arg(kLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Preview)->ArgName("lines")->Arg(10000)->Arg(kLines)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
