#include "import/uimporter.h"

#include "core/errors.h"
#include "core/globals.h"
#include "core/pausepoint.h"
#include "import/csvfields.h"
#include "import/ofcstream.h"
#include "import/strhelpers.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"
#include "store/fosfdatabase.h"
#include "store/rowwriter.h"
#include "store/textwidths.h"
#include "workspace/continuity.h"
#include "workspace/rulestore.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tillora {

namespace {

const QString kGridDate = QStringLiteral("dd/MM/yyyy");

// Dates are formatted and read for every line: by hand, since Qt's formatter costs
// microseconds a call.
void PutDigits(char16_t *at, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char16_t(u'0' + value % 10);
}

QString GridDateText(const QDate &date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (year < 1 || year > 9999)
        return date.toString(kGridDate);
    char16_t text[10] = {0, 0, u'/', 0, 0, u'/', 0, 0, 0, 0};
    PutDigits(text, day, 2);
    PutDigits(text + 3, month, 2);
    PutDigits(text + 6, year, 4);
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

QString MonthDayText(const QDate &date)
{
    char16_t text[4];
    PutDigits(text, date.month(), 2);
    PutDigits(text + 2, date.day(), 2);
    return QString(reinterpret_cast<const QChar *>(text), 4);
}

// "D" for a deposit or "W", the date as MMDD and the line's number within its date in three
// digits: D0131002 is the second line of 31 January, a deposit.
QString DefaultReference(bool deposit, const QDate &date, int32_t dayLine)
{
    if (dayLine < 0 || dayLine > 999)
        return (deposit ? QStringLiteral("D") : QStringLiteral("W")) + MonthDayText(date) + QString::number(dayLine);
    char16_t text[8];
    text[0] = deposit ? u'D' : u'W';
    PutDigits(text + 1, date.month(), 2);
    PutDigits(text + 3, date.day(), 2);
    PutDigits(text + 5, dayLine, 3);
    return QString(reinterpret_cast<const QChar *>(text), 8);
}

// "dd/MM/yyyy"; other forms of day/month/year through Qt.
QDate GridTextToDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() == 10 && t.at(2) == u'/' && t.at(5) == u'/') {
        int values[3] = {0, 0, 0};
        const int starts[3] = {0, 3, 6};
        const int widths[3] = {2, 2, 4};
        bool digits = true;
        for (int part = 0; part < 3; ++part)
            for (int i = 0; i < widths[part]; ++i) {
                const QChar c = t.at(starts[part] + i);
                digits = digits && c >= u'0' && c <= u'9';
                values[part] = values[part] * 10 + (c.unicode() - u'0');
            }
        if (digits)
            return QDate(values[2], values[1], values[0]);
    }
    const QDate date = QDate::fromString(t, kGridDate);
    return date.isValid() ? date : QDate::fromString(t, QStringLiteral("d/M/yyyy"));
}

