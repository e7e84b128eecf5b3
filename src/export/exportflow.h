// The export run without windows: the export types keyed by the package numbers, the
// selection of the lines marked for export in the current view, the dispatch to one writer,
// and the run itself, which keeps everything or nothing: its files are synced under temporary
// names, its lines marked exported (BUSEFORBATCH -1, BExported 1, BCanExport 0) in one unit of
// work with the run's record, and only then do the files take their names; each run first
// finishes what an interrupted one left (exportrun), so a line is never marked without its file
// and never written twice, whenever the program dies.
#pragma once

#include "core/globals.h"
#include "export/directpost.h"
#include "export/exportrun.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tillora {

class TfdmdbBase;
struct TExportRow;
struct TWriterContext;
class TExportOutput;

struct TExportTypeEntry {
    int Key = 0;
    QString Caption;
};

// The export types in the order the assistant lists them; "Corvan Accounting" only for books
// of that package. Two entries share key 15.
QList<TExportTypeEntry> ExportTypeList(TModuleType module);
// The entry the assistant starts on for the package (-1: none), and whether it starts on
// posting straight into the cash book.
int PreselectedExportType(TModuleType module, bool &direct);
// The types that can post straight into the package's cash book.
bool CanPostDirect(int key);

enum class TExportWriter {
    None,
    Pastel,
    QuickBooks,
    StatementCsv,
    StatementAlloc,
    SageOne,
    Xero,
    FirebirdBatch,
    Palladium,
    Corvan
};
TExportWriter WriterOfType(int key, bool direct);
// False only for the types that write nothing.
bool WriterInThisBuild(TExportWriter writer);
// Why nothing can be written for the type (HTML); empty when it has a writer here.
QString NoWriterReason(int key, bool direct);

// The export folder the assistant starts with: the stored "Tillora_Export_Path", else the
// books folder + "To Import/"; books whose folder sits in a "company" level share the
// "To Import" folder above it.
QString DefaultExportFolder(TfdmdbBase &connector, TModuleType module);
// Stores the folder (with a trailing "/") as "Tillora_Export_Path".
void StoreExportFolder(TfdmdbBase &connector, const QString &folder);
// "BankFiles " + the bank account code.
QString DefaultExportFileName(const QString &bankCode);
// The current bank account's code: its ledger account, or the statement account number when
// the books map none.
QString CurrentBankCode();

struct TExportResult {
    // Unfinished: the lines are marked exported but a file could not take its name yet; it
    // waits under its temporary name, and the next export puts it in place.
    enum TStatus { Done, Cancelled, Failed, NoWriter, Unfinished };
    TStatus Status = NoWriter;
    QStringList Files;
    int Lines = 0;
    QString Message; // why it failed, why nothing could be written, or what is unfinished
    // What an interrupted earlier run left, dealt with before this one: its files put in place
    // now, and what could not be finished.
    QStringList Finished;
    QStringList Interrupted;
    // Posting into the package's cash book: "BAT3T12: 2 lines" per batch, and the lines its
    // batch already held (marked exported, not posted again).
    QStringList Batches;
    int AlreadyPosted = 0;
    QStringList Rejected; // lines the package refused (posting through its interface)
};

// Run when books open: finishes what interrupted file exports left in them and tells the user
// what it did or could not do; a failure is reported, never raised.
void FinishInterruptedExportsOnOpen(TfdmdbBase &connector);

class TExportFlow {
public:
    explicit TExportFlow(TfdmdbBase &connector);

    int TypeKey = 0;
    bool Direct = false;
    QString Folder;
    QString FileName;
    QString BankCode;         // default: CurrentBankCode()
    QString StatementAccount; // default: the view's bank account
    // Selected lines have descriptions over 40 characters (Pastel): true exports anyway.
    // Unset, the question is asked through the broker and only No exports.
    std::function<bool()> OnLongDescriptions;
    // The package user whose cash-book batches receive the lines when posting directly.
    std::optional<TPostingUser> User;
    // Called as a file export passes each stage; tests stop the run there as a crash would.
    std::function<void(TExportStage)> AtStage;

    // Runs the export over the connector's current view (its bank account and saved period).
    TExportResult Run();
    // What a run would take now: the lines ticked for export in the view and their total.
    struct TToGo {
        int Lines = 0;
        TCents Total = 0;
    };
    TToGo LinesToGo();

    static QString LongDescriptionQuestion();
    static QString CompletedMessage(int lines);
    static QString FailedMessage(const QString &reason);
    static QString NoWriterMessage();
    static QString UnfinishedMessage(const QString &reason);
    // What was found of interrupted earlier runs (HTML): the files put in place now, and what
    // could not be finished; empty when there was nothing.
    static QString InterruptedMessage(const QStringList &finished, const QStringList &problems);

private:
    std::vector<TExportRow> SelectRows();
    // Marks the lines and keeps the run's record in one unit of work. No when the books did
    // not keep it (raised), Unknown when they could not say (`why`).
    TExportRunLog::TKept Keep(TExportOutput &out, TExportRunLog &log, QString &why);
    TExportResult WriteFiles(TExportWriter writer, const TWriterContext &ctx, const TExportRows &rows);
    void Stage(TExportStage stage) const
    {
        if (AtStage)
            AtStage(stage);
    }
    TExportResult Write(TExportWriter writer);
    TExportResult PostDirect(TBatchTarget &target, const TExportRows &rows);
    TfdmdbBase &FConnector;
};

} // namespace tillora
