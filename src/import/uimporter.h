// The importer: one statement file becomes bank transactions in the books. Loading reads the
// file, tells new lines from lines already stored, proposes an allocation for each (from the
// file, a learned rule, a saved split or the bank account's default type) and lays the lines
// out in two row grids, deposits and withdrawals, for the preview to show and edit. Saving
// writes the grid rows in one transaction: all of them with the batch, period and balance, or
// nothing. Loading never writes to the books, so a rejected preview leaves them as they were.
#pragma once

#include "core/records.h"
#include "import/bnkstream.h"
#include "workspace/evalstack.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QIODevice;

namespace tillora {

class TfdmdbBase;

// The name=value options of one grid row: "Discount", "Disc Tax" and "Cost Code".
class TRowOptions {
public:
    QString Value(const QString &name) const;
    void SetValue(const QString &name, const QString &value);
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }

private:
    std::vector<std::pair<QString, QString>> FItems;
};

// A grid of rows and columns in which every cell has a text and a 32-bit integer. The
// importer keeps its rows in TVGrid; the preview brings its own over the visible grids.
class TGrigInterface {
public:
    virtual ~TGrigInterface() = default;

    virtual QString GetText(int column, int row) const = 0;
    virtual int ColCount() const = 0;
    // The cell's text as a number; 0 when it is not one.
    virtual double GetNumber(int column, int row) const;
    virtual int32_t GetInteger(int column, int row) const = 0;
    virtual int RowCount() const = 0;
    virtual void SetText(int column, int row, const QString &text) = 0;
    virtual void SetColCount(int count) = 0;
    // Written as text.
    virtual void SetNumber(int column, int row, double value);
    virtual void SetInteger(int column, int row, int32_t value) = 0;
    virtual void SetRowCount(int count) = 0;
    // Takes ownership of a row's options and answers the handle the row keeps as its integer.
    virtual int32_t KeepObject(std::unique_ptr<TRowOptions> object);

    // The options kept under `handle`; null for 0 or a handle this grid did not give out.
    TRowOptions *KeptObject(int32_t handle) const;

private:
    std::vector<std::unique_ptr<TRowOptions>> FKept;
};

class TVGrid : public TGrigInterface {
public:
    explicit TVGrid(int columns = 0) { SetColCount(columns); }

    QString GetText(int column, int row) const override;
    int ColCount() const override { return FColumns; }
    int32_t GetInteger(int column, int row) const override;
    int RowCount() const override { return FRows; }
    void SetText(int column, int row, const QString &text) override;
    void SetColCount(int count) override;
    void SetInteger(int column, int row, int32_t value) override;
    void SetRowCount(int count) override;
    // Room for `rows` rows without moving the cells again.
    void Reserve(int rows);

private:
    size_t Cell(int column, int row) const;

    int FColumns = 0;
    int FRows = 0;
    std::vector<QString> FTexts;
    std::vector<int32_t> FIntegers;
};

// The columns the importer writes. Text plane:
enum TImportTextColumn : int {
    itDate = 0, // dd/MM/yyyy
    itDescription = 1,
    itAmount = 2,       // "-12.30"
    itRunningTotal = 3, // the statement's balance after the line (shown as "Balance")
    itGcs = 4,
    itAccount = 5,
    itTransId = 6,
    itReference = 7,
    itTax = 8,
    itLedger = 9, // the description given to the accounting package
    itAccountDesc = 10,
};
// Integer plane:
enum TImportIntColumn : int {
    iiOptions = 0,   // handle of the row's TRowOptions
    iiAccountId = 1, // chosen in the preview; 0 at load
    iiDoAdd = 2,     // 1 new line, 0 already stored
    iiLineKey = 3,
    iiSplited = 4,     // 1 on the first line of an applied split
    iiSubTransact = 5, // 1 on its further lines
    iiDayLine = 6,     // the line's number within its date; further split lines 100000 + row
    iiStored = 7,      // 1 + the index of the stored line the row was recognised as; 0 when new
    iiProblem = 8,     // 1 when the file's date or amount of the line did not read (its warning names it)
    iiRecord = 9,      // 1 + the index of the file line the row stands for (all rows of a split share it)
};
constexpr int ImportGridColumns = 11;

// The default allocation types of a statement account ("G" when none is set); writing stores
// them on the account's link (nothing happens when the account has no link yet).
void ReadDefaultTypes(TfdmdbBase &connector, const QString &statementAccount, QString &withdrawals, QString &deposits);
void WriteDefaultTypes(TfdmdbBase &connector, const QString &statementAccount, const QString &withdrawals,
                       const QString &deposits);

