// What every statement reader shares: the statement record, the record list with its index of
// repeated transaction ids, the reader base class, and the loader that picks the reader class
// for a layout code. The importer sees only records, never the text of the file.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace tillora {

// The records' amounts are 80-bit extended values; line keys and ids are formed from them.
static_assert(std::numeric_limits<long double>::digits == 64,
              "statement records need the 80-bit extended long double of x86");

// Layout code of a file no reader understands.
constexpr int32_t LayoutUnknown = 60;

// The banks' standard formats stand above the unknown code, so the codes of the national
// layouts (0 to 59) keep their meaning in the books and settings that store them.
constexpr int32_t LayoutMt940 = 61;
constexpr int32_t LayoutMt942 = 62;
constexpr int32_t LayoutCamt052 = 63;
constexpr int32_t LayoutCamt053 = 64;
constexpr int32_t LayoutCamt054 = 65;
constexpr int32_t LayoutQif = 66;

// How a file whose dates read either way (03/04/2021) is to be read; Undecided asks the file.
enum class TDateOrder { Undecided, DayMonth, MonthDay };

// Text with a fixed capacity: the books' columns have these widths, so a longer text is cut
// where it is stored, not later where it would surprise the importer.
template <int Capacity>
class TCappedText {
public:
    TCappedText() = default;
    TCappedText(const QString &text) : FText(text.left(Capacity)) {}
    TCappedText &operator=(const QString &text)
    {
        FText = text.left(Capacity);
        return *this;
    }
    operator const QString &() const { return FText; }
    const QString &Text() const { return FText; }
    static constexpr int MaxLength = Capacity;

private:
    QString FText;
};

// The day 0 of the books' date serial; a fresh record carries it, as an all-zero record does.
QDateTime ZeroDateTime();
// A date the readers give when the file's did not read: none, 1 January 1990 or the day 0.
bool DateDidNotRead(const QDateTime &date);

struct TBnkStrRecord {
    TCappedText<20> AccountNo;
    TCappedText<50> TransId;
    // TransId is the file's own id of the line (an OFX FITID, a bank's or an exported
    // statement's transaction number), not one made from the line's date, text and amount.
    bool BankId = false;
    int32_t DupOrdinal = -1;
    long double Amount = 0;
    long double Charges = 0;
    long double Balance = 0;
    QDateTime TransDate = ZeroDateTime();
    QDateTime EffectiveDate = ZeroDateTime();
    TCappedText<80> Description;
    TCappedText<80> ExtraText;
    int32_t TypeCode = 0;
    int32_t TransType = 0;
    TCappedText<10> AllocAccount;
    TCappedText<1> AllocGcs;
    TCappedText<31> AllocTax;
    TCappedText<22> Reference;
    long double DiscountAmount = 0;
    TCappedText<10> DiscountTax;
    TCappedText<10> CostCode;
    // Where the line stands in the file (its line or row, from 1; 0 when the format has no
    // lines to count), and the raw text of that line where the reader kept it.
    int32_t SourceLine = 0;
    QString SourceText;
    // Balance is the file's own balance after the line (its balance column held a number).
    bool HasBalance = false;
    // Why the line cannot be trusted as read (a date or an amount that did not read); empty for
    // a sound line. Such a line is named in the reader's warnings and may be left out.
    QString Problem;
    // The statement of the file the line belongs to (an index into the reader's
    // StatementSpans); 0 from the readers that read one statement.
    int32_t Statement = 0;
};

// One statement of a file that holds several (a day's MT940 message, a camt Stmt, a QIF
// section), as the file states it. Balances are the file's own, never repaired.
struct TStatementSpan {
    int Ordinal = 0; // the statement's place in the file, counting every account's
    QString Name;    // how the warnings name it: its reference or number
    QString Account;
    QString Currency;
    bool HasOpening = false;
    bool HasClosing = false;
    long double Opening = 0;
    long double Closing = 0;
};

