// ISO 20022 cash-management reports: camt.052 (intraday report), camt.053 (statement) and
// camt.054 (debit/credit notification), every version. Banks write the same elements under
// each version's namespace, so elements are known by their names alone. A file that declares a
// DTD is refused: entity declarations are the one way text could turn into markup.
#include "core/errors.h"
#include "import/stdstreams.h"
#include "import/textdecode.h"

#include <QXmlStreamReader>

namespace tillora {

namespace {

// The XML reader's message as a clause of ours.
QString Reason(const QXmlStreamReader &xml)
{
    // QXmlStreamReader ends its messages with a full stop and Fail adds one after the reason, so
    // "Premature end of document." is cut here to avoid "document.. Nothing was read".
    QString text = xml.errorString();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The parts of one TxDtls that can end up in a statement line. CreditorRef serves only when there
// is no unstructured remittance text, and AdditionalInfo only when the names and remittance give
// nothing.
struct TTxDetails {
    QString AcctSvcrRef;
    QString CreditorName, DebtorName;
    QStringList Unstructured;
    QString CreditorRef;
    QString AdditionalInfo;
};

// One Ntry, held as the file's text until its end tag. FinishEntry converts it there because the
// sign of the amount, the choice of party name and the fallback between the dates each need
// several child elements together.
struct TEntry {
    int Line = 0;
    QString Amount;
    QString Currency;
    QString CreditDebit;
    QString Status;
    QString BookingDate, ValueDate;
    QString AcctSvcrRef;
    QString AdditionalInfo;
    // Set when the entry holds a Btch element. A batch entry with a single TxDtls is then not
    // described as if that one transaction were the whole entry.
    bool Batch = false;
    std::vector<TTxDetails> Details;
};

// A Bal as written. Each one in the statement is collected, and FinishStatement picks the opening
// and closing balance once the full list is known.
struct TBalance {
    int Line = 0;
    QString Type, Amount, Currency, CreditDebit;
};

// The names of the open elements as one "Document/BkToCstmrStmt/Stmt/..." text, so that the
// path below any of them is a view into it rather than a text joined for every element.
class TElementPath {
public:
    // Each start is the offset where the element's part of the text begins, its slash included.
    // For Document/BkToCstmrStmt/Stmt the starts are 0, 8 and 22; the root alone has no slash
    // before it.
    void Push(QStringView name)
    {
        FStarts.push_back(FText.size());
        if (!FStarts.empty() && FStarts.size() > 1)
            FText += QLatin1Char('/');
        FText += name;
    }
    // Cutting at the recorded start removes the slash along with the name, so the text is again
    // exactly the parent's path. The stack must not be empty.
    void Pop()
    {
        FText.truncate(FStarts.back());
        FStarts.pop_back();
    }
    size_t Size() const { return FStarts.size(); }
    bool Empty() const { return FStarts.empty(); }
    // The innermost open element's name; the 1 skips the slash that every element but the root
    // carries. Needs an open element. The view is good only until the next Push or Pop.
    QStringView Back() const
    {
        const qsizetype start = FStarts.back() + (FStarts.size() > 1 ? 1 : 0);
        return QStringView(FText).sliced(start);
    }
    // The path below the element at `depth` (0 for the root): its descendants' names.
    QStringView Below(size_t depth) const
    {
        // With nothing open below `depth` the path is empty. Otherwise it starts after the slash
        // of the next element: with starts 0, 8 and 22, Below(0) begins at 9 and gives
        // "BkToCstmrStmt/Stmt", and Below(1) begins at 23 and gives "Stmt".
        if (depth + 1 >= FStarts.size())
            return {};
        return QStringView(FText).sliced(FStarts[depth + 1] + 1);
    }

private:
    QString FText;
    // One entry for each open element, so its size is the nesting depth and the index of an
    // element is its depth.
    std::vector<qsizetype> FStarts;
};

// The separator appears only when both trimmed texts hold something, so a missing name or
// remittance leaves no stray blank.
QString Joined(const QString &a, const QString &b, const QString &between = QStringLiteral(" "))
{
    const QString x = a.trimmed(), y = b.trimmed();
    return x.isEmpty() ? y : y.isEmpty() ? x : x + between + y;
}

// Walks the XML once. Read drives the parser and sees the end tags, Element sorts each start tag
// by its path, and FinishEntry and FinishStatement turn the collected texts into lines and
// balances. The state is never reset as a whole, so one reader serves one file.
class TCamtReader {
public:
    TCamtReader(const QString &fileName, int32_t layout) : FFileName(fileName), FLayout(layout) {}
    std::vector<TStdStatement> Read(const QByteArray &bytes, const QString &decoded);

private:
    // Ends the whole load, not just the line: the exception leaves Read before any statement is
    // handed over, which is what makes "Nothing was read" true.
    [[noreturn]] void Fail(int line, const QString &why) const
    {
        throw TImportError(QStringLiteral("Line %1: %2. Nothing was read from the file.").arg(line).arg(why), FFileName,
                           line);
    }
    void Element(QXmlStreamReader &xml);
    void FinishEntry();
    void FinishStatement();
    int64_t Cents(const QString &amount, const QString &indicator, int line, const QString &what) const;

    QString FFileName;
    int32_t FLayout;
    TElementPath FStack;
    // Each depth means something only while its flag below is true. An end tag closes a section
    // only when its depth equals the recorded one, so elements nested deeper inside the section
    // leave it open.
    size_t FStatementDepth = 0, FBalanceDepth = 0, FEntryDepth = 0, FDetailsDepth = 0;
    bool FInStatement = false, FInBalance = false, FInEntry = false, FInDetails = false;
    bool FRootSeen = false;
    std::vector<TStdStatement> FStatements;
    // Belong to the statement being read and are cleared at its start tag; otherwise a second
    // statement that lacks an IBAN or a currency would take over the first one's.
    QString FStatementId, FAccountIban, FAccountOther, FAccountCurrency, FOtherCurrency;
    std::vector<TBalance> FBalances;
    TEntry FEntry;
};

// The file writes amounts and direction apart; this joins them into one signed number. An amount
// that converts to 1250 gives -1250 with DBIT and 1250 with CRDT. An indicator that is missing or
// different fails the load, since guessing the direction could turn a payment into a receipt.
int64_t TCamtReader::Cents(const QString &amount, const QString &indicator, int line, const QString &what) const
{
    int64_t cents = 0;
    QString fault;
    if (!DecimalTextCents(amount, QLatin1Char('.'), &cents, &fault))
        Fail(line, QStringLiteral("the amount of %1 does not read: %2").arg(what, fault));
    if (indicator == QLatin1String("DBIT"))
        return -cents;
    if (indicator != QLatin1String("CRDT"))
        Fail(line, QStringLiteral("%1 has no CdtDbtInd of CRDT or DBIT").arg(what));
    return cents;
}

// The date part of an ISO date or date-time as written: the bank's day, whatever its zone.
QDate IsoDate(const QString &text) { return QDate::fromString(text.trimmed().left(10), Qt::ISODate); }

// Names the other side of the movement: when money leaves the account that is the creditor, when
// it arrives the debtor. Free remittance text is preferred to the structured reference.
QString DetailsText(const TTxDetails &d, bool debit)
{
    const QString name = debit ? d.CreditorName : d.DebtorName;
    const QString remittance = d.Unstructured.isEmpty() ? d.CreditorRef : d.Unstructured.join(QLatin1Char(' '));
    return Joined(name, remittance);
}

void TCamtReader::FinishEntry()
{
    FInEntry = false;
    const TEntry &e = FEntry;
    // An entry without any status passes the test below as booked. One with another status is
    // dropped before its amount is looked at, so a fault in its amount does not fail the file.
    const QString status = e.Status.trimmed();
    // Pending and information-only entries are not booked yet; the bank lists them again once
    // they are.
    if (!status.isEmpty() && status != QLatin1String("BOOK"))
        return;
    const QString what = QStringLiteral("the entry (Ntry) on line %1").arg(e.Line);
    if (e.Amount.isEmpty())
        Fail(e.Line, QStringLiteral("the entry (Ntry) has no Amt"));
    TStdLine line;
    line.SourceLine = e.Line;
    // The reversal indicator is not read: the credit/debit indicator already gives the
    // direction the reversal moved the money in.
    line.Cents = Cents(e.Amount, e.CreditDebit.trimmed(), e.Line, what);
    // The booking date leads and the value date stands in for it, and the other way round below:
    // an entry with only a value date of 2021-04-03 gets that day in both fields. Without a
    // readable date the line is kept and carries a Problem, whereas an unreadable amount stops the
    // load.
    const QString dateText = !e.BookingDate.isEmpty() ? e.BookingDate : e.ValueDate;
    line.Date = IsoDate(dateText);
    line.EffectiveDate = e.ValueDate.isEmpty() ? line.Date : IsoDate(e.ValueDate);
    if (!line.Date.isValid())
        line.Problem = dateText.isEmpty() ? QStringLiteral("it has neither a booking nor a value date")
                                          : QStringLiteral("its date %1 is not a date").arg(dateText.trimmed());
    line.BankId = e.AcctSvcrRef.trimmed();
    // With several transactions, the reference of one would identify only a part of the entry, so
    // the fallback is limited to exactly one.
    if (line.BankId.isEmpty() && e.Details.size() == 1)
        line.BankId = e.Details.front().AcctSvcrRef.trimmed();
    const bool debit = line.Cents < 0;
    // A single transaction outside a batch describes the entry best by its party and remittance.
    // Otherwise the bank's text for the whole entry is used, and only when that is blank are the
    // transactions' own texts strung together.
    if (e.Details.size() == 1 && !e.Batch) {
        line.Description = DetailsText(e.Details.front(), debit);
        if (line.Description.isEmpty())
            line.Description = !e.AdditionalInfo.trimmed().isEmpty() ? e.AdditionalInfo.trimmed()
                                                                     : e.Details.front().AdditionalInfo.trimmed();
    } else if (!e.AdditionalInfo.trimmed().isEmpty() || e.Details.empty()) {
        line.Description = e.AdditionalInfo.trimmed();
    } else {
        QStringList parts;
        for (const TTxDetails &d : e.Details) {
            const QString text = DetailsText(d, debit);
            parts.append(text.isEmpty() ? d.AdditionalInfo.trimmed() : text);
        }
        // Transactions without any text would otherwise leave empty places between the slashes.
        parts.removeAll(QString());
        line.Description = parts.join(QStringLiteral(" / "));
    }
    line.SourceText = line.Description;
    // The first booked entry that names a currency decides; FinishStatement uses it only when
    // neither the account nor a balance names one.
    if (FOtherCurrency.isEmpty())
        FOtherCurrency = e.Currency;
    FStatements.back().Lines.push_back(std::move(line));
}

void TCamtReader::FinishStatement()
{
    FInStatement = false;
    TStdStatement &statement = FStatements.back();
    statement.Name = FStatementId;
    statement.Account = !FAccountIban.isEmpty() ? FAccountIban : FAccountOther;
    QString balanceCurrency;
    const TBalance *opening = nullptr, *previous = nullptr, *closing = nullptr;
    // The first balance of each type wins and later ones of that type are passed over. The
    // pointers stay good because FBalances does not change in this method.
    for (const TBalance &b : FBalances) {
        if (balanceCurrency.isEmpty())
            balanceCurrency = b.Currency;
        if (b.Type == QLatin1String("OPBD") && !opening)
            opening = &b;
        else if (b.Type == QLatin1String("PRCD") && !previous)
            previous = &b;
        else if (b.Type == QLatin1String("CLBD") && !closing)
            closing = &b;
    }
    // PRCD is the closing balance of the previous period, which is where this one opens, so it
    // serves when there is no OPBD, whichever order the file lists them in.
    if (!opening)
        opening = previous;
    if (opening) {
        statement.HasOpening = true;
        statement.Opening = Cents(opening->Amount, opening->CreditDebit.trimmed(), opening->Line,
                                  QStringLiteral("the opening balance (Bal)"));
    }
    if (closing) {
        statement.HasClosing = true;
        statement.Closing = Cents(closing->Amount, closing->CreditDebit.trimmed(), closing->Line,
                                  QStringLiteral("the closing balance (Bal)"));
    }
    statement.Currency = !FAccountCurrency.isEmpty() ? FAccountCurrency
        : !balanceCurrency.isEmpty()                 ? balanceCurrency
                                                     : FOtherCurrency;
}

// Handles one start tag. A leaf it wants is read to its end tag and popped here; any other element
// stays on the stack, and Read pops it at its end tag. Each branch must keep to one of the two, or
// the paths of all later elements go wrong.
void TCamtReader::Element(QXmlStreamReader &xml)
{
    const QStringView name = xml.name();
    const int line = int(xml.lineNumber());
    // Taken before the push, so it equals the index the element gets on the stack: 0 for Document,
    // 2 for Stmt.
    const size_t depth = FStack.Size(); // of the element now starting
    const auto text = [&] {
        // A leaf's text; markup inside it is an error of the file, not more text.
        const QString leaf = name.toString();
        // The name is copied first because it is a view into the parser's current token, which
        // this call moves past.
        const QString value = xml.readElementText();
        if (xml.hasError())
            Fail(int(xml.lineNumber()), QStringLiteral("the element %1 does not read: %2").arg(leaf, Reason(xml)));
        return value;
    };
    if (!FRootSeen) {
        FRootSeen = true;
        if (name != QLatin1String("Document"))
            Fail(line, QStringLiteral("the file is XML but not an ISO 20022 document (its root is %1)").arg(name));
    }
    if (!FInStatement) {
        // Statements sit at Document (0), the message element (1), Stmt (2). Other elements there,
        // such as GrpHdr, are only pushed, so nothing inside them is taken for statement data.
        if (depth == 2
            && (name == QLatin1String("Stmt") || name == QLatin1String("Rpt") || name == QLatin1String("Ntfctn"))) {
            FInStatement = true;
            FStatementDepth = depth;
            FStatements.emplace_back();
            FStatementId.clear();
            FAccountIban.clear();
            FAccountOther.clear();
            FAccountCurrency.clear();
            FOtherCurrency.clear();
            FBalances.clear();
        }
        FStack.Push(name);
        return;
    }
    FStack.Push(name);
    const size_t rel = depth - FStatementDepth; // 1 for a child of the statement
    // The innermost section is asked first: FInEntry is still true inside the details, and the
    // entry's paths must not be tried on their children.
    if (FInDetails) {
        const QStringView path = FStack.Below(FDetailsDepth);
        if (path == QLatin1String("Refs/AcctSvcrRef"))
            FEntry.Details.back().AcctSvcrRef = text();
        else if (path == QLatin1String("RltdPties/Cdtr/Nm") || path == QLatin1String("RltdPties/Cdtr/Pty/Nm"))
            FEntry.Details.back().CreditorName = text();
        else if (path == QLatin1String("RltdPties/Dbtr/Nm") || path == QLatin1String("RltdPties/Dbtr/Pty/Nm"))
            FEntry.Details.back().DebtorName = text();
        else if (path == QLatin1String("RmtInf/Ustrd"))
            FEntry.Details.back().Unstructured.append(text().trimmed());
        else if (path == QLatin1String("RmtInf/Strd/CdtrRefInf/Ref") && FEntry.Details.back().CreditorRef.isEmpty())
            FEntry.Details.back().CreditorRef = text();
        else if (path == QLatin1String("AddtlTxInf"))
            FEntry.Details.back().AdditionalInfo = text();
        else
            return;
        FStack.Pop(); // readElementText consumed the end of the element
        return;
    }
    if (FInEntry) {
        const QStringView path = FStack.Below(FEntryDepth);
        if (path == QLatin1String("NtryDtls/TxDtls")) {
            FInDetails = true;
            FDetailsDepth = depth;
            FEntry.Details.emplace_back();
            return;
        }
        if (path == QLatin1String("NtryDtls/Btch")) {
            FEntry.Batch = true;
            return;
        }
        if (path == QLatin1String("Amt")) {
            // The attribute has to be read before text(), which moves the parser on to the end
            // tag, where there are no attributes.
            FEntry.Currency = xml.attributes().value(QLatin1String("Ccy")).toString();
            FEntry.Amount = text();
        } else if (path == QLatin1String("CdtDbtInd")) {
            FEntry.CreditDebit = text();
        } else if (path == QLatin1String("Sts/Cd")) {
            // Newer versions write the status as a code inside Sts, older ones as its text.
            FEntry.Status = text();
        } else if (path == QLatin1String("BookgDt/Dt") || path == QLatin1String("BookgDt/DtTm")) {
            FEntry.BookingDate = text();
        } else if (path == QLatin1String("ValDt/Dt") || path == QLatin1String("ValDt/DtTm")) {
            FEntry.ValueDate = text();
        } else if (path == QLatin1String("AcctSvcrRef")) {
            FEntry.AcctSvcrRef = text();
        } else if (path == QLatin1String("AddtlNtryInf")) {
            FEntry.AdditionalInfo = text();
        } else {
            return;
        }
        FStack.Pop();
        return;
    }
    if (FInBalance) {
        const QStringView path = FStack.Below(FBalanceDepth);
        TBalance &b = FBalances.back();
        if (path == QLatin1String("Tp/CdOrPrtry/Cd"))
            b.Type = text().trimmed();
        else if (path == QLatin1String("Amt")) {
            // As for the entry, Ccy is read before the text moves the parser off the start tag.
            b.Currency = xml.attributes().value(QLatin1String("Ccy")).toString();
            b.Amount = text();
        } else if (path == QLatin1String("CdtDbtInd"))
            b.CreditDebit = text();
        else
            return;
        FStack.Pop();
        return;
    }
    // Only direct children of the statement open an entry or a balance, and each starts from an
    // empty record so that nothing carries over from the one before.
    if (rel == 1 && name == QLatin1String("Ntry")) {
        FInEntry = true;
        FEntryDepth = depth;
        FEntry = TEntry();
        FEntry.Line = line;
        return;
    }
    if (rel == 1 && name == QLatin1String("Bal")) {
        FInBalance = true;
        FBalanceDepth = depth;
        FBalances.emplace_back();
        FBalances.back().Line = line;
        return;
    }
    // Full paths keep like-named elements apart: "Id" is the statement's own id, while the Id
    // elements under Acct have longer paths.
    const QStringView path = FStack.Below(FStatementDepth);
    if (path == QLatin1String("Id"))
        FStatementId = text().trimmed();
    else if (path == QLatin1String("Acct/Id/IBAN"))
        FAccountIban = text().trimmed();
    else if (path == QLatin1String("Acct/Id/Othr/Id"))
        FAccountOther = text().trimmed();
    else if (path == QLatin1String("Acct/Ccy"))
        FAccountCurrency = text().trimmed();
    else
        return;
    FStack.Pop();
}

std::vector<TStdStatement> TCamtReader::Read(const QByteArray &bytes, const QString &decoded)
{
    QXmlStreamReader xml;
    if (decoded.isNull())
        xml.addData(bytes);
    else
        xml.addData(decoded);
    // atEnd() is also true after a parse error, so a broken or truncated file leaves the loop
    // normally and is caught by the hasError test after it.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Fail does not return, so this case and the next need no break.
            Fail(int(xml.lineNumber()), QStringLiteral("the file declares a DTD, which no ISO 20022 file has"));
        case QXmlStreamReader::EntityReference:
            Fail(int(xml.lineNumber()), QStringLiteral("the file refers to an entity it does not define"));
        case QXmlStreamReader::StartElement:
            Element(xml);
            break;
        case QXmlStreamReader::EndElement: {
            // The ending element is still on the stack, hence the 1. Leaves read by Element never
            // arrive here, as their end tags are already consumed.
            const size_t depth = FStack.Size() - 1;
            if (FInDetails && depth == FDetailsDepth)
                FInDetails = false;
            else if (FInEntry && depth == FEntryDepth)
                FinishEntry();
            else if (FInBalance && depth == FBalanceDepth)
                FInBalance = false;
            else if (FInStatement && depth == FStatementDepth)
                FinishStatement();
            FStack.Pop();
            break;
        }
        case QXmlStreamReader::Characters:
            // Collects a status written directly inside Sts. The entry open makes the stack
            // FEntryDepth + 1 deep and Sts adds one more. Where the status is in Sts/Cd, the
            // blanks around Cd trim to nothing and leave the code as it is.
            if (FInEntry && !FInDetails && FStack.Size() == FEntryDepth + 2 && FStack.Back() == QLatin1String("Sts"))
                FEntry.Status += xml.text().trimmed();
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        const QString element = FStack.Empty() ? QStringLiteral("the document") : FStack.Back().toString();
        Fail(int(xml.lineNumber()),
             QStringLiteral("the XML does not read inside %1 (column %2): %3")
                 .arg(element)
                 .arg(xml.columnNumber())
                 .arg(Reason(xml)));
    }
    if (!FRootSeen)
        Fail(1, QStringLiteral("the file holds no XML element"));
    if (FStatements.empty())
        Fail(int(xml.lineNumber()), QStringLiteral("the document holds no statement (Stmt, Rpt or Ntfctn)"));
    // A member is not moved by a plain return, so without the move the whole list would be copied.
    return std::move(FStatements);
}

} // namespace

bool TCamtStream::LoadFromFile(const QString &fileName, QIODevice *stream)
{
    FileName = fileName;
    Warnings.clear();
    const QByteArray bytes = ReadStatementBytes(fileName, stream);
    // The XML declares its own encoding; a name the user gives overrides a declaration that lies.
    QString decoded;
    if (!WantedEncoding.trimmed().isEmpty()) {
        decoded = DecodeText(bytes, EncodingUtf8);
    } else {
        // This only fills the reader's Encoding field. `decoded` stays null on this path, so the
        // parser gets the raw bytes and works out their encoding itself.
        Encoding = EncodingUtf8;
        if (bytes.startsWith("\xFF\xFE"))
            Encoding = EncodingUtf16LE;
        else if (bytes.startsWith("\xFE\xFF"))
            Encoding = EncodingUtf16BE;
    }
    // A new reader for each load starts with clear flags and an empty stack. Publish runs only
    // after Read has returned, so a file that fails half-way hands over none of its statements.
    TCamtReader reader(fileName, LayoutCode);
    Publish(reader.Read(bytes, decoded));
    return true;
}

} // namespace tillora