// "-12.30": the text CentsToSqlText gives, formatted by hand for the grid's many cells.
QString CentsText(TCents cents)
{
    char16_t text[24];
    int at = 24;
    const bool negative = cents < 0;
    uint64_t value = negative ? uint64_t(-(cents + 1)) + 1 : uint64_t(cents);
    text[--at] = char16_t(u'0' + value % 10);
    value /= 10;
    text[--at] = char16_t(u'0' + value % 10);
    value /= 10;
    text[--at] = u'.';
    do {
        text[--at] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    if (negative)
        text[--at] = u'-';
    return QString(reinterpret_cast<const QChar *>(text + at), 24 - at);
}

// A decimal text of the grid ("-12.30") as cents; false when it is not one.
bool TextToCents(const QString &text, TCents &cents) { return DecimalTextToCents(text, QLatin1Char('.'), cents); }

TCents RecordCents(long double amount) { return TCents(std::llroundl(amount * 100.0L)); }

// Bank descriptions become the ledger text without the characters the accounting packages
// refuse.
QString LedgerText(const QString &description)
{
    // Most descriptions hold none of these: they are kept without a copy.
    if (std::none_of(description.cbegin(), description.cend(),
                     [](QChar c) { return c == u'#' || c == u':' || c == u'?' || c == u'&'; }))
        return description;
    QString text = description;
    text.replace(QLatin1String("&amp;"), QLatin1String(" "));
    text.replace(QLatin1String("&quot;"), QLatin1String(" "));
    for (QChar &c : text)
        if (c == u'#' || c == u':' || c == u'?' || c == u'&')
            c = u' ';
    // "#SERVICE FEES" (the mark banks put on their own fees) becomes "SERVICE FEES", not a text
    // that starts with the blank the mark left.
    return text.trimmed();
}

// The books keep 32 characters of a transaction id: a longer id of the file is stored and
// looked up folded as the OFX reader folds long bank ids, so two ids that differ only past
// the 32nd character stay apart.
QString StoredTransId(const QString &transId)
{
    return transId.size() > 32 ? TOfcStream::FoldedBankId(transId) : transId;
}

QString StoredKey(const QDate &date, const QString &transId)
{
    return QString::number(date.toJulianDay()) + QLatin1Char('|') + StoredTransId(transId);
}

QString Text(const QVariant &value) { return value.isNull() ? QString() : value.toString(); }

// Split lines number themselves from here; a bank line's day line number stays below.
constexpr int32_t kSplitDayLine = 100000;

// A bank description as recognition compares it: blanks collapsed, case ignored (banks change
// neither between downloads, but the books may have kept it from an older reader).
QString RecognitionMemo(const QString &description) { return CollapseBlanks(description).trimmed().toCaseFolded(); }

// Earlier readings of OFX texts kept character references as written ("AT&amp;T") and ended a
// value at a double quote in it; a line stored that way is the same line as the file's when
// its description reads the same with the references decoded, or stops where the file's
// description opens a quote. Both memos are as RecognitionMemo gives them.
bool EarlierReadingAgrees(const QString &storedMemo, const QString &fileMemo)
{
    if (storedMemo.contains(u'&')) {
        QString decoded = storedMemo;
        static const std::pair<const char *, const char *> references[] = {
            {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
        for (const auto &[from, to] : references)
            decoded.replace(QLatin1String(from), QLatin1String(to));
        if (decoded == fileMemo)
            return true;
    }
    return !storedMemo.isEmpty() && fileMemo.startsWith(storedMemo)
        && QStringView(fileMemo).mid(storedMemo.size()).trimmed().startsWith(u'"');
}

// A date column as the books keep it: a date value, or text that starts "YYYY-MM-DD".
QDate StoredDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return value.toDate();
    const QString text = value.toString().trimmed().left(10);
    // The form the books write, read without the format parser (a re-import reads every stored
    // line of the period); anything else goes through it.
    const auto digit = [&text](qsizetype i) { return text.at(i) >= u'0' && text.at(i) <= u'9'; };
    const auto number = [&text](qsizetype from, qsizetype length) {
        int n = 0;
        for (qsizetype i = from; i < from + length; ++i)
            n = n * 10 + (text.at(i).unicode() - u'0');
        return n;
    };
    if (text.size() == 10 && text.at(4) == u'-' && text.at(7) == u'-' && digit(0) && digit(1) && digit(2) && digit(3)
        && digit(5) && digit(6) && digit(8) && digit(9)) {
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        if (date.isValid())
            return date;
    }
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

// The widths of the DnlBanks text columns the importer writes, as the books declare them.
// Statement texts longer than that are cut: the bank's line is stored, not refused.
// A column whose width the schema does not declare is not cut (QString::left(-1)).
int Width(const char *column)
{
    const int width = DnlBanksTextWidth(QLatin1String(column));
    return width > 0 ? width : -1;
}

struct TWidths {
    int Reference = Width("SReference");
    int AccountCode = Width("SAccountCode");
    int Memo = Width("SMemo");
    int Description = Width("SDescription");
    int Allocate = Width("SAllocate");
    int AccountDesc = Width("SAccountDesc");
    int Tax = Width("STaxAccount");
    int CostCode = Width("SCostCode");
};

const TWidths &Widths()
{
    static const TWidths widths;
    return widths;
}

} // namespace

// ---- TRowOptions ------------------------------------------------------------------------------

QString TRowOptions::Value(const QString &name) const
{
    for (const auto &[key, value] : FItems)
        if (key == name)
            return value;
    return QString();
}

void TRowOptions::SetValue(const QString &name, const QString &value)
{
    for (auto &item : FItems) {
        if (item.first == name) {
            item.second = value;
            return;
        }
    }
    FItems.emplace_back(name, value);
}

// ---- grids ------------------------------------------------------------------------------------

double TGrigInterface::GetNumber(int column, int row) const
{
    bool ok = false;
    const double value = GetText(column, row).trimmed().toDouble(&ok);
    return ok ? value : 0;
}

void TGrigInterface::SetNumber(int column, int row, double value)
{
    SetText(column, row, QString::number(value, 'f', 2));
}

int32_t TGrigInterface::KeepObject(std::unique_ptr<TRowOptions> object)
{
    FKept.push_back(std::move(object));
    return int32_t(FKept.size());
}

TRowOptions *TGrigInterface::KeptObject(int32_t handle) const
{
    if (handle < 1 || size_t(handle) > FKept.size())
        return nullptr;
    return FKept[size_t(handle) - 1].get();
}

size_t TVGrid::Cell(int column, int row) const
{
    if (column < 0 || column >= FColumns || row < 0 || row >= FRows)
        throw TTilloraError(QStringLiteral("Grid cell %1,%2 is outside the grid").arg(column).arg(row));
    return size_t(row) * size_t(FColumns) + size_t(column);
}

QString TVGrid::GetText(int column, int row) const { return FTexts[Cell(column, row)]; }
int32_t TVGrid::GetInteger(int column, int row) const { return FIntegers[Cell(column, row)]; }
void TVGrid::SetText(int column, int row, const QString &text) { FTexts[Cell(column, row)] = text; }
void TVGrid::SetInteger(int column, int row, int32_t value) { FIntegers[Cell(column, row)] = value; }

void TVGrid::SetColCount(int count)
{
    // Cells keep their place by row; a new column count starts the grid afresh.
    FColumns = std::max(0, count);
    FTexts.assign(size_t(FColumns) * size_t(FRows), QString());
    FIntegers.assign(size_t(FColumns) * size_t(FRows), 0);
}

void TVGrid::Reserve(int rows)
{
    FTexts.reserve(size_t(FColumns) * size_t(std::max(0, rows)));
    FIntegers.reserve(size_t(FColumns) * size_t(std::max(0, rows)));
}

void TVGrid::SetRowCount(int count)
{
    FRows = std::max(0, count);
    FTexts.resize(size_t(FColumns) * size_t(FRows));
    FIntegers.resize(size_t(FColumns) * size_t(FRows), 0);
}

// ---- the importer -----------------------------------------------------------------------------

struct TTilloraImporter::TStoredLine {
    int64_t RecordNo = 0;
    qint64 Day = 0; // Julian day of DTransDate
    QString TransId;
    QString Memo;          // the bank description as recognition compares it
    TCents BankAmount = 0; // the bank's amount: a split's parent with its split lines
    bool Taken = false;    // recognised as a line of the file being loaded
    int32_t LineKey = 0;
    int32_t DayLine = 0;
    bool Split = false;
    bool Sub = false;
    bool DayLinePending = false; // found at load without a day line: it gets the line's number
    QString Allocate;
    QString Acc;
    QString AccountDesc;
    QString Tax;
    TCents OriginAmt = 0;
    TCents TaxAmount = 0;
    TCents DiscountAmount = 0;
    QString CostCode;
    QString DiscTaxCode;
};

struct TTilloraImporter::TSplitRow {
    TCents Amount = 0;
    bool Fixed = false;
    int32_t Perc = 0; // hundredths of a percent
    QString Tax;
    QString AccDesc;
    QString Gcs;
    QString Account;
    QString LedgerDesc;
};

struct TTilloraImporter::TStagedRow {
    int32_t Record = 0; // 1 + the index of the file line
    int32_t Idx = 0;
    int32_t Stored = 0; // 1 + index into FStored
    int32_t AccountId = 0;
    int32_t DoAdd = 0;
    int32_t NewKey = 0;
    int32_t Splited = 0;
    int32_t SubTransact = 0;
    QDate Date;
    QString Memo;
    TCents Amount = 0;
    QString Acc;
    QString Allocate;
    QString Id;
    QString Ref;
    QString Tax;
    int32_t Sgn = 1;
    QString Ledger;
    QString AccDesc;
    int32_t Deposits = 0;
    TCents DiscountAmount = 0;
    QString CostCode;
    QString DiscTaxCode;
};

TTilloraImporter::TTilloraImporter(TfdmdbBase &connector)
    : FConnector(connector), FDeposits(std::make_unique<TVGrid>(ImportGridColumns)),
      FWithdrawals(std::make_unique<TVGrid>(ImportGridColumns))
{
}

TTilloraImporter::~TTilloraImporter() = default;

void TTilloraImporter::SetGrids(std::unique_ptr<TGrigInterface> deposits, std::unique_ptr<TGrigInterface> withdrawals)
{
    FDeposits = std::move(deposits);
    FWithdrawals = std::move(withdrawals);
}

void ReadDefaultTypes(TfdmdbBase &connector, const QString &statementAccount, QString &withdrawals, QString &deposits)
{
    withdrawals = deposits = QStringLiteral("G");
    TQueryPtr q = connector.OpenQuery(
        QStringLiteral("SELECT SDefWCGS,SDefDCGS from obkparams where WTypeid=3 AND WValue = 19 AND SSearch=?"),
        {statementAccount});
    if (q->First()) {
        withdrawals = (Text(q->Value(0)).trimmed() + QLatin1Char('G')).left(1);
        deposits = (Text(q->Value(1)).trimmed() + QLatin1Char('G')).left(1);
    }
}

void WriteDefaultTypes(TfdmdbBase &connector, const QString &statementAccount, const QString &withdrawals,
                       const QString &deposits)
{
    connector.ExecSQL(
        QStringLiteral("UPDATE obkparams SET SDefWCGS=?,SDefDCGS=? where WTypeid=3 AND WValue = 19 AND SSearch=?"),
        {withdrawals, deposits, statementAccount});
}

void TTilloraImporter::ReadDefaults() { ReadDefaultTypes(FConnector, Account, FWithdrawalDefault, FDepositDefault); }

void TTilloraImporter::ReadStoredLines(const QDate &from, const QDate &to)
{
    FStored.clear();
    FStoredById.clear();
    FStoredByContent.clear();
    FDayLines.clear();
    FStoredFrom = from;
    FStoredTo = to;
    FStoredState = {};
    if (!from.isValid() || !to.isValid())
        return;
    // Only the lines of this account in the file's period can be lines of this file.
    // Through the connection's own interface where the books allow: a re-import reads every
    // stored line of the period.
    TRowReader q(
        FConnector.Connection,
        QStringLiteral(
            "SELECT WRecordNo, DTransDate, STransID, WTransTypeID, WDaylineID, WSplited, BSubTransact, "
            "SAllocate, SACC, SAccountDesc, STaxAccount, FOriginAmt, FTaxAmount, FDiscountAmount, SCostCode, "
            "SDiscTaxCode, SMemo FROM ")
            + FConnector.DnlTable
            + QStringLiteral(" WHERE SAccountCode=? AND DTransDate>=? AND DTransDate<? "
                             "ORDER BY DTransDate, WDaylineID, WRecordNo"),
        {Account, from.toString(QStringLiteral("yyyy-MM-dd")), to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))});
    while (q.Next()) {
        TStoredLine line;
        line.RecordNo = q.Value(0).toLongLong();
        line.Day = StoredDate(q.Value(1)).toJulianDay();
        line.TransId = Text(q.Value(2));
        line.LineKey = q.Value(3).toInt();
        line.DayLine = q.Value(4).toInt();
        line.Split = q.Value(5).toInt() == 1;
        line.Sub = q.Value(6).toInt() == 1;
        line.Allocate = Text(q.Value(7));
        line.Acc = Text(q.Value(8));
        line.AccountDesc = Text(q.Value(9));
        line.Tax = Text(q.Value(10));
        line.OriginAmt = AmountToCents(q.Value(11));
        line.TaxAmount = AmountToCents(q.Value(12));
        line.DiscountAmount = AmountToCents(q.Value(13));
        line.CostCode = Text(q.Value(14));
        line.DiscTaxCode = Text(q.Value(15));
        line.Memo = RecognitionMemo(Text(q.Value(16)));
        line.BankAmount = line.OriginAmt;
        FStoredState.MaxRecordNo = std::max(FStoredState.MaxRecordNo, line.RecordNo);
        FStored.push_back(std::move(line));
    }
    FStoredState.Count = int64_t(FStored.size());

    // A split keeps the bank's line as its parent and adds split lines with the parent's id:
    // together they are the one line the bank sent. A split line without its parent is taken
    // for a line of its own, so that nothing it stands for is stored a second time.
    QHash<QString, int32_t> parents;
    for (size_t i = 0; i < FStored.size(); ++i)
        if (FStored[i].Split && !FStored[i].Sub)
            parents.insert(StoredKey(QDate::fromJulianDay(FStored[i].Day), FStored[i].TransId), int32_t(i));
    std::vector<bool> bankLine(FStored.size(), true);
    for (size_t i = 0; i < FStored.size(); ++i) {
        if (!FStored[i].Sub)
            continue;
        const auto parent = parents.constFind(StoredKey(QDate::fromJulianDay(FStored[i].Day), FStored[i].TransId));
        if (parent == parents.constEnd())
            continue;
        FStored[size_t(*parent)].BankAmount += FStored[i].OriginAmt;
        bankLine[i] = false;
    }
    for (size_t i = 0; i < FStored.size(); ++i) {
        if (!bankLine[i])
            continue;
        const TStoredLine &line = FStored[i];
        FStoredByContent[TContentKey{line.Day, line.BankAmount, line.Memo}].push_back(int32_t(i));
        if (FHasBankIds)
            FStoredById[StoredKey(QDate::fromJulianDay(line.Day), line.TransId)].push_back(int32_t(i));
        if (line.DayLine > 0 && line.DayLine < kSplitDayLine) {
            TDayLines &day = FDayLines[line.Day];
            day.Used.insert(line.DayLine);
            day.Max = std::max(day.Max, line.DayLine);
        }
    }
}