struct TOfcKey {
    TCappedText<50> Key;
    int32_t Occurrence = 0;
};

// Counts how often each transaction id arrived. The entries are kept as a count per key, which
// is all the ordered list (descending key, equal keys in arrival order) ever holds: the n-th
// arrival of a key is the entry with occurrence n-1.
class TBnkStrIndexes {
public:
    // Registers the record's TransId; returns how many records registered it before.
    int32_t Add(const TBnkStrRecord &record);
    void Clear();
    int32_t Count() const { return FTotal; }
    // The entries in list order: descending key (ordinal), equal keys in arrival order.
    std::vector<TOfcKey> Entries() const;

private:
    QHash<QString, int32_t> FCounts;
    int32_t FTotal = 0;
};

class TBnkStrRecords {
public:
    // Appends a fresh record (all zero, texts empty, DupOrdinal -1) and returns it.
    TBnkStrRecord &NewRecord();
    // Sets the record's DupOrdinal; readers call it once per record, after TransId is final.
    void RegisterRecord(TBnkStrRecord &record);
    int Count() const { return static_cast<int>(FItems.size()); }
    TBnkStrRecord &Item(int index) { return *FItems.at(index); }
    const TBnkStrRecord &Item(int index) const { return *FItems.at(index); }
    const TBnkStrIndexes &Indexes() const { return FIndexes; }
    void Clear();
    void SortByDate();

private:
    std::vector<std::unique_ptr<TBnkStrRecord>> FItems;
    TBnkStrIndexes FIndexes;
};

// Numbers the lines of one date in file order, 1 for the first: the sequence MakeTransId takes,
// which keeps identical lines of one day apart. Counted per date, not per run of a date: files
// sorted by posting date list the effective dates out of order, and a count that restarted at
// every change of date gave two lines of one date the same number (and so the same id).
class TDaySequence {
public:
    int32_t Next(const QDate &date) { return ++FCounts[date.toJulianDay()]; }

private:
    QHash<qint64, int32_t> FCounts;
};

class TBankStreamBase {
public:
    TBankStreamBase() = default;
    virtual ~TBankStreamBase() = default;
    TBankStreamBase(const TBankStreamBase &) = delete;
    TBankStreamBase &operator=(const TBankStreamBase &) = delete;

    virtual bool IsRecognised() const;
    // Only the OFC reader writes OFC files; nothing in the program asks the others to.
    virtual void WriteOfcHeader();
    virtual void WriteOfcFooter();
    virtual QDateTime ParseDate(const QString &text);
    // Reads the file, or `stream` when it is not null, into records; errors are exceptions.
    virtual bool LoadFromFile(const QString &fileName, QIODevice *stream) = 0;
    virtual int GetCount() const;
    virtual QString NormaliseLine(const QString &text);

    // CleanAccountNumber of the text.
    void SetAccountNumber(const QString &text);
    const QString &AccountNumber() const { return FAccountNumber; }
    // The layout code; when still unknown, detected from the file name and content.
    int32_t GetFormat();
    int32_t DetectFormat() const;
    // A copy of record `index` carrying the reader's account number.
    TBnkStrRecord GetRecord(int index) const;
    // Ascending by TransDate; records of one date keep their file order.
    void SortByDate();

    // A statement line as the text and sheet readers add it: DupOrdinal 0, `date` in both
    // dates, TransType 700, and the id MakeTransId builds from `idText` (the description when
    // null) and the line's number within its date. The caller sets what its layout adds and
    // registers the record.
    TBnkStrRecord &AddLine(TDaySequence &sequence, const QDateTime &date, const QString &description,
                           long double amount, const QString &idText = QString());
    // Moves the start and end of the statement period out to `date`.
    void WidenPeriod(const QDateTime &date);

