// The export run without windows: the export types keyed by the package numbers, the
// selection of the lines marked for export in the current view, the dispatch to one writer,
// and the run itself, which keeps everything or nothing: its files are put in place and its
// lines marked exported (BUSEFORBATCH -1, BExported 1, BCanExport 0) together, so a line is
// never marked without its file and never written twice.
#pragma once

#include "core/globals.h"
#include "export/directpost.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tillora {

class TfdmdbBase;
struct TExportRow;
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
    enum TStatus { Done, Cancelled, Failed, NoWriter };
    TStatus Status = NoWriter;
    QStringList Files;
    int Lines = 0;
    QString Message; // why it failed or why nothing could be written
    // Posting into the package's cash book: "BAT3T12: 2 lines" per batch, and the lines its
    // batch already held (marked exported, not posted again).
    QStringList Batches;
    int AlreadyPosted = 0;
    QStringList Rejected; // lines the package refused (posting through its interface)
};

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

    // Runs the export over the connector's current view (its bank account and saved period).
    TExportResult Run();

    static QString LongDescriptionQuestion();
    static QString CompletedMessage(int lines);
    static QString FailedMessage(const QString &reason);
    static QString NoWriterMessage();

private:
    std::vector<TExportRow> SelectRows();
    // Marks the lines and puts the files in place: both, or neither.
    void Keep(TExportOutput &out);
    TExportResult Write(TExportWriter writer);
    TExportResult PostDirect(TBatchTarget &target, const TExportRows &rows);
    TfdmdbBase &FConnector;
};

} // namespace tillora