TTilloraImporter::TStoredState TTilloraImporter::ReadStoredState(const QDate &from, const QDate &to)
{
    TStoredState state;
    if (!from.isValid() || !to.isValid())
        return state;
    // The same lines ReadStoredLines reads.
    TRowReader q(
        FConnector.Connection,
        QStringLiteral("SELECT COUNT(*), MAX(WRecordNo) FROM ") + FConnector.DnlTable
            + QStringLiteral(" WHERE SAccountCode=? AND DTransDate>=? AND DTransDate<?"),
        {Account, from.toString(QStringLiteral("yyyy-MM-dd")), to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))});
    if (q.Next()) {
        state.Count = q.Value(0).toLongLong();
        state.MaxRecordNo = q.Value(1).toLongLong();
    }
    return state;
}

std::vector<QString> TTilloraImporter::FileDescriptions() const
{
    const TBankStreamBase &reader = *FLoader.Reader();
    std::vector<QString> descriptions(size_t(reader.GetCount()));
    for (int i = 0; i < reader.GetCount(); ++i)
        descriptions[size_t(i)] = CollapseBlanks(reader.Records.Item(i).Description).left(80);
    return descriptions;
}

std::vector<QString> TTilloraImporter::RecognitionMemos(const std::vector<QString> &descriptions) const
{
    // Needed only when the period holds lines.
    std::vector<QString> memos(FStored.empty() ? 0 : descriptions.size());
    for (size_t i = 0; i < memos.size(); ++i)
        memos[i] = RecognitionMemo(descriptions[i]);
    return memos;
}

// A file line is already stored when a stored bank line of its account and date is still
// unclaimed and is the same line: first the one with the bank's own id of the line, then one
// with the same amount in cents and the same bank description. One stored line answers for
// one file line only, so n identical lines of a file against m stored add max(0, n - m).
// Line numbers and made-up ids play no part: they depend on how a statement was cut and
// ordered, which the bank changes from one download to the next.
std::vector<int32_t> TTilloraImporter::Recognise(const std::vector<QString> &memos)
{
    TBankStreamBase &reader = *FLoader.Reader();
    const int count = reader.GetCount();
    std::vector<int32_t> stored(size_t(count), -1);
    if (FStored.empty())
        return stored;
    auto claim = [this](const std::vector<int32_t> *candidates) -> int32_t {
        if (!candidates)
            return -1;
        for (int32_t index : *candidates)
            if (!FStored[size_t(index)].Taken) {
                FStored[size_t(index)].Taken = true;
                return index;
            }
        return -1;
    };
    if (FHasBankIds) {
        for (int i = 0; i < count; ++i) {
            const TBnkStrRecord &record = reader.Records.Item(i);
            if (!record.BankId)
                continue;
            const auto found = FStoredById.constFind(StoredKey(record.TransDate.date(), record.TransId));
            if (found != FStoredById.constEnd())
                stored[size_t(i)] = claim(&*found);
        }
    }
    for (int i = 0; i < count; ++i) {
        if (stored[size_t(i)] >= 0)
            continue;
        const TBnkStrRecord &record = reader.Records.Item(i);
        const auto found = FStoredByContent.constFind(
            TContentKey{record.TransDate.date().toJulianDay(), RecordCents(record.Amount), memos[size_t(i)]});
        if (found != FStoredByContent.constEnd())
            stored[size_t(i)] = claim(&*found);
    }
    RecogniseEarlierReadings(memos, stored);
    return stored;
}

// Lines still new whose description holds what earlier readings of a text took differently (a
// quote, a character reference) are looked for among the stored lines of their date and amount.
void TTilloraImporter::RecogniseEarlierReadings(const std::vector<QString> &memos, std::vector<int32_t> &stored)
{
    TBankStreamBase &reader = *FLoader.Reader();
    QHash<std::pair<qint64, TCents>, std::vector<int32_t>> byDayAndAmount;
    for (int i = 0; i < reader.GetCount(); ++i) {
        const QString &memo = memos[size_t(i)];
        if (stored[size_t(i)] >= 0 || !(memo.contains(u'"') || memo.contains(u'&')))
            continue;
        if (byDayAndAmount.isEmpty())
            for (auto it = FStoredByContent.cbegin(); it != FStoredByContent.cend(); ++it)
                for (const int32_t index : it.value())
                    byDayAndAmount[{it.key().Day, it.key().Amount}].push_back(index);
        const TBnkStrRecord &record = reader.Records.Item(i);
        const auto found =
            byDayAndAmount.constFind({record.TransDate.date().toJulianDay(), RecordCents(record.Amount)});
        if (found == byDayAndAmount.constEnd())
            continue;
        for (const int32_t index : *found) {
            TStoredLine &line = FStored[size_t(index)];
            if (!line.Taken && EarlierReadingAgrees(line.Memo, memo)) {
                line.Taken = true;
                stored[size_t(i)] = index;
                break;
            }
        }
    }
}

