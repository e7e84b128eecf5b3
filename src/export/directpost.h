// Posting the selected lines straight into the package's cash-book batches, where the
// bookkeeper reviews and posts them in the package. A run inserts the batch rows and marks
// its lines exported in one unit of work: a failure half-way leaves neither a batch row nor
// a marked line, and a rerun posts each line once.
//
// A package plugs in as a TBatchTarget: it prepares its batches (and refuses when the package
// is not ready), then inserts one row per line. The run around it owns the transaction, the
// eligibility of a line and the marking.
#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

namespace tillora {

class TfdmdbBase;
struct TExportRow;
using TExportRows = std::vector<TExportRow>;

// One batch a run posted into and how many rows it received.
struct TPostedBatch {
    QString Name;
    int Lines = 0;
};

struct TPostResult {
    int Posted = 0;  // rows inserted into a batch
    int Skipped = 0; // the batch already held the line: marked, not inserted again
    std::vector<TPostedBatch> Batches;
};

// The package user a batch belongs to.
struct TPostingUser {
    int Id = 0;
    QString Name;
};

class TBatchTarget {
public:
    virtual ~TBatchTarget() = default;
    // The caption of the wait window while the run posts.
    virtual QString Caption() const = 0;
    // Reads the batches and line numbers of the run. Runs inside the run's unit of work;
    // raises TExportError with the message for the user when the package is not ready.
    virtual void Prepare() = 0;
    // Inserts the line; false when its batch already holds it. Raises on any failure.
    virtual bool Post(const TExportRow &row) = 0;
    // The batches posted into, with their row counts.
    virtual std::vector<TPostedBatch> Batches() const = 0;
};

// Posts every row whose BCanExport is 1 through the target and marks it exported (also a row
// the batch already held), all in one strict unit of work. Any failure rolls back the batch
// rows and the marks together and raises. `step` is told the position of each row.
TPostResult PostToBatches(TfdmdbBase &connector, TBatchTarget &target, const TExportRows &rows,
                          const std::function<void(int)> &step = {});

// The package's users as the assistant offers them, and the one to post under: the user of
// that name (any case); with no name, the user stored as "CB_USER", else the first one.
// Empty when the package has no users or none has the name.
std::optional<TPostingUser> FindPostingUser(TfdmdbBase &connector, const QString &name);

// The Firebird packages of the OSF family: every user has a payments and a receipts batch
// table per bank account, "BAT" + user id + "T" + batch id, the batch ids taken from the
// package's table `bank`.
class TOsfBatchTarget : public TBatchTarget {
public:
    TOsfBatchTarget(TfdmdbBase &connector, std::optional<TPostingUser> user, QString bankCode);

    QString Caption() const override;
    void Prepare() override;
    bool Post(const TExportRow &row) override;
    std::vector<TPostedBatch> Batches() const override;

    static QString BatchTableName(int userId, int batchId);
    static QString UserNotFoundMessage();
    static QString CashbooksNotFoundMessage(const QString &userName);
    // The package's batch keeps this many characters of a description.
    static constexpr int kDescriptionLength = 35;

private:
    struct TBatch {
        QString Table;
        int NextLine = 0; // the last line number handed out
        int Lines = 0;
        QMap<QString, int> Widths; // text column -> characters it holds
    };
    void ReadWidths(TBatch &batch);

    TfdmdbBase &FConnector;
    std::optional<TPostingUser> FUser;
    QString FBankCode;
    int FBankId = 0;
    TBatch FPayments, FReceipts;
};

// Corvan Accounting: every line is a row of the package's table `batchentry`, in the open
// batch the ledger library hands out for the user and the cash book's entry type (payments
// or receipts of the bank account). A line whose record is already in that open batch is not
// posted again.
class TCorvanBatchTarget : public TBatchTarget {
public:
    // Without a user the lines go under user 0, as long as the package lists no users.
    TCorvanBatchTarget(TfdmdbBase &connector, std::optional<TPostingUser> user, QString bankCode);

    QString Caption() const override;
    void Prepare() override;
    bool Post(const TExportRow &row) override;
    std::vector<TPostedBatch> Batches() const override;

    static QString UserNotFoundMessage();
    static QString CashbookNotFoundMessage(const QString &bankCode, const QString &userName);

private:
    struct TBatch {
        QString Kind; // "payments" or "receipts"
        int EntryType = 0;
        int Number = 0;
        int Lines = 0;
        QSet<qint64> Posted; // the record numbers the open batch holds
        QString Name() const;
    };

    TfdmdbBase &FConnector;
    std::optional<TPostingUser> FUser;
    QString FBankCode;
    QString FBranch;
    QMap<QString, int> FWidths; // text column of batchentry -> characters it holds
    TBatch FPayments, FReceipts;
};

} // namespace tillora