class TTilloraImporter {
public:
    explicit TTilloraImporter(TfdmdbBase &connector);
    ~TTilloraImporter();
    TTilloraImporter(const TTilloraImporter &) = delete;
    TTilloraImporter &operator=(const TTilloraImporter &) = delete;

    // Replaces the row grids (the preview's own grids over its visible tables).
    void SetGrids(std::unique_ptr<TGrigInterface> deposits, std::unique_ptr<TGrigInterface> withdrawals);

    // Reads the file (or `stream`) and fills the grids. False when the file names no account
    // and OnMissingAccount supplies none. Reader errors raise TImportError; a layout without
    // a reader raises it with "Unable to import the selected file format".
    bool LoadFile(QIODevice *stream = nullptr);
    // Writes the grid rows; false (with LastError) when anything failed, the books unchanged.
    // The lines are told from stored ones again inside the save when another run stored lines
    // of the account's period since the load, so two imports at once store a line once.
    bool Save();

    // Set by the caller before LoadFile.
    QString FileName;
    int32_t LayoutCode = LayoutUnknown;
    // Of a file that holds several accounts' statements, the account whose lines are imported
    // (one of the reader's StatementAccounts); empty for the first.
    QString WantedAccount;
    // How the file's text is read where the file cannot tell (TBankStreamBase::WantedEncoding,
    // WantedDateOrder).
    QString WantedEncoding;
    TDateOrder WantedDateOrder = TDateOrder::Undecided;
    // Copied into BReconciled of every inserted row.
    bool Reconciled = false;
    // Asked for the bank account when the file names none; a blank answer stops the load.
    std::function<QString()> OnMissingAccount;
    // Save leaves out the lines whose date or amount did not read (the reader's warnings name
    // them); otherwise they are stored as read.
    bool LeaveOutProblemLines = false;

    // Results of the load.
    QString Account;
    QDate FromDate;
    QDate ToDate;
    TCents DepositTotal = 0;
    TCents WithdrawalTotal = 0;
    bool FileCarriesAllocations = false;
    int NewLines = 0;     // statement lines not yet in the books
    int StoredLines = 0;  // statement lines found in the books
    int RuleLines = 0;    // statement lines a rule or saved split allocated
    int ProblemLines = 0; // statement lines whose date or amount did not read
    // Where the statement does not meet what the books hold for the account (its opening
    // against the books' balance the day before, a stretch of days nothing covers); kept with
    // the batch when it is stored.
    QStringList ContinuityWarnings;
    TBankStreamBase *Reader() const { return FLoader.Reader(); }
    TGrigInterface &Deposits() { return *FDeposits; }
    TGrigInterface &Withdrawals() { return *FWithdrawals; }
    TEvalstack &Engine() { return FEngine; }

    // Results of the save.
    int32_t BatchId = 0;
    bool RowsAdded = false;
    int LeftOutLines = 0; // new lines Save left out for their problems
    QString LastError;

    // Where the time went, for the benchmark (nanoseconds).
    struct TTimings {
        int64_t Read = 0;        // the reader
        int64_t Recognition = 0; // reading the stored lines and looking each line up
        int64_t Rules = 0;       // matching the rules and applying saved splits
        int64_t Lines = 0;       // the whole line loop (recognition look-ups and rules included)
        int64_t Save = 0;        // all of the save, of which:
        int64_t Stage = 0;       //   taking the rows from the grids
        int64_t Recheck = 0;     //   taking the books and looking for lines stored since the load
        int64_t Write = 0;       //   inserting and updating the lines
    } Timings;

private:
    struct TStoredLine;
    struct TSplitRow;
    struct TStagedRow;

    // The stored lines of the account in the period, as far as a cheap look tells them apart:
    // another run that stored or removed lines changes it.
    struct TStoredState {
        int64_t Count = 0;
        int64_t MaxRecordNo = 0;
        bool operator==(const TStoredState &other) const
        {
            return Count == other.Count && MaxRecordNo == other.MaxRecordNo;
        }
    };