// The file's number of a line within its date, unless a stored line of that date has it: then
// the next number after the date's highest, so that day line numbers (and the references made
// from them) stay apart.
int32_t TTilloraImporter::FreeDayLine(const QDate &date, int32_t fileDayLine)
{
    const auto day = FDayLines.find(date.toJulianDay());
    if (day == FDayLines.end())
        return fileDayLine;
    int32_t number = fileDayLine;
    if (day->Used.contains(number))
        number = day->Max + 1;
    day->Used.insert(number);
    day->Max = std::max(day->Max, number);
    return number;
}

std::vector<int32_t> TTilloraImporter::AssignDayLines(const std::vector<int32_t> &stored)
{
    const TBankStreamBase &reader = *FLoader.Reader();
    std::vector<int32_t> dayLines(size_t(reader.GetCount()), 0);
    QHash<qint64, int32_t> fileDayLines;
    for (int i = 0; i < reader.GetCount(); ++i) {
        const QDate date = reader.Records.Item(i).TransDate.date();
        const int32_t fileDayLine = ++fileDayLines[date.toJulianDay()];
        const int32_t storedIndex = stored[size_t(i)];
        if (storedIndex < 0) {
            dayLines[size_t(i)] = FreeDayLine(date, fileDayLine);
            continue;
        }
        // A recognised line keeps its number; one stored without a number gets one now.
        TStoredLine &line = FStored[size_t(storedIndex)];
        if (!line.Split && !line.Sub && line.DayLine == 0) {
            line.DayLine = FreeDayLine(date, fileDayLine);
            line.DayLinePending = true;
        }
        dayLines[size_t(i)] = line.DayLine > 0 && line.DayLine < kSplitDayLine ? line.DayLine : fileDayLine;
    }
    return dayLines;
}

bool TTilloraImporter::AccountValid(int kind, const QString &code, QString &description)
{
    const QString key = QString::number(kind) + QLatin1Char('|') + code;
    auto it = FValidated.find(key);
    if (it == FValidated.end()) {
        QString found;
        const bool valid = FConnector.ValidateAccount(QStringLiteral("ACCOUNT"), kind, code, found);
        it = FValidated.insert(key, {valid, found});
    }
    description = it->second;
    return it->first;
}

QString TTilloraImporter::AccountDescription(const QString &gcs, const QString &account)
{
    const QString key = gcs + QLatin1Char('|') + account;
    auto it = FDescriptions.find(key);
    if (it == FDescriptions.end())
        it = FDescriptions.insert(key, FConnector.GetAccountDescription(gcs, account));
    return *it;
}

TCents TTilloraImporter::TaxAmount(const QString &taxCode, TCents amount)
{
    const QString key = taxCode + QLatin1Char('|') + QString::number(amount);
    auto it = FTaxAmounts.find(key);
    if (it == FTaxAmounts.end())
        it = FTaxAmounts.insert(key, FConnector.GetTaxAmount(taxCode, amount));
    return *it;
}

bool TTilloraImporter::LoadFile(QIODevice *stream)
{
    Timings = {};
    QElapsedTimer timer;
    timer.start();
    FromDate = Today();
    ToDate = QDate(1900, 1, 1);
    FOldest = Today();
    DepositTotal = WithdrawalTotal = 0;
    NewLines = StoredLines = RuleLines = ProblemLines = 0;
    FileCarriesAllocations = false;
    FEngine.Clear();
    FEngine.OnMatch = [this](const TExpr &rule) { ApplySavedSplit(rule); };
    FDeposits->SetRowCount(0);
    FWithdrawals->SetRowCount(0);
    FValidated.clear();
    FDescriptions.clear();
    FTaxAmounts.clear();
    FSplits.clear();

    FLoader.WantedAccount = WantedAccount;
    FLoader.WantedEncoding = WantedEncoding;
    FLoader.WantedDateOrder = WantedDateOrder;
    FLoader.Load(FileName, stream, LayoutCode);
    TBankStreamBase *reader = FLoader.Reader();
    if (!reader)
        throw TImportError(QStringLiteral("Unable to import the selected file format"), FileName);
    Timings.Read = timer.nsecsElapsed();

    // The account decides which stored lines and defaults belong to the file, so a file
    // without one asks for it before anything is looked up.
    Account = reader->AccountNumber().trimmed();
    if (Account.isEmpty() && OnMissingAccount) {
        const QString supplied = OnMissingAccount().trimmed();
        if (!supplied.isEmpty()) {
            reader->SetAccountNumber(supplied);
            Account = reader->AccountNumber();
        }
    }
    if (Account.isEmpty())
        return false;

    ReadDefaults();
    const int count = reader->GetCount();
    QDate first, last;
    FHasBankIds = false;
    for (int i = 0; i < count; ++i) {
        const TBnkStrRecord &record = reader->Records.Item(i);
        const QDate date = record.TransDate.date();
        if (!first.isValid() || date < first)
            first = date;
        if (!last.isValid() || date > last)
            last = date;
        FHasBankIds = FHasBankIds || record.BankId;
    }
    const std::vector<QString> descriptions = FileDescriptions(); // collapsed, as the lines keep them
    const int64_t beforeStored = timer.nsecsElapsed();
    ReadStoredLines(first, last);
    const std::vector<int32_t> stored = Recognise(RecognitionMemos(descriptions));
    Timings.Recognition = timer.nsecsElapsed() - beforeStored;
    LoadRules(FEngine, FConnector);

    const int64_t beforeLines = timer.nsecsElapsed();
    FBalance = RecordCents(reader->OpeningBalance);
    FDepositRunning = FWithdrawalRunning = 0;
    FDateShown = QDate();
    for (TGrigInterface *grid : {FDeposits.get(), FWithdrawals.get()})
        if (auto *memory = dynamic_cast<TVGrid *>(grid))
            memory->Reserve(count);
    const std::vector<int32_t> dayLines = AssignDayLines(stored);
    for (int i = 0; i < count; ++i) {
        TBnkStrRecord record = reader->GetRecord(i);
        record.Description = descriptions[size_t(i)];
        AddLine(record, dayLines[size_t(i)], stored[size_t(i)], i + 1);
    }
    Timings.Lines = timer.nsecsElapsed() - beforeLines;
    CheckContinuity();
    return true;
}

// A file line becomes a grid row in four steps: it is counted and placed (its totals, its row and
// the cells every line has), the file's own allocation is checked against the books, then either
// what the file proposed is kept or the rules allocate what is still open.
void TTilloraImporter::AddLine(const TBnkStrRecord &record, int32_t dayLine, int32_t stored, int32_t recordIndex)
{
    TRowOptions &options = PlaceLine(record, dayLine, stored, recordIndex);
    const TFileAllocation file = CheckFileAllocation(record);
    FinishLineTexts(record, dayLine);
    if (FileCarriesAllocations) {
        KeepFileAllocation(record, file, options);
        return;
    }
    if (FGrid->GetText(itAccount, FRow).isEmpty())
        AllocateByRules(FGrid->GetText(itLedger, FRow));
}