    TBnkStrRecords Records;
    bool HeaderOnly = false;
    QStringList ColumnCaptions;
    QString BankId = QStringLiteral("0");
    long double ClosingBalance = 0;
    long double OpeningBalance = 0;
    QDateTime StartDate = ZeroDateTime();
    QDateTime EndDate = ZeroDateTime();
    bool OfcMarkerSeen = false;
    bool OfxMarkerSeen = false;
    QString FileName;
    // The encoding the file's text was read in (textdecode.h): "UTF-8" (also for text that is
    // all ASCII), "UTF-16LE", "UTF-16BE" or "Windows-1252". Empty for a workbook, whose format
    // holds its text in its own encoding.
    QString Encoding;
    int32_t LayoutCode = LayoutUnknown;
    bool Valid = false;
    // What the reader had to leave out of the file and why, for the user to see.
    QStringList Warnings;
    // Which account's statement to read from a file that holds several (by the number of
    // StatementAccounts, or as the file writes it); empty for the first. Set before loading.
    QString WantedAccount;
    // The accounts whose statements the file holds, in file order, by the numbers they are
    // read under; filled by the readers of such files (OFX, OFC), empty from the others.
    QStringList StatementAccounts;

    // The currency the file states for the statement (the standard formats); empty where the
    // layout names none.
    QString Currency;
    // The file states its opening and closing balance (the standard formats). Where a reader
    // sets neither, a 0 balance means the file gave none, as the national layouts have it.
    bool HasOpeningBalance = false;
    bool HasClosingBalance = false;
    // The statements the records come from, in file order; filled by the readers of files that
    // hold several statements of one account, whose balances are checked one by one.
    std::vector<TStatementSpan> StatementSpans;
    // Set before loading: the encoding the user names for the file's text (empty: the reader
    // decides), and the order of day and month where the file's dates cannot tell it.
    QString WantedEncoding;
    TDateOrder WantedDateOrder = TDateOrder::Undecided;

    // The balance column disagrees with the amounts somewhere (the warnings say where).
    bool BalanceMismatch = false;
    // How many records carry a Problem.
    int ProblemLines = 0;

    // What every load ends with, before the records are sorted: names each line whose date or
    // amount did not read, refuses a file whose dates or amounts mostly do not read (the layout
    // is not the file's), and works the opening and closing balance out of the balance column
    // in whichever order the file lists its lines, checking them against the amounts.
    void CheckStatement();

private:
    QString FAccountNumber;
};

// An account number as the books keep it: commas go, blanks at the ends go, and only the last
// 20 characters are kept.
QString CleanAccountNumber(const QString &text);

// The reader class that reads a layout, or an empty text for the codes no reader reads.
QString BankStreamClassName(int32_t code);
// The warning of a file that holds other accounts' statements beside the one read: their
// numbers as the file writes them, how many lines were left out, and the account read.
QString OtherAccountsWarning(const QStringList &others, size_t lines, const QString &read);
// The layout as a bookkeeper knows it: "ABSA statement (layout 34)".
QString StatementLayoutName(int32_t code);

class TBnkImport {
public:
    // Creates the reader of `code` and loads the file (or `stream` when not null) into it.
    // Codes without a reader leave no reader and answer true; reader errors are exceptions.
    bool Load(const QString &fileName, QIODevice *stream, int32_t code);
    bool LoadFromFile(const QString &fileName, int32_t code) { return Load(fileName, nullptr, code); }
    bool LoadFromStream(QIODevice *stream, int32_t code) { return Load(QString(), stream, code); }

    // The reader of the last load; null when its layout has none.
    TBankStreamBase *Reader() const { return FReader.get(); }
    bool HeaderOnly = false;
    // Handed to the reader (TBankStreamBase::WantedAccount). A reader of one account refuses
    // an account other than the one its file names.
    QString WantedAccount;
    // Handed to the reader (TBankStreamBase::WantedEncoding, WantedDateOrder).
    QString WantedEncoding;
    TDateOrder WantedDateOrder = TDateOrder::Undecided;

private:
    std::unique_ptr<TBankStreamBase> FReader;
};

} // namespace tillora
