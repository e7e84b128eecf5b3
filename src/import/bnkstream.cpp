/*
 * Keeps the lines read from a bank statement and picks the reader that fills them. Load turns a
 * layout code into a class name and that into a reader, hands it the caller's wishes, lets it
 * read, then checks and sorts the result. AddLine gives a record its id and RegisterRecord numbers
 * records whose ids agree; both follow the order in which lines come, so sorting has to wait until
 * after them. The names from BankStreamClassName are also the keys of the reader and caption
 * tables and must be spelled alike in all three.
 */
#include "import/bnkstream.h"

#include "core/errors.h"
#include "import/csvstreams.h"
#include "import/detect.h"
#include "import/ofcstream.h"
#include "import/sheetstreams.h"
#include "import/stdstreams.h"
#include "import/strhelpers.h"

#include <algorithm>

namespace tillora {

// Day zero of Delphi's and OLE Automation's date numbers; UTC keeps it free of time zone shifts.
QDateTime ZeroDateTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC); }

// ---- TBnkStrIndexes -------------------------------------------------------------------------

int32_t TBnkStrIndexes::Add(const TBnkStrRecord &record)
{
    // The id as the index stores it: a key has the same capacity as the record's TransId.
    int32_t &count = FCounts[record.TransId.Text()];
    // The count before this record is its ordinal: three equal ids get 0, 1 and 2. A new key
    // starts at 0.
    const int32_t before = count;
    ++count;
    ++FTotal;
    return before;
}

void TBnkStrIndexes::Clear()
{
    FCounts.clear();
    FTotal = 0;
}

// Spells the counts out again: "A" held twice and "B" once give B 0, A 0, A 1. Keys go down and
// occurrences up, and sorting here makes the order independent of the container. FTotal is the sum
// of the counts, so the reserved size fits.
std::vector<TOfcKey> TBnkStrIndexes::Entries() const
{
    QStringList keys = FCounts.keys();
    std::sort(keys.begin(), keys.end(), std::greater<QString>());
    std::vector<TOfcKey> entries;
    entries.reserve(static_cast<size_t>(FTotal));
    for (const QString &key : keys)
        for (int32_t occurrence = 0, count = FCounts.value(key); occurrence < count; ++occurrence)
            entries.push_back(TOfcKey{key, occurrence});
    return entries;
}

// ---- TBnkStrRecords -------------------------------------------------------------------------

TBnkStrRecord &TBnkStrRecords::NewRecord()
{
    // Each record has its own allocation, so the reference given out stays valid while the list
    // grows and when SortByDate reorders it, until Clear.
    FItems.push_back(std::make_unique<TBnkStrRecord>());
    return *FItems.back();
}

// To be called once per record, after its TransId is final: a second call would count it again,
// and a later change of id would leave the index counting the old one.
void TBnkStrRecords::RegisterRecord(TBnkStrRecord &record) { record.DupOrdinal = FIndexes.Add(record); }

void TBnkStrRecords::Clear()
{
    FItems.clear();
    FIndexes.Clear();
}