TRowOptions &TTilloraImporter::PlaceLine(const TBnkStrRecord &record, int32_t dayLine, int32_t stored,
                                         int32_t recordIndex)
{
    FRecord = recordIndex;
    const QDate date = record.TransDate.date();
    FLineKey = MakeLineKey(date, record.Description, record.AccountNo, record.Amount);
    FDoAdd = stored < 0 ? 1 : 0;
    (FDoAdd ? NewLines : StoredLines)++;
    FProblem = record.Problem.isEmpty() ? 0 : 1;
    ProblemLines += FProblem;

    if (!record.AllocAccount.Text().trimmed().isEmpty() || !record.Reference.Text().trimmed().isEmpty())
        FileCarriesAllocations = true;

    FAmount = RecordCents(record.Amount);
    FBalance += FAmount;
    if (FAmount > 0) {
        DepositTotal += FAmount;
        FDepositRunning += FAmount;
        FGridRunning = FDepositRunning;
    } else {
        WithdrawalTotal += FAmount;
        FWithdrawalRunning += FAmount;
        FGridRunning = FWithdrawalRunning;
    }
    TGrigInterface &grid = FAmount > 0 ? *FDeposits : *FWithdrawals;
    FGrid = &grid;
    FRow = grid.RowCount();
    grid.SetRowCount(FRow + 1);
    TRowOptions *options = grid.KeptObject(grid.GetInteger(iiOptions, FRow));
    if (!options) {
        const int32_t handle = grid.KeepObject(std::make_unique<TRowOptions>());
        grid.SetInteger(iiOptions, FRow, handle);
        options = grid.KeptObject(handle);
    }
    if (date < FromDate)
        FromDate = date;
    if (date > ToDate)
        ToDate = date;
    if (date < FOldest)
        FOldest = date;

    grid.SetInteger(iiDoAdd, FRow, FDoAdd);
    grid.SetInteger(iiLineKey, FRow, FLineKey);
    grid.SetInteger(iiSplited, FRow, 0);
    grid.SetInteger(iiSubTransact, FRow, 0);
    grid.SetInteger(iiDayLine, FRow, dayLine);
    grid.SetInteger(iiStored, FRow, stored + 1);
    grid.SetInteger(iiProblem, FRow, FProblem);
    grid.SetInteger(iiRecord, FRow, FRecord);
    if (date != FDateShown) {
        FDateShown = date;
        FDateText = GridDateText(date);
    }
    grid.SetText(itDate, FRow, FDateText);
    grid.SetText(itDescription, FRow, record.Description);
    grid.SetText(itAmount, FRow, CentsText(FAmount));
    // "Balance" is the statement's balance after the line (its opening and the lines up to it),
    // which the bookkeeper holds against the bank's; a total of one tab's lines compares to
    // nothing on the statement.
    grid.SetText(itRunningTotal, FRow, CentsText(FBalance));
    grid.SetText(itTax, FRow, QString());
    grid.SetText(itGcs, FRow, QString());
    grid.SetText(itAccount, FRow, QString());
    return *options;
}

// The file's own allocation, where the books know the account; a blank letter means G. A line
// without one takes the default kind of its side.
TTilloraImporter::TFileAllocation TTilloraImporter::CheckFileAllocation(const TBnkStrRecord &record)
{
    TGrigInterface &grid = *FGrid;
    TFileAllocation file;
    if (!record.AllocGcs.Text().isEmpty()) {
        QString description;
        const QString letter =
            record.AllocGcs.Text().trimmed().isEmpty() ? QStringLiteral("G") : record.AllocGcs.Text();
        if (AccountValid(GcsToAccountKind(record.AllocGcs), record.AllocAccount, description)) {
            file.AccountValid = true;
            grid.SetText(itGcs, FRow, letter);
            grid.SetText(itAccount, FRow, record.AllocAccount);
            grid.SetText(itAccountDesc, FRow, description);
        }
        const QString taxCode = FConnector.FormatTaxCode(record.AllocTax);
        QString taxDescription;
        if (!taxCode.isEmpty() && AccountValid(akVatPayRefund, taxCode, taxDescription)) {
            file.TaxValid = true;
            grid.SetText(itTax, FRow, taxCode);
        }
    }
    if (grid.GetText(itGcs, FRow).isEmpty()) {
        grid.SetText(itGcs, FRow, FAmount >= 0 ? FDepositDefault : FWithdrawalDefault);
        grid.SetText(itAccount, FRow, QString());
    }
    return file;
}

void TTilloraImporter::FinishLineTexts(const TBnkStrRecord &record, int32_t dayLine)
{
    TGrigInterface &grid = *FGrid;
    grid.SetText(itTransId, FRow, record.TransId);
    const QString reference = record.Reference.Text().trimmed();
    grid.SetText(itReference, FRow,
                 !reference.isEmpty() ? QString(record.Reference)
                                      : DefaultReference(FAmount > 0, record.TransDate.date(), dayLine));
    grid.SetText(itLedger, FRow, LedgerText(record.Description));
    grid.SetText(itAccountDesc, FRow, QString());
}

// A file that carries allocations proposes them: only what the books accepted is kept, with the
// file's discount and cost code.
void TTilloraImporter::KeepFileAllocation(const TBnkStrRecord &record, const TFileAllocation &file,
                                          TRowOptions &options)
{
    TGrigInterface &grid = *FGrid;
    options.Clear();
    grid.SetText(itLedger, FRow, record.Description);
    if (!file.AccountValid)
        grid.SetText(itAccount, FRow, QString());
    if (!file.TaxValid)
        grid.SetText(itTax, FRow, QString());
    if (!grid.GetText(itGcs, FRow).isEmpty() && !grid.GetText(itAccount, FRow).isEmpty())
        grid.SetText(itAccountDesc, FRow, AccountDescription(grid.GetText(itGcs, FRow), grid.GetText(itAccount, FRow)));
    options.SetValue(QStringLiteral("Discount"), CentsText(RecordCents(record.DiscountAmount)));
    options.SetValue(QStringLiteral("Disc Tax"), record.DiscountTax);
    options.SetValue(QStringLiteral("Cost Code"), record.CostCode);
}

void TTilloraImporter::AllocateByRules(const QString &ledger)
{
    TGrigInterface &grid = *FGrid;
    QElapsedTimer rules;
    rules.start();
    try {
        QString ruleLedger;
        if (FEngine.Match(ledger, &ruleLedger)) {
            ++RuleLines;
            const TExpr *rule = FEngine.LastMatched();
            if (rule->Kind != RuleKindSplitTemplate) {
                grid.SetText(itGcs, FRow, rule->Gcs);
                grid.SetText(itAccount, FRow, rule->Account);
                grid.SetText(itTax, FRow, rule->TaxCode);
                grid.SetText(itLedger, FRow, ruleLedger);
            }
        }
        // ApplySavedSplit may have appended rows; FRow is still the line's first row.
        if (!grid.GetText(itGcs, FRow).isEmpty() && !grid.GetText(itAccount, FRow).isEmpty()
            && grid.GetText(itAccountDesc, FRow).isEmpty())
            grid.SetText(itAccountDesc, FRow,
                         AccountDescription(grid.GetText(itGcs, FRow), grid.GetText(itAccount, FRow)));
    } catch (const TTilloraError &) {
        // A rule that cannot be applied leaves the line as the defaults made it.
    }
    Timings.Rules += rules.nsecsElapsed();
}