    void ReadDefaults();
    void ReadStoredLines(const QDate &from, const QDate &to);
    TStoredState ReadStoredState(const QDate &from, const QDate &to);
    std::vector<QString> RecognitionMemos(const std::vector<QString> &descriptions) const;
    std::vector<QString> FileDescriptions() const;
    std::vector<int32_t> Recognise(const std::vector<QString> &memos);
    // The number of each file line within its date, as the books will keep it.
    std::vector<int32_t> AssignDayLines(const std::vector<int32_t> &stored);
    void SaveOnce(std::vector<TStagedRow> &rows, bool recheck);
    // Inside the save: the file's lines told from the stored ones again when the books changed
    // since the load (or `always`), and the rows marked as that finds them.
    void RecogniseAgain(std::vector<TStagedRow> &rows, bool always);
    void RecogniseEarlierReadings(const std::vector<QString> &memos, std::vector<int32_t> &stored);
    int32_t FreeDayLine(const QDate &date, int32_t fileDayLine);
    struct TFileAllocation {
        bool AccountValid = false; // the books know the file's account
        bool TaxValid = false;     // and its tax code
    };
    void AddLine(const TBnkStrRecord &record, int32_t dayLine, int32_t stored, int32_t recordIndex);
    TRowOptions &PlaceLine(const TBnkStrRecord &record, int32_t dayLine, int32_t stored, int32_t recordIndex);
    TFileAllocation CheckFileAllocation(const TBnkStrRecord &record);
    void FinishLineTexts(const TBnkStrRecord &record, int32_t dayLine);
    void KeepFileAllocation(const TBnkStrRecord &record, const TFileAllocation &file, TRowOptions &options);
    void AllocateByRules(const QString &ledger);
    void ApplySavedSplit(const TExpr &rule);
    const std::vector<TSplitRow> &SplitRows(int32_t splitId);
    bool AccountValid(int kind, const QString &code, QString &description);
    QString AccountDescription(const QString &gcs, const QString &account);
    TCents TaxAmount(const QString &taxCode, TCents amount);
    std::vector<TStagedRow> Stage();
    void CheckContinuity();
    // The period of the lines a save keeps, once lines were left out.
    void NarrowPeriod(const std::vector<TStagedRow> &rows);
    void WriteRows(const std::vector<TStagedRow> &rows);

    TfdmdbBase &FConnector;
    TBnkImport FLoader;
    TEvalstack FEngine;
    std::unique_ptr<TGrigInterface> FDeposits;
    std::unique_ptr<TGrigInterface> FWithdrawals;
    QString FDepositDefault;
    QString FWithdrawalDefault;
    QDate FOldest;

    // The line being added, for the saved-split handler.
    TGrigInterface *FGrid = nullptr;
    int FRow = 0;
    TCents FAmount = 0;
    TCents FGridRunning = 0; // the current grid's running total after the line
    int32_t FDoAdd = 0;
    int32_t FLineKey = 0;
    int32_t FProblem = 0;
    int32_t FRecord = 0; // 1 + the index of the file line
    TCents FDepositRunning = 0;
    TCents FWithdrawalRunning = 0;
    TCents FBalance = 0;
    QDate FDateShown; // the lines of one date share their date text
    QString FDateText;

    // The stored lines of the account in the file's period; of these, the bank lines (a line
    // as the bank sent it: not a split line) by date and id, and by date, amount and
    // description, each list in stored order.
    std::vector<TStoredLine> FStored;
    QDate FStoredFrom; // the period FStored was read for: the file's first and last dates
    QDate FStoredTo;
    TStoredState FStoredState;
    // Left out of the save for their problems: 1 + the index of the file line.
    std::vector<int32_t> FLeftOutRecords;
    QHash<QString, std::vector<int32_t>> FStoredById;
    struct TContentKey {
        qint64 Day = 0;
        TCents Amount = 0;
        QString Memo;
        bool operator==(const TContentKey &other) const
        {
            return Day == other.Day && Amount == other.Amount && Memo == other.Memo;
        }
    };
    friend size_t qHash(const TContentKey &key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.Day, key.Amount, key.Memo);
    }
    QHash<TContentKey, std::vector<int32_t>> FStoredByContent;
    // The day line numbers the stored lines of a date use, so that a new line of that date
    // takes one of its own.
    struct TDayLines {
        int32_t Max = 0;
        QSet<int32_t> Used;
    };
    QHash<qint64, TDayLines> FDayLines;
    bool FHasBankIds = false; // some line of the file carries the bank's own id
    QHash<QString, std::pair<bool, QString>> FValidated;
    QHash<QString, QString> FDescriptions;
    QHash<QString, TCents> FTaxAmounts;
    std::map<int32_t, std::vector<TSplitRow>> FSplits;
};

} // namespace tillora