void TBnkStrRecords::SortByDate()
{
    // Lines of one day must keep the bank's order: their ids were numbered in that order. The
    // sort key is taken once per record rather than once per comparison.
    std::vector<std::pair<qint64, std::unique_ptr<TBnkStrRecord>>> keyed;
    keyed.reserve(FItems.size());
    for (auto &item : FItems)
        keyed.emplace_back(item->TransDate.toMSecsSinceEpoch(), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        FItems[i] = std::move(keyed[i].second);
}

// ---- TBankStreamBase ------------------------------------------------------------------------

bool TBankStreamBase::IsRecognised() const { return OfxMarkerSeen || OfcMarkerSeen; }

void TBankStreamBase::WriteOfcHeader()
{
    throw TImportError(QStringLiteral("Only the OFC reader writes an OFC header"), FileName);
}

void TBankStreamBase::WriteOfcFooter()
{
    throw TImportError(QStringLiteral("Only the OFC reader writes an OFC footer"), FileName);
}

QDateTime TBankStreamBase::ParseDate(const QString &text) { return ParseStatementDate(text, 2022, false); }

int TBankStreamBase::GetCount() const { return Records.Count(); }

// The tillora:: is needed: without it the name would find this method, which would call itself
// without end.
QString TBankStreamBase::NormaliseLine(const QString &text) { return tillora::NormaliseLine(text); }

// The cut to the last 20 characters comes last, so commas and control characters take up no
// places. "12,345" gives "12345"; a number of 24 digits loses its first four.
QString CleanAccountNumber(const QString &text)
{
    QString number = text;
    number.remove(QLatin1Char(','));
    number = TrimControl(number);
    if (number.size() > 20)
        number = number.right(20);
    return number;
}

void TBankStreamBase::SetAccountNumber(const QString &text)
{
    if (text != FAccountNumber)
        FAccountNumber = CleanAccountNumber(text);
}

// Detection runs on first use and its answer is kept, except for LayoutUnknown, where the next
// call tries again. Load sets the code itself, which spares the detection.
int32_t TBankStreamBase::GetFormat()
{
    if (LayoutCode == LayoutUnknown)
        LayoutCode = DetectFormat();
    return LayoutCode;
}

int32_t TBankStreamBase::DetectFormat() const { return DetectFileFormat(FileName, nullptr); }

// Gives a copy with the reader's account number put in at this moment, so a number found after the
// line was stored still shows. Changes to the copy don't reach Records.
TBnkStrRecord TBankStreamBase::GetRecord(int index) const
{
    TBnkStrRecord record = Records.Item(index);
    record.AccountNo = TrimControl(FAccountNumber);
    return record;
}

void TBankStreamBase::SortByDate() { Records.SortByDate(); }

// A null idText means the description as the record stored it; an empty one that isn't null is
// used as given. The day's next sequence number goes into the id, so adding the same lines in
// another order can change their ids. Both dates start out equal, and DupOrdinal stays 0 until
// RegisterRecord.
TBnkStrRecord &TBankStreamBase::AddLine(TDaySequence &sequence, const QDateTime &date, const QString &description,
                                        long double amount, const QString &idText)
{
    TBnkStrRecord &record = Records.NewRecord();
    record.DupOrdinal = 0;
    record.EffectiveDate = date;
    record.TransDate = date;
    record.Description = description;
    record.Amount = amount;
    record.TransType = 700;
    record.TransId = MakeTransId(idText.isNull() ? record.Description.Text() : idText, sequence.Next(date.date()),
                                 static_cast<double>(amount), date.date());
    return record;
}

// Two separate tests, because one date can move both ends when the period starts out with its
// start after its end. With 5 to 9 March, the 12th moves the end alone.
void TBankStreamBase::WidenPeriod(const QDateTime &date)
{
    if (date < StartDate)
        StartDate = date;
    if (date > EndDate)
        EndDate = date;
}

// ---- TBnkImport -----------------------------------------------------------------------------

QString BankStreamClassName(int32_t code)
{
    // Several codes share one reader. A code without a case gives an empty name, which Load takes
    // as nothing to read and StatementLayoutName shows as a bare layout number.
    switch (code) {
    case 0:
    case 1:
        return QStringLiteral("TOfcStream");
    case 7:
        return QStringLiteral("TBidVestStream");
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 17:
        return QStringLiteral("TSdtZaCsvStream");
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
        return QStringLiteral("TNedBankZACsvStream");
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 41:
    case 54:
        return QStringLiteral("TFnbZaCsvStream");
    case 32:
    case 33:
    case 46:
    case 47:
    case 48:
    case 56:
    case 58:
    case 59:
        return QStringLiteral("TFnbXlsxStream");
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
        return QStringLiteral("TAbsaZaCsvStream");
    case 42:
    case 43:
    case 44:
        return QStringLiteral("TInvestecXlsStream");
    case 45:
        return QStringLiteral("TNedNamCsvStream");
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
        return QStringLiteral("TQvCapitecCsvStream");
    case 57:
        return QStringLiteral("TZambiaXlsStream");
    case LayoutMt940:
    case LayoutMt942:
        return QStringLiteral("TSwiftMtStream");
    case LayoutCamt052:
    case LayoutCamt053:
    case LayoutCamt054:
        return QStringLiteral("TCamtStream");
    case LayoutQif:
        return QStringLiteral("TQifStream");
    default:
        return QString();
    }
}

QString OtherAccountsWarning(const QStringList &others, size_t lines, const QString &read)
{
    // The three texts go in by one arg call, so a percent sign inside an account isn't taken for a
    // placeholder. One line gives "1 line was left out", three give "3 lines were left out".
    return QStringLiteral("The file also holds statements of account %1, whose %2 left out; the lines of account %3 "
                          "were read. To import another account's lines, choose it among the file's statement "
                          "accounts.")
        .arg(others.join(QStringLiteral(", ")),
             lines == 1 ? QStringLiteral("1 line was") : QStringLiteral("%1 lines were").arg(lines), read);
}

QString StatementLayoutName(int32_t code)
{
    static const std::map<QString, const char *> kinds = {
        {QStringLiteral("TOfcStream"), "OFX/OFC statement"},
        {QStringLiteral("TFnbZaCsvStream"), "FNB statement"},
        {QStringLiteral("TSdtZaCsvStream"), "Standard Bank statement"},
        {QStringLiteral("TNedBankZACsvStream"), "Nedbank statement"},
        {QStringLiteral("TAbsaZaCsvStream"), "ABSA statement"},
        {QStringLiteral("TNedNamCsvStream"), "Nedbank Namibia statement"},
        {QStringLiteral("TQvCapitecCsvStream"), "Capitec statement"},
        {QStringLiteral("TInvestecXlsStream"), "Investec statement"},
        {QStringLiteral("TFnbXlsxStream"), "bank spreadsheet"},
        {QStringLiteral("TZambiaXlsStream"), "Zambian statement"},
        {QStringLiteral("TBidVestStream"), "Bidvest card statement"},
    };
    // Layout 41 is read by TFnbZaCsvStream, so without this test it would be called an FNB
    // statement.
    if (code == 41)
        return QStringLiteral("Tillora statement (layout 41)");
    const auto it = kinds.find(BankStreamClassName(code));
    return it == kinds.end() ? QStringLiteral("layout %1").arg(code)
                             : QStringLiteral("%1 (layout %2)").arg(QString::fromLatin1(it->second)).arg(code);
}

namespace {

// The reader classes this build contains, by class name.
std::unique_ptr<TBankStreamBase> CreateBankStream(const QString &className)
{
    using TFactory = std::unique_ptr<TBankStreamBase> (*)();
    // The table holds functions, not readers, so a reader is made only when asked for; an unlisted
    // name gives null, which Load turns into an error.
    static const std::map<QString, TFactory> factories = {
        {QStringLiteral("TOfcStream"), [] { return std::unique_ptr<TBankStreamBase>(new TOfcStream); }},
        {QStringLiteral("TFnbZaCsvStream"), [] { return std::unique_ptr<TBankStreamBase>(new TFnbZaCsvStream); }},
        {QStringLiteral("TSdtZaCsvStream"), [] { return std::unique_ptr<TBankStreamBase>(new TSdtZaCsvStream); }},
        {QStringLiteral("TNedBankZACsvStream"),
         [] { return std::unique_ptr<TBankStreamBase>(new TNedBankZACsvStream); }},
        {QStringLiteral("TAbsaZaCsvStream"), [] { return std::unique_ptr<TBankStreamBase>(new TAbsaZaCsvStream); }},
        {QStringLiteral("TNedNamCsvStream"), [] { return std::unique_ptr<TBankStreamBase>(new TNedNamCsvStream); }},
        {QStringLiteral("TQvCapitecCsvStream"),
         [] { return std::unique_ptr<TBankStreamBase>(new TQvCapitecCsvStream); }},
        {QStringLiteral("TInvestecXlsStream"), [] { return std::unique_ptr<TBankStreamBase>(new TInvestecXlsStream); }},
        {QStringLiteral("TFnbXlsxStream"), [] { return std::unique_ptr<TBankStreamBase>(new TFnbXlsxStream); }},
        {QStringLiteral("TZambiaXlsStream"), [] { return std::unique_ptr<TBankStreamBase>(new TZambiaXlsStream); }},
        {QStringLiteral("TBidVestStream"), [] { return std::unique_ptr<TBankStreamBase>(new TBidVestStream); }},
        {QStringLiteral("TSwiftMtStream"), [] { return std::unique_ptr<TBankStreamBase>(new TSwiftMtStream); }},
        {QStringLiteral("TCamtStream"), [] { return std::unique_ptr<TBankStreamBase>(new TCamtStream); }},
        {QStringLiteral("TQifStream"), [] { return std::unique_ptr<TBankStreamBase>(new TQifStream); }},
    };
    const auto it = factories.find(className);
    return it == factories.end() ? nullptr : it->second();
}

} // namespace

// The old reader goes first, so a load that fails never leaves the last file's lines behind. A
// code without a reader gives true with FReader empty.
bool TBnkImport::Load(const QString &fileName, QIODevice *stream, int32_t code)
{
    FReader.reset();
    const QString className = BankStreamClassName(code);
    if (className.isEmpty())
        return true;
    FReader = CreateBankStream(className);
    if (!FReader)
        throw TImportError(QStringLiteral("Statement layout %1 is read by %2, which is not part of this build yet")
                               .arg(code)
                               .arg(className),
                           fileName);
    // Set before LoadFromFile, since reading depends on it: TBidVestStream, for one, takes the
    // account number from FileName.
    FReader->HeaderOnly = HeaderOnly;
    FReader->WantedAccount = WantedAccount;
    FReader->WantedEncoding = WantedEncoding;
    FReader->WantedDateOrder = WantedDateOrder;
    FReader->LayoutCode = code;
    FReader->FileName = fileName;
    FReader->LoadFromFile(fileName, stream);
    // A file of one account holds no other; its lines are never read as another account's.
    const QString wanted = CleanAccountNumber(WantedAccount);
    // WantedAccount is cleaned by the same rule as the reader's own number, so commas don't make
    // them differ. A file whose account number wasn't found is let through, and one that lists
    // statement accounts isn't judged here.
    if (!wanted.isEmpty() && FReader->StatementAccounts.isEmpty() && !FReader->AccountNumber().isEmpty()
        && FReader->AccountNumber() != wanted)
        throw TImportError(QStringLiteral("The file holds no statement of account %1; it holds account %2")
                               .arg(wanted, FReader->AccountNumber()),
                           fileName);
    // The check comes before the sort and sees the lines in the order the reader left them;
    // sorting is last, once ids and ordinals are settled.
    FReader->CheckStatement();
    FReader->SortByDate();
    return true;
}

} // namespace tillora