const std::vector<TTilloraImporter::TSplitRow> &TTilloraImporter::SplitRows(int32_t splitId)
{
    auto it = FSplits.find(splitId);
    if (it != FSplits.end())
        return it->second;
    std::vector<TSplitRow> rows;
    TQueryPtr q =
        FConnector.OpenQuery(QStringLiteral("SELECT FAmount, WFixedAmount, WPerc, STaxAccount, SAccDesc, SGCS, "
                                            "SAccount, SLDesc FROM ObkSplit WHERE WSplitID=? ORDER BY WRowID"),
                             {splitId});
    while (q->Next()) {
        TSplitRow row;
        row.Amount = AmountToCents(q->Value(0));
        row.Fixed = q->Value(1).toInt() == 1;
        row.Perc = q->Value(2).toInt();
        row.Tax = Text(q->Value(3));
        row.AccDesc = Text(q->Value(4));
        row.Gcs = Text(q->Value(5));
        row.Account = Text(q->Value(6));
        row.LedgerDesc = Text(q->Value(7));
        rows.push_back(std::move(row));
    }
    return FSplits.emplace(splitId, std::move(rows)).first->second;
}

void TTilloraImporter::ApplySavedSplit(const TExpr &rule)
{
    const std::vector<TSplitRow> &lines = SplitRows(rule.Value);
    if (lines.empty() || !FGrid)
        return;
    TGrigInterface &grid = *FGrid;
    const int firstRow = FRow;
    const QString date = grid.GetText(itDate, firstRow);
    const QString description = grid.GetText(itDescription, firstRow);
    const QString transId = grid.GetText(itTransId, firstRow);
    const QString reference = grid.GetText(itReference, firstRow);
    TCents sum = 0;
    for (size_t j = 0; j < lines.size(); ++j) {
        const TSplitRow &line = lines[j];
        int row = firstRow;
        if (j > 0) {
            row = grid.RowCount();
            grid.SetRowCount(row + 1);
            grid.SetInteger(iiOptions, row, grid.KeepObject(std::make_unique<TRowOptions>()));
        }
        grid.SetInteger(iiDoAdd, row, FDoAdd);
        grid.SetInteger(iiLineKey, row, FLineKey);
        grid.SetInteger(iiProblem, row, FProblem);
        grid.SetInteger(iiRecord, row, FRecord);
        grid.SetInteger(iiSplited, row, j == 0 ? 1 : 0);
        grid.SetInteger(iiSubTransact, row, j == 0 ? 0 : 1);
        if (j > 0)
            grid.SetInteger(iiDayLine, row, row + 100000);
        const TCents amount = line.Fixed ? line.Amount : RoundDivHalfAway(__int128(FAmount) * line.Perc, 10000);
        sum += amount;
        grid.SetText(itDate, row, date);
        grid.SetText(itDescription, row, description);
        grid.SetText(itAmount, row, CentsText(amount));
        grid.SetText(itRunningTotal, row, CentsText(FBalance));
        grid.SetText(itTransId, row, transId);
        grid.SetText(itTax, row, line.Tax);
        grid.SetText(itAccountDesc, row, line.AccDesc);
        grid.SetText(itGcs, row, line.Gcs);
        grid.SetText(itAccount, row, line.Account);
        grid.SetText(itReference, row, reference);
        grid.SetText(itLedger, row, line.LedgerDesc);
        if (grid.GetText(itAccountDesc, row).isEmpty())
            grid.SetText(itAccountDesc, row, AccountDescription(line.Gcs, line.Account));
    }
    // The first line takes what rounding left over, so the lines add up to the bank amount.
    TCents first = 0;
    TextToCents(grid.GetText(itAmount, firstRow), first);
    grid.SetText(itAmount, firstRow, CentsText(first + FAmount - sum));
}

std::vector<TTilloraImporter::TStagedRow> TTilloraImporter::Stage()
{
    std::vector<TStagedRow> rows;
    rows.reserve(size_t(FWithdrawals->RowCount() + FDeposits->RowCount()));
    for (TGrigInterface *grid : {FWithdrawals.get(), FDeposits.get()}) {
        const bool deposits = grid == FDeposits.get();
        for (int r = 0; r < grid->RowCount(); ++r) {
            TStagedRow s;
            s.Id = grid->GetText(itTransId, r);
            if (s.Id.trimmed().isEmpty())
                continue;
            if (LeaveOutProblemLines && grid->GetInteger(iiProblem, r) != 0) {
                // New lines the books do not get; a split counts once, by its first line.
                if (grid->GetInteger(iiSubTransact, r) == 0) {
                    LeftOutLines += grid->GetInteger(iiDoAdd, r) != 0 ? 1 : 0;
                    FLeftOutRecords.push_back(grid->GetInteger(iiRecord, r));
                }
                continue;
            }
            s.Record = grid->GetInteger(iiRecord, r);
            s.Idx = grid->GetInteger(iiDayLine, r);
            s.AccountId = grid->GetInteger(iiAccountId, r);
            s.DoAdd = grid->GetInteger(iiDoAdd, r);
            s.Stored = grid->GetInteger(iiStored, r);
            s.NewKey = grid->GetInteger(iiLineKey, r);
            s.Splited = grid->GetInteger(iiSplited, r);
            s.SubTransact = grid->GetInteger(iiSubTransact, r);
            s.Date = GridTextToDate(grid->GetText(itDate, r));
            if (!s.Date.isValid())
                throw TImportError(
                    QStringLiteral("Line %1 has no valid date: %2").arg(r + 1).arg(grid->GetText(itDate, r)), FileName);
            s.Memo = grid->GetText(itDescription, r);
            if (!TextToCents(grid->GetText(itAmount, r), s.Amount))
                throw TImportError(
                    QStringLiteral("Line %1 has no valid amount: %2").arg(r + 1).arg(grid->GetText(itAmount, r)),
                    FileName);
            s.Acc = grid->GetText(itGcs, r);
            s.Allocate = grid->GetText(itAccount, r);
            s.Ref = grid->GetText(itReference, r);
            s.Tax = grid->GetText(itTax, r);
            s.Sgn = s.Amount >= 0 ? 1 : -1;
            s.Ledger = grid->GetText(itLedger, r);
            s.AccDesc = grid->GetText(itAccountDesc, r);
            s.Deposits = deposits ? 1 : 0;
            if (FileCarriesAllocations) {
                if (const TRowOptions *options = grid->KeptObject(grid->GetInteger(iiOptions, r))) {
                    TextToCents(options->Value(QStringLiteral("Discount")), s.DiscountAmount);
                    s.CostCode = options->Value(QStringLiteral("Cost Code"));
                    s.DiscTaxCode = options->Value(QStringLiteral("Disc Tax"));
                }
            }
            rows.push_back(std::move(s));
        }
    }
    return rows;
}

// The statement against what the books already hold for the account, when it states balances
// (a file without any says nothing of them).
void TTilloraImporter::CheckContinuity()
{
    ContinuityWarnings.clear();
    const TBankStreamBase &reader = *FLoader.Reader();
    bool statesBalances = RecordCents(reader.OpeningBalance) != 0 || RecordCents(reader.ClosingBalance) != 0;
    for (int i = 0; !statesBalances && i < reader.GetCount(); ++i)
        statesBalances = reader.Records.Item(i).HasBalance;
    if (!statesBalances || FromDate > ToDate)
        return;
    ContinuityWarnings = CheckNewStatement(FConnector, Account, FromDate, ToDate, RecordCents(reader.OpeningBalance),
                                           RecordCents(reader.ClosingBalance));
}

void TTilloraImporter::NarrowPeriod(const std::vector<TStagedRow> &rows)
{
    if (rows.empty())
        return;
    FromDate = ToDate = rows.front().Date;
    for (const TStagedRow &row : rows) {
        FromDate = std::min(FromDate, row.Date);
        ToDate = std::max(ToDate, row.Date);
    }
    FOldest = FromDate;
}

void TTilloraImporter::WriteRows(const std::vector<TStagedRow> &rows)
{
    const TWidths &w = Widths();
    const QString table = FConnector.DnlTable;
    CheckSqlIdentifier(table);
    const TModuleType module = FConnector.ModuleType;
    auto *osf = dynamic_cast<TdmOSf *>(&FConnector);
    const bool fromGenerator = osf && (IsOsfFamily(module) || IsLocalMasterFamily(module));
    // The inserted row, one entry per column: its name and how a staged row fills it. A column
    // added here takes its placeholder with it, so no other column's position can shift.
    struct TInsertRow {
        TTilloraImporter &Importer;
        const TStagedRow &Row;
        const TWidths &W;
        int32_t LineId;
        QString Tax;
    };
    struct TInsertColumn {
        const char *Name;
        void (*Bind)(TRowWriter &insert, int index, const TInsertRow &in);
    };
    static const TInsertColumn kInsertColumns[] = {
        {"WDaylineID", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindInt(i, in.Row.Idx); }},
        {"WTransTypeID", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindInt(i, in.Row.NewKey); }},
        {"BReconciled",
         [](TRowWriter &w, int i, const TInsertRow &in) { w.BindInt(i, in.Importer.Reconciled ? 1 : 0); }},
        {"SReference",
         [](TRowWriter &w, int i, const TInsertRow &in) {
             w.BindText(i, QStringView(in.Row.Ref).left(in.W.Reference));
         }},
        {"SAccountCode",
         [](TRowWriter &w, int i, const TInsertRow &in) {
             w.BindText(i, QStringView(in.Importer.Account).left(in.W.AccountCode));
         }},
        {"WLineTypeID", [](TRowWriter &w, int i, const TInsertRow &) { w.BindInt(i, 0); }},
        {"STransID", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindText(i, StoredTransId(in.Row.Id)); }},
        {"DTransDate", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindDate(i, in.Row.Date); }},
        {"DPostedDate", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindDate(i, in.Row.Date); }},
        {"SMemo",
         [](TRowWriter &w, int i, const TInsertRow &in) { w.BindText(i, QStringView(in.Row.Memo).left(in.W.Memo)); }},
        {"SDescription",
         [](TRowWriter &w, int i, const TInsertRow &in) {
             w.BindText(i, QStringView(in.Row.Ledger).left(in.W.Description));
         }},
        {"WLineID", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindInt(i, in.LineId); }},
        {"BUseForBatch", [](TRowWriter &w, int i, const TInsertRow &) { w.BindInt(i, 0); }},
        {"WBatchID", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindInt(i, in.Importer.BatchId); }},
        {"FAmount",
         [](TRowWriter &w, int i, const TInsertRow &in) {
             w.BindAmount(i, in.Row.Amount < 0 ? -in.Row.Amount : in.Row.Amount);
         }},
        {"WAmtSgn", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindInt(i, in.Row.Sgn); }},
        {"BDeposits", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindInt(i, in.Row.Deposits); }},
        {"SAllocate",
         [](TRowWriter &w, int i, const TInsertRow &in) {
             w.BindText(i, QStringView(in.Row.Allocate).left(in.W.Allocate));
         }},
        {"SACC", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindText(i, QStringView(in.Row.Acc).left(1)); }},
        {"WAccountID", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindInt(i, in.Row.AccountId); }},
        {"SAccountDesc",
         [](TRowWriter &w, int i, const TInsertRow &in) {
             w.BindText(i, QStringView(in.Row.AccDesc).left(in.W.AccountDesc));
         }},
        {"STaxAccount", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindText(i, in.Tax); }},
        {"FOriginAmt", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindAmount(i, in.Row.Amount); }},
        {"FUnlinkedAmt", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindAmount(i, in.Row.Amount); }},
        {"BCanExport", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindInt(i, in.Row.Amount != 0 ? 1 : 0); }},
        {"FTaxAmount",
         [](TRowWriter &w, int i, const TInsertRow &in) {
             w.BindAmount(i, in.Tax.trimmed().isEmpty() ? 0 : in.Importer.TaxAmount(in.Tax, in.Row.Amount));
         }},
        {"WSplited", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindInt(i, in.Row.Splited); }},
        {"BSubTransact", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindInt(i, in.Row.SubTransact); }},
        {"DCashFlow", [](TRowWriter &w, int i, const TInsertRow &) { w.BindNull(i); }},
        {"FDiscountAmount", [](TRowWriter &w, int i, const TInsertRow &in) { w.BindAmount(i, in.Row.DiscountAmount); }},
        {"SCostCode",
         [](TRowWriter &w, int i, const TInsertRow &in) {
             if (in.Row.CostCode.isEmpty())
                 w.BindNull(i);
             else
                 w.BindText(i, QStringView(in.Row.CostCode).left(in.W.CostCode));
         }},
        {"SDiscTaxCode",
         [](TRowWriter &w, int i, const TInsertRow &in) {
             if (in.Row.DiscTaxCode.isEmpty())
                 w.BindNull(i);
             else
                 w.BindText(i, QStringView(in.Row.DiscTaxCode).left(in.W.Tax));
         }},
    };
    constexpr int kColumns = int(std::size(kInsertColumns));
    QString columns;
    QString marks;
    for (const TInsertColumn &c : kInsertColumns) {
        columns += (columns.isEmpty() ? QString() : QStringLiteral(",")) + QLatin1String(c.Name);
        marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
    }
    // Firebird books number their rows from the generator; SQLite books number them themselves.
    if (fromGenerator) {
        columns += QStringLiteral(",WRecordNo");
        marks += QStringLiteral(",?");
    }
    TRowWriter insert(FConnector.Connection,
                      QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns
                          + QStringLiteral(") VALUES (") + marks + QLatin1Char(')'));
    TRowWriter update(
        FConnector.Connection,
        QStringLiteral("UPDATE ") + table
            + QStringLiteral(" SET WDaylineID=?,SAllocate=?,SACC=?,SAccountDesc=?,STaxAccount=?,WAccountID=?,"
                             "DSysDate=?,FTaxAmount=?,FDiscountAmount=?,SCostCode=?,SDiscTaxCode=? "
                             "WHERE WRecordNo=?"));
    auto bindOptional = [](TRowWriter &w, int index, const QString &value) {
        if (value.isNull())
            w.BindNull(index);
        else
            w.BindText(index, value);
    };

    // Stored lines recognised at load without a day line get their number, also those whose
    // file line a saved split took over (which the updates below leave alone).
    {
        TRowWriter dayLine(FConnector.Connection,
                           QStringLiteral("UPDATE ") + table + QStringLiteral(" SET WDaylineID=? WHERE WRecordNo=?"));
        for (TStoredLine &stored : FStored) {
            if (!stored.DayLinePending)
                continue;
            dayLine.BindInt(0, stored.DayLine);
            dayLine.BindInt(1, stored.RecordNo);
            dayLine.Exec();
        }
    }

    const QDate today = Today();
    int32_t counter = 0;
    for (const TStagedRow &s : rows) {
        ++counter;
        if (s.DoAdd == 1) {
            const TInsertRow in{*this, s, w, counter, s.Tax.left(w.Tax)};
            for (int i = 0; i < kColumns; ++i)
                kInsertColumns[i].Bind(insert, i, in);
            if (fromGenerator)
                insert.BindInt(kColumns, osf->NextGeneratorValue(QStringLiteral("GEN_PK_DNLBANKS")));
            insert.Exec();
            ++counter;
            RowsAdded = true;
            continue;
        }
        // A recognised line fills in what its stored line lacks; the rows a saved split adds
        // to it were never stored and belong to no stored line.
        if (s.Splited == 1 || s.Stored < 1 || size_t(s.Stored) > FStored.size())
            continue;
        TStoredLine &stored = FStored[size_t(s.Stored) - 1];
        if (stored.Sub || stored.Split)
            continue;
        // What the line had keeps its place unless it was empty or the file brings its own.
        if (stored.Allocate.trimmed().isEmpty() || FileCarriesAllocations) {
            stored.Allocate = s.Allocate.left(w.Allocate);
            stored.Acc = s.Acc.left(1);
            stored.AccountDesc = s.AccDesc.left(w.AccountDesc);
        }
        if (stored.Tax.trimmed().isEmpty() || FileCarriesAllocations)
            stored.Tax = s.Tax.left(w.Tax);
        if (!stored.Tax.trimmed().isEmpty())
            stored.TaxAmount = TaxAmount(stored.Tax, stored.OriginAmt);
        if (FileCarriesAllocations) {
            stored.DiscountAmount = s.DiscountAmount;
            stored.CostCode = s.CostCode.left(w.CostCode);
            stored.DiscTaxCode = s.DiscTaxCode.left(w.Tax);
        }
        update.BindInt(0, stored.DayLine);
        bindOptional(update, 1, stored.Allocate);
        bindOptional(update, 2, stored.Acc);
        bindOptional(update, 3, stored.AccountDesc);
        bindOptional(update, 4, stored.Tax);
        update.BindInt(5, s.AccountId);
        update.BindDate(6, today);
        update.BindAmount(7, stored.TaxAmount);
        update.BindAmount(8, stored.DiscountAmount);
        bindOptional(update, 9, stored.CostCode);
        bindOptional(update, 10, stored.DiscTaxCode);
        update.BindInt(11, stored.RecordNo);
        update.Exec();
    }
}

// Lines another run stored since the load are found again here, inside the save and after the
// books were taken: the second of two imports at once waits for the first and then stores only
// what the first did not. A cheap look at the period tells whether anything changed; only then
// are the stored lines read again.
void TTilloraImporter::RecogniseAgain(std::vector<TStagedRow> &rows, bool always)
{
    if (!always && ReadStoredState(FStoredFrom, FStoredTo) == FStoredState)
        return;
    ReadStoredLines(FStoredFrom, FStoredTo);
    const std::vector<int32_t> stored = Recognise(RecognitionMemos(FileDescriptions()));
    const std::vector<int32_t> dayLines = AssignDayLines(stored);
    const int count = int(stored.size());
    const auto isNew = [&stored, count](int32_t record) {
        return record >= 1 && record <= count && stored[size_t(record - 1)] < 0;
    };
    NewLines = int(std::count(stored.cbegin(), stored.cend(), -1));
    StoredLines = count - NewLines;
    LeftOutLines = int(std::count_if(FLeftOutRecords.cbegin(), FLeftOutRecords.cend(), isNew));
    // A reference the importer made names the line's day line number, so it follows a new one;
    // a reference from the file or the preview stays.
    QHash<int32_t, std::pair<QString, QString>> references;
    for (TStagedRow &row : rows) {
        if (row.Record < 1 || row.Record > count)
            continue;
        const size_t r = size_t(row.Record - 1);
        const bool sub = row.SubTransact == 1;
        row.DoAdd = stored[r] < 0 ? 1 : 0;
        row.Stored = stored[r] < 0 || sub ? 0 : stored[r] + 1;
        if (!sub && row.Idx != dayLines[r]) {
            const bool deposit = row.Deposits == 1;
            references.insert(
                row.Record,
                {DefaultReference(deposit, row.Date, row.Idx), DefaultReference(deposit, row.Date, dayLines[r])});
            row.Idx = dayLines[r];
        }
        const auto reference = references.constFind(row.Record);
        if (reference != references.constEnd() && row.Ref == reference->first)
            row.Ref = reference->second;
    }
}

void TTilloraImporter::SaveOnce(std::vector<TStagedRow> &rows, bool recheck)
{
    TBankStreamBase &reader = *FLoader.Reader();
    QElapsedTimer timer;
    timer.start();
    // One unit: every line, the batch, the period and the balance, or nothing at all. The batch
    // counter is taken first, so the batch number and the lines found stored are this unit's
    // alone until it ends.
    TfdmdbBase::TWork work(FConnector, TfdmdbBase::TWork::Strict);
    FConnector.TakeBatchCounter();
    PauseAt("import-locked");
    RecogniseAgain(rows, recheck);
    Timings.Recheck = timer.nsecsElapsed();
    BatchId = FConnector.NextBatchNumber();
    WriteRows(rows);
    Timings.Write = timer.nsecsElapsed() - Timings.Recheck;
    if (RowsAdded)
        FConnector.WriteSetting(0, QStringLiteral("GEN_NextBat_NBR"), QString::number(BatchId + 1), QString());
    // The view's period moves to the statement's dates, unless the period the user set already
    // holds them: a bookkeeper looking at the quarter who imports its last month keeps the
    // quarter. A statement without lines has no period (its From would lie after its To and
    // hide every line of the account).
    if (FromDate <= ToDate) {
        const QDate shownFrom = FConnector.ReadDateSetting(1, QStringLiteral("saveAsFROM_") + Account, QDate());
        const QDate shownTo = FConnector.ReadDateSetting(1, QStringLiteral("saveAsTo_") + Account, QDate());
        const bool holds = shownFrom.isValid() && shownTo.isValid() && shownFrom <= FromDate && ToDate <= shownTo;
        if (!holds) {
            FConnector.WriteDateSetting(1, QStringLiteral("saveAsFROM_") + Account, FromDate);
            FConnector.WriteDateSetting(1, QStringLiteral("saveAsTo_") + Account, ToDate);
        }
    }
    FConnector.WriteSetting(0, QStringLiteral("date_oldest"), FOldest.toString(QStringLiteral("yyyy-MM-dd")),
                            QString());
    // A balance row names its batch: only a save that added lines has one of its own.
    if (RowsAdded) {
        const TCents open = RecordCents(reader.OpeningBalance);
        const TCents close = RecordCents(reader.ClosingBalance);
        FConnector.SaveBalance(Account, BatchId, FromDate, ToDate, open, close, close - open);
        KeepContinuityWarnings(FConnector, BatchId, ContinuityWarnings);
    }
    work.Commit();
}

bool TTilloraImporter::Save()
{
    // Another run's work that met this save's (Firebird's update conflict, a deadlock) is
    // waited for by the engine; the save then starts again and finds that run's lines.
    constexpr int kAttempts = 5;
    QElapsedTimer timer;
    timer.start();
    LastError.clear();
    try {
        if (!FLoader.Reader())
            throw TImportError(QStringLiteral("No statement was loaded"), FileName);
        PauseAt("import-save");
        FConnector.EnsureBatchCounter();
        for (int attempt = 1;; ++attempt) {
            RowsAdded = false;
            LeftOutLines = 0;
            FLeftOutRecords.clear();
            std::vector<TStagedRow> rows = Stage();
            Timings.Stage = timer.nsecsElapsed();
            if (LeftOutLines > 0)
                NarrowPeriod(rows);
            try {
                SaveOnce(rows, attempt > 1);
                break;
            } catch (const TBooksBusyError &e) {
                if (e.Kind() != TBooksBusyError::Conflict || attempt == kAttempts)
                    throw;
            }
        }
    } catch (const TTilloraError &e) {
        LastError = e.Message();
        RowsAdded = false;
        Timings.Save = timer.nsecsElapsed();
        return false;
    }
    FConnector.BankAccount = Account;
    GlobalVars.CurrentBank.StatementAccount = Account;
    Timings.Save = timer.nsecsElapsed();
    return true;
}

} // namespace tillora
