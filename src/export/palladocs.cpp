/*
 * Turns the selected bank lines into XML documents for Palladium, then saves them as files or
 * hands them to a loaded library. Both ways feed the rows one by one to a TPalladBuilder, whose
 * Add settles the document number and appends to the text and item list of one kind. Only when all
 * rows are through is Documents asked for the finished XML. The direct way then sends each
 * document, lets ReadPalladReply match the answer against the numbers sent, and marks the lines
 * found accepted. TLibraryApi wraps the C functions of the library behind TPalladApi.
 */
#include "export/palladocs.h"

#include "core/errors.h"
#include "core/filesync.h"
#include "core/globals.h"
#include "export/exportoutput.h"
#include "core/palladapi.h"
#include "core/palladlib.h"
#include "store/fdatabase.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLibrary>
#include <QLocale>

namespace tillora {

namespace {

// Part of every number sent, compared with tblJournalEntryDocCB and with the replies. With another
// prefix, documents of earlier runs would no longer be recognised.
const QString kDocPrefix = QStringLiteral("TILLORAJE-");
// The declared encoding has to agree with the toUtf8 conversions in WriteTrace and in
// TLibraryApi::Process.
const QString kXmlHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
// Counts characters before escaping: an ampersand uses up one of the 50 although it is written as
// five.
constexpr int kCommentWidth = 50;

// Puts the text in as it stands, so anything that can hold markup characters must go through
// PalladText first. An empty text still gives both tags, as in the department of a journal line.
QString Element(const QString &name, const QString &text)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + text + QStringLiteral("</") + name + QLatin1Char('>');
}

QString Escaped(const QString &text)
{
    // Built character by character in one pass, so the ampersand of an entity just added is never
    // escaped again: "A&B <x>" becomes "A&amp;B &lt;x&gt;".
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

TCents Abs(TCents v) { return v < 0 ? -v : v; }

const QString &ItemName(TPalladDocKind kind)
{
    // Indexed by the value of the enum, so the order here must follow TPalladDocKind, and a new
    // kind needs its name here or the lookup reads past the end. These must also equal the element
    // names Add writes for each item.
    static const QString names[] = {QStringLiteral("receiptAndPaymentJournal"), QStringLiteral("payment"),
                                    QStringLiteral("receipt")};
    return names[int(kind)];
}

// A failed write raises TExportError, which in a direct run ends the posting and shows up as its
// Failure.
void WriteTrace(const QString &path, const QString &text)
{
    QString error;
    if (!SaveWholeFile(path, text.toUtf8(), error))
        throw TExportError(QStringLiteral("The trace file %1 could not be written: %2").arg(path, error));
}

} // namespace

// Used to wrap the content in Documents and again to check the root of the reply, so a changed
// name alters what is sent and what is accepted as an answer.
QString PalladRoot(TPalladDocKind kind)
{
    switch (kind) {
    case TPalladDocKind::Journals:
        return QStringLiteral("receiptAndPaymentJournals");
    case TPalladDocKind::Payments:
        return QStringLiteral("payments");
    case TPalladDocKind::Receipts:
        return QStringLiteral("receipts");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can point out a kind without a case.
    return QString();
}

QString PalladFileStem(TPalladDocKind kind)
{
    switch (kind) {
    case TPalladDocKind::Journals:
        return QStringLiteral("ReceiptAndPayment");
    case TPalladDocKind::Payments:
        return QStringLiteral("ProcessPayments");
    case TPalladDocKind::Receipts:
        return QStringLiteral("ProcessReceipts");
    }
    return QString();
}

// The name passed to the library to choose the operation. It equals the file stem for payments and
// receipts but not for journals, so the two functions cannot stand in for each other.
QString PalladMethod(TPalladDocKind kind)
{
    switch (kind) {
    case TPalladDocKind::Journals:
        return QStringLiteral("ProcessReceiptAndPaymentJournals");
    case TPalladDocKind::Payments:
        return QStringLiteral("ProcessPayments");
    case TPalladDocKind::Receipts:
        return QStringLiteral("ProcessReceipts");
    }
    return QString();
}

QString PalladReplyPath(TPalladDocKind kind)
{
    return QLatin1Char('/') + PalladRoot(kind) + QLatin1Char('/') + ItemName(kind);
}

QString PalladTraceStem(TPalladDocKind kind, bool reply)
{
    switch (kind) {
    case TPalladDocKind::Journals:
        return reply ? QStringLiteral("PR_Res") : QStringLiteral("PR_Export");
    case TPalladDocKind::Payments:
        return reply ? QStringLiteral("Pymt_Res") : QStringLiteral("Pymt_Export");
    case TPalladDocKind::Receipts:
        return reply ? QStringLiteral("Rcpt_Res") : QStringLiteral("Rcpt_Export");
    }
    return QString();
}

// Number 42 gives TILLORAJE-00000042. The 8 is a minimum width, so a longer number keeps all its
// digits.
QString PalladDocNo(qint64 number) { return kDocPrefix + QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0')); }

QString PalladJournalAmount(TCents cents)
{
    const bool negative = cents < 0;
    // Negated as unsigned, because the smallest signed value has no positive counterpart and
    // negating it directly would overflow.
    const uint64_t m = negative ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
    // The cents are multiplied by ten to fill three decimals, and the whole part is padded to two
    // digits: 123456 gives 1234.560, 5 gives 00.050 and -5 gives -00.050.
    return (negative ? QStringLiteral("-") : QString()) + QStringLiteral("%1").arg(m / 100, 2, 10, QLatin1Char('0'))
        + QLatin1Char('.') + QStringLiteral("%1").arg((m % 100) * 10, 3, 10, QLatin1Char('0'));
}

QString PalladAmount(TCents cents) { return CentsToSqlText(cents); }

QString PalladText(const QString &text, int width) { return Escaped(width > 0 ? text.left(width) : text); }

// Keeps a reference to the connector, which must therefore outlive the builder; each Add reads the
// table name from it anew.
TPalladBuilder::TPalladBuilder(TfdmdbBase &connector, QString bankCode, bool negDeposit)
    : FConnector(connector), FBankCode(std::move(bankCode)), FNegDeposit(negDeposit)
{
}

// Lists the invoices linked to a bank line, one element each, and returns an empty text when there
// are none. A direction of -1 turns the sign, so that the invoice amounts agree with the negative
// total of a refund.
QString TPalladBuilder::OpenItemLines(qint64 recordNo, int direction)
{
    QString lines;
    // A null linked amount fails the comparison and drops out, as does a blank document number,
    // while a null WTransType is read as 0 and stays in.
    TQueryPtr q =
        FConnector.OpenQuery(QStringLiteral("SELECT SDocNo,FLinkedAmt FROM ObkOpenItem WHERE FLinkedAmt<>0 and "
                                            "(Coalesce(SDocNo,'')<>'') AND WRecordNo=? AND Coalesce(WTransType,0)<>1"),
                             {recordNo});
    while (q->Next())
        lines += QStringLiteral("<line>")
            + Element(QStringLiteral("invoiceDocNo"), PalladText(q->Value(0).toString().trimmed()))
            + Element(QStringLiteral("amount"), AmountText(AmountToCents(q->Value(1)) * direction))
            + QStringLiteral("</line>");
    return lines;
}

bool TPalladBuilder::Add(const TExportRow &row)
{
    const QString allocate = row.Allocate.trimmed();
    // Tested before a number is looked up or taken, so a line that is passed over here never uses
    // one up and its row in the books is not touched.
    if (row.CanExport != 1 || allocate.isEmpty() || row.Amount == 0)
        return false;
    // A table name cannot be a bound parameter and is joined into the statements below, so it is
    // checked first.
    CheckSqlIdentifier(FConnector.DnlTable);

    // The number the line already carries, or a new one stored on the line before it is used:
    // a document never leaves without its number kept in the books.
    // A number that cannot be read stops the run: taking a new one could post the line twice.
    qint64 number = 0;
    {
        // The inner block releases this query before the UPDATE of the same row further down. A
        // missing row or a null leaves the number at 0, which leads to a new one.
        const TQueryPtr q = FConnector.OpenQuery(QStringLiteral("SELECT WTCTRANSID FROM ") + FConnector.DnlTable
                                                     + QStringLiteral(" WHERE WRecordNo=?"),
                                                 {row.RecordNo});
        if (q->First() && !q->Value(0).isNull())
            number = q->Value(0).toLongLong();
    }
    // Remembers whether the number comes from an earlier run, since only then can the package
    // already hold it. A stored 0 or negative value counts as none.
    const bool hadNumber = number > 0;
    if (!hadNumber) {
        try {
            number = FConnector.NextExportDocNumber();
            if (number <= 0)
                throw TDatabaseError(QStringLiteral("the books gave no document number"));
            TfdmdbBase::TWork work(FConnector, TfdmdbBase::TWork::Strict);
            FConnector.ExecSQL(QStringLiteral("UPDATE ") + FConnector.DnlTable
                                   + QStringLiteral(" SET WTCTRANSID=? WHERE WRecordNo=?"),
                               {number, row.RecordNo});
            work.Commit();
        } catch (const TTilloraError &e) {
            throw TExportError(QStringLiteral("No document number could be kept for the line %1: %2")
                                   .arg(row.RecordNo)
                                   .arg(e.Message()));
        }
    }
    const QString docNo = PalladDocNo(number);
    // A journal the package holds already was posted by an earlier run.
    if (hadNumber
        && FConnector
                .QueryString(QStringLiteral("SELECT strJEDocID FROM  tblJournalEntryDocCB WHERE strJEDocID=?"), {docNo})
                .trimmed()
            == docNo)
        return false;

    // One count runs across all three kinds, and journals use it as their line number: when a
    // supplier payment is added first and a journal second, that journal's lineNo is 2.
    ++FLines;
    const QString docDate = row.PostedDate.toString(QStringLiteral("yyyy-MM-dd"));
    const QString taxAccount = row.TaxAccount.trimmed();
    // A blank tax account becomes 00 and "1" becomes 01; a longer code is not shortened.
    const QString taxCode =
        taxAccount.isEmpty() ? QStringLiteral("00") : taxAccount.rightJustified(2, QLatin1Char('0'));
    // Signs are dropped here. From now on the payment flag and, for refunds, the direction tell
    // which way the money went.
    const TCents amount = Abs(row.Amount);
    const TCents tax = Abs(row.TaxAmount);
    const QString comment = Element(QStringLiteral("comment"), PalladText(row.Description, kCommentWidth));
    // The added G makes a blank account type count as G; otherwise the first letter decides, in
    // either case, so "customer" gives C.
    const QString kind = (row.Acc.trimmed() + QLatin1Char('G')).left(1).toUpper();

    if (kind == QLatin1String("G") || kind == QLatin1String("T")) {
        const bool payment = row.Amount < 0;
        // The net amount is total less tax, both already positive. A line of -115.00 with tax of
        // -15.00 gives amount 100.000, tax 15.000 and total 115.000, and lands on the payment
        // side.
        const QString line = QStringLiteral("<line>") + Element(QStringLiteral("lineNo"), QString::number(FLines))
            + Element(QStringLiteral("accountNumber"), PalladText(allocate))
            + Element(QStringLiteral("department"), QString())
            + Element(QStringLiteral("reference"), PalladText(row.Reference))
            + Element(QStringLiteral("taxCode"), PalladText(taxCode))
            + Element(QStringLiteral("amount"), PalladJournalAmount(Abs(amount - tax)))
            + Element(QStringLiteral("tax"), PalladJournalAmount(tax))
            + Element(QStringLiteral("total"), PalladJournalAmount(amount)) + QStringLiteral("</line>");
        QString journal = QStringLiteral("<receiptAndPaymentJournal>") + Element(QStringLiteral("docNo"), docNo)
            + Element(QStringLiteral("docDate"), docDate)
            + Element(QStringLiteral("accountNumber"), PalladText(FBankCode)) + comment
            + Element(QStringLiteral("currencyCode"), QStringLiteral("ZAR"))
            + Element(QStringLiteral("exchangeRate"), QStringLiteral("1.00"));
        // Both totals are written for either side, with a plain zero on the one that does not
        // apply.
        if (payment)
            journal += Element(QStringLiteral("paymentsTotal"), PalladJournalAmount(amount))
                + Element(QStringLiteral("receiptsTotal"), QStringLiteral("0.00"));
        else
            journal += Element(QStringLiteral("paymentsTotal"), QStringLiteral("0.00"))
                + Element(QStringLiteral("receiptsTotal"), PalladJournalAmount(amount));
        journal += Element(QStringLiteral("updateMethod"), QStringLiteral("DETAIL"));
        if (payment)
            journal += QStringLiteral("<paymentLines>") + line
                + QStringLiteral("</paymentLines><receiptLines></receiptLines>");
        else
            journal += QStringLiteral("<receiptLines>") + line
                + QStringLiteral("</receiptLines><paymentLines></paymentLines>");
        journal += QStringLiteral("</receiptAndPaymentJournal>");
        (payment ? FPaymentJournals : FReceiptJournals) += journal;
        (payment ? FPaymentJournalItems : FJournalItems).append(TPalladItem{docNo, row.RecordNo});
        return true;
    }

    // What is neither G nor T is a payment or a receipt. The side comes from the Deposit flag
    // here, whereas journals go by the sign of the amount.
    int direction = 1;
    bool payment = !row.Deposit;
    // A supplier's refund is a negative payment, a customer's refund a negative receipt.
    if (FNegDeposit && ((row.Deposit && kind == QLatin1String("S")) || (!row.Deposit && kind == QLatin1String("C")))) {
        // Moves the refund to the other document and turns its sign. 200.00 returned by a supplier
        // arrives as a deposit, yet becomes a payment with a prepayment and total of minus 200.00.
        // Without FNegDeposit it would stay a positive receipt.
        direction = -1;
        payment = !payment;
    }
    const QString signedAmount = PalladAmount(direction * amount);
    const QString openItems = OpenItemLines(row.RecordNo, direction);
    // Either form carries the whole sum in prepayment or deposit and in the total, leaving
    // paymentAmount or receiptAmount at zero; the linked invoices follow as lines, and that
    // element may be empty.
    if (payment) {
        FPayments += QStringLiteral("<payment>") + Element(QStringLiteral("vendNumber"), PalladText(allocate))
            + Element(QStringLiteral("docNo"), docNo) + Element(QStringLiteral("docDate"), docDate)
            + QStringLiteral("<tenderType>EFT</tenderType>")
            + Element(QStringLiteral("intAccount"), PalladText(FBankCode)) + QStringLiteral("<source></source>")
            + comment + QStringLiteral("<department></department>")
            + QStringLiteral("<exchangeRate>1.00</exchangeRate><currencycode>ZAR</currencycode>")
            + Element(QStringLiteral("paymentAmount"), QStringLiteral("0.00"))
            + Element(QStringLiteral("prepayment"), signedAmount) + Element(QStringLiteral("total"), signedAmount)
            + QStringLiteral("<lines>") + openItems + QStringLiteral("</lines></payment>");
        FPaymentItems.append(TPalladItem{docNo, row.RecordNo});
    } else {
        FReceipts += QStringLiteral("<receipt>") + Element(QStringLiteral("custNumber"), PalladText(allocate))
            + Element(QStringLiteral("docNo"), docNo) + Element(QStringLiteral("docDate"), docDate)
            + QStringLiteral("<tenderType>EFT</tenderType>")
            + Element(QStringLiteral("intAccount"), PalladText(FBankCode)) + comment
            + QStringLiteral("<department></department>")
            + QStringLiteral("<exchangeRate>1</exchangeRate><currencycode>ZAR</currencycode>")
            + Element(QStringLiteral("receiptAmount"), QStringLiteral("0.00"))
            + Element(QStringLiteral("deposit"), signedAmount) + Element(QStringLiteral("total"), signedAmount)
            + QStringLiteral("<lines>") + openItems + QStringLiteral("</lines></receipt>");
        FReceiptItems.append(TPalladItem{docNo, row.RecordNo});
    }
    return true;
}

// Wraps the collected text in its head and root without changing the builder. A kind without
// content gives no document, so the result may be empty.
QList<TPalladDocument> TPalladBuilder::Documents() const
{
    QList<TPalladDocument> docs;
    auto add = [&](TPalladDocKind kind, const QString &content, const QList<TPalladItem> &items) {
        if (content.isEmpty())
            return;
        const QString root = PalladRoot(kind);
        docs.append({kind,
                     kXmlHead + QLatin1Char('<') + root + QLatin1Char('>') + content + QStringLiteral("</") + root
                         + QLatin1Char('>'),
                     items});
    };
    // The order of the two texts must equal the order of the two item lists, payments before
    // receipts.
    add(TPalladDocKind::Journals, FPaymentJournals + FReceiptJournals, FPaymentJournalItems + FJournalItems);
    add(TPalladDocKind::Payments, FPayments, FPaymentItems);
    add(TPalladDocKind::Receipts, FReceipts, FReceiptItems);
    return docs;
}

TPalladReply ReadPalladReply(const QString &replyText, TPalladDocKind kind, const QStringList &sent)
{
    TPalladReply reply;
    // Leaves Accepted true with no accepted numbers, so the caller goes on to the next document
    // and marks nothing for this one.
    if (replyText.trimmed().isEmpty())
        return reply;
    QDomDocument doc;
    QString parseError;
    if (!doc.setContent(replyText, &parseError)) {
        reply.Accepted = false;
        reply.Errors << QStringLiteral("Unable to real Palladium result XML:") + parseError;
        return reply;
    }
    const QDomElement root = doc.documentElement();
    // A reply with this root holds a message instead of items; its first 140 characters become the
    // error.
    if (root.tagName() == QLatin1String("incompatible")) {
        reply.Accepted = false;
        reply.Errors << root.text().left(140);
        return reply;
    }
    if (root.tagName() != PalladRoot(kind)) {
        // A reply to some other document says nothing about ours.
        reply.Accepted = false;
        reply.Errors << QStringLiteral("Unable to real Palladium result XML:") + QStringLiteral("unexpected reply ")
                + root.tagName();
        return reply;
    }
    // Each item is judged by itself. With three items of which the second fails, the first and
    // third still enter AcceptedDocNos while Accepted turns false.
    for (QDomElement item = root.firstChildElement(ItemName(kind)); !item.isNull();
         item = item.nextSiblingElement(ItemName(kind))) {
        const QString status = item.firstChildElement(QStringLiteral("status")).text().trimmed();
        const QString message = item.firstChildElement(QStringLiteral("errorMessage")).text().trimmed();
        const QDomElement docNoElement = item.firstChildElement(QStringLiteral("docNo"));
        const QString docNo = docNoElement.text().trimmed();
        QString key = docNo;
        // The vendor number only labels the error lines of a payment that came back without a
        // docNo element.
        if (docNoElement.isNull() && kind == TPalladDocKind::Payments)
            key = item.firstChildElement(QStringLiteral("vendNumber")).text().trimmed();
        const bool success = status.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0;
        // A duplicate key means the document is already there, so it counts like a success
        // whatever the status says.
        const bool duplicate =
            message.contains(QLatin1String("Cannot insert duplicate key in object"), Qt::CaseInsensitive);
        if (success || duplicate) {
            // Only a number of this document marks a line; a vendor number never does.
            if (!docNoElement.isNull() && sent.contains(docNo)) {
                // A number the reply repeats is listed once.
                if (!reply.AcceptedDocNos.contains(docNo))
                    reply.AcceptedDocNos << docNo;
            } else {
                // Leaves Accepted true: the missing number is reported and marks no line, but does
                // not keep the next document from being sent.
                reply.Errors << key + QStringLiteral(":") + status
                        + QStringLiteral(",no document number of this export in the reply");
            }
            continue;
        }
        reply.Accepted = false;
        reply.Errors << key + QLatin1Char(':') + status + QLatin1Char(',') + message;
        // Ends the reading here; after any other failed status the remaining items are still read
        // for accepted numbers.
        if (status.compare(QLatin1String("Invalid XML"), Qt::CaseInsensitive) == 0)
            break;
    }
    return reply;
}

namespace {

// Load must have returned true before Process is called, because Process uses the function
// pointers without testing them.
class TLibraryApi : public TPalladApi {
public:
    ~TLibraryApi() override
    {
        // The object goes back through the library's own function. The code is still loaded then,
        // as members are destroyed after this body and a QLibrary does not unload on destruction.
        if (FHandle && FFree)
            FFree(FHandle);
    }
    bool Load(const QString &name, QString &error)
    {
        FLib.setFileName(name);
        if (!FLib.load()) {
            error = FLib.errorString();
            return false;
        }
        auto create = reinterpret_cast<TPalladCreateFn>(FLib.resolve("tillora_pallad_create"));
        FProcess = reinterpret_cast<TPalladProcessFn>(FLib.resolve("tillora_pallad_process"));
        FFreeText = reinterpret_cast<TPalladFreeTextFn>(FLib.resolve("tillora_pallad_free_text"));
        FFree = reinterpret_cast<TPalladFreeFn>(FLib.resolve("tillora_pallad_free"));
        // All four functions are required before an object is created, so a library that lacks one
        // never leaves a handle behind.
        if (!create || !FProcess || !FFreeText || !FFree) {
            error = QStringLiteral("%1 is not a Palladium integration library").arg(name);
            return false;
        }
        FHandle = create();
        if (!FHandle) {
            error = QStringLiteral("%1 gave no interface object").arg(name);
            return false;
        }
        return true;
    }
    QString Process(TPalladDocKind kind, const QString &document, const QString &company) override
    {
        // Named variables keep the UTF-8 buffers alive until the call returns; the pointers passed
        // below point into them.
        const QByteArray method = PalladMethod(kind).toUtf8();
        const QByteArray doc = document.toUtf8();
        const QByteArray comp = company.toUtf8();
        char *error = nullptr;
        char *reply = FProcess(FHandle, method.constData(), doc.constData(), comp.constData(), &error);
        if (!reply) {
            // Copied into a QString before the library's buffer is released, as the exception
            // still needs the text.
            const QString why = error ? QString::fromUtf8(error) : QStringLiteral("no reply");
            if (error)
                FFreeText(error);
            throw TExportError(QStringLiteral("The Palladium interface failed on %1: %2").arg(PalladMethod(kind), why));
        }
        // The reply belongs to the library, so it is copied first and then released with the
        // library's function.
        const QString text = QString::fromUtf8(reply);
        FFreeText(reply);
        return text;
    }

private:
    QLibrary FLib;
    void *FHandle = nullptr;
    TPalladProcessFn FProcess = nullptr;
    TPalladFreeTextFn FFreeText = nullptr;
    TPalladFreeFn FFree = nullptr;
};

} // namespace

std::unique_ptr<TPalladApi> LoadPalladApi(QString &error)
{
    const QString name = PalladiumApiLibraryName();
    auto api = std::make_unique<TLibraryApi>();
    // The null returned here is what PostPalladDirect reports as ApiMissing.
    if (!api->Load(name, error))
        return nullptr;
    return api;
}

QString PalladTraceFolder()
{
    // The documents carry the company's bank lines: a folder of the user's own, never one shared.
    const QString folder = GetProgramDataFolder() + QStringLiteral("palladium-trace/");
    if (!QDir().mkpath(folder))
        throw TExportError(QStringLiteral("The trace folder %1 could not be made").arg(folder));
    // Set on each call, so a folder that already existed is restricted too. The execute right is
    // what lets the owner enter it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString PalladApiMissingMessage()
{
    return QStringLiteral("Palladium Integration API Not Found.\r\nPlease Install and Configure the API");
}

QString PalladCaption() { return QStringLiteral("Exporting to Palladium Format"); }

// Files are created only after every row went through Add, so a row that raises leaves no file.
// New document numbers are stored in the books in this mode as well.
void WritePalladFiles(TfdmdbBase &connector, const QString &folder, const QString &bankCode,
                      const std::vector<TExportRow> &rows, TExportOutput &out)
{
    TPalladBuilder builder(connector, bankCode, connector.ReadIntSetting(0, QStringLiteral("NegDeposit"), 1) == 1);
    int position = 0;
    for (const TExportRow &row : rows) {
        if (builder.Add(row))
            out.CountLine();
        // Advances for passed-over rows too, unlike CountLine: five rows, one of them with a zero
        // amount, give five steps and at most four counted lines.
        out.Step(++position);
    }
    // Taken once so the files of a run share it, and formatted in the C locale so the user's
    // language settings do not alter the name.
    const QString stamp = QLocale::c().toString(Now(), QStringLiteral(" dd-MM-yyyy HH-mm-ss"));
    for (const TPalladDocument &doc : builder.Documents()) {
        const QString name = UniqueExportFileName(folder + QStringLiteral("bankfiles_") + SafeFileName(bankCode)
                                                      + QLatin1Char('_') + PalladFileStem(doc.Kind) + stamp,
                                                  QStringLiteral(".xml"));
        out.CreateFile(name).WriteLine(doc.Xml);
    }
}

static void PostDocuments(TfdmdbBase &connector, TPalladApi *api, const QString &bankCode,
                          const std::vector<TExportRow> &rows, const QString &traceFolder, TPalladRun &run);

// The run is filled by reference, so the errors and traces gathered before an exception are still
// in the result. Other exceptions than TTilloraError pass through to the caller.
TPalladRun PostPalladDirect(TfdmdbBase &connector, TPalladApi *api, const QString &bankCode,
                            const std::vector<TExportRow> &rows, const QString &traceFolder)
{
    TPalladRun run;
    if (!api) {
        run.ApiMissing = true;
        return run;
    }
    try {
        PostDocuments(connector, api, bankCode, rows, traceFolder, run);
    } catch (const TTilloraError &e) {
        run.Failure = e.Message();
    }
    return run;
}

static void PostDocuments(TfdmdbBase &connector, TPalladApi *api, const QString &bankCode,
                          const std::vector<TExportRow> &rows, const QString &traceFolder, TPalladRun &run)
{
    const QString company = connector.GetCompanyCode();
    TPalladBuilder builder(connector, bankCode, connector.ReadIntSetting(0, QStringLiteral("NegDeposit"), 1) == 1);
    // All rows are built before the first document is sent, so a number that cannot be stored
    // stops the run with nothing posted.
    for (const TExportRow &row : rows)
        builder.Add(row);
    CheckSqlIdentifier(connector.DnlTable);
    const QString stamp = QLocale::c().toString(Now(), QStringLiteral("yyyyMMdd_HHmmss"));
    for (const TPalladDocument &doc : builder.Documents()) {
        const QString sentTrace = UniqueExportFileName(
            traceFolder + PalladTraceStem(doc.Kind, false) + QLatin1Char('_') + stamp, QStringLiteral(".xml"));
        // Written before the call: a document whose trace cannot be saved is not sent.
        WriteTrace(sentTrace, doc.Xml);
        run.Traces << sentTrace;
        const QString replyText = api->Process(doc.Kind, doc.Xml, company);
        const QString replyTrace = UniqueExportFileName(
            traceFolder + PalladTraceStem(doc.Kind, true) + QLatin1Char('_') + stamp, QStringLiteral(".xml"));
        // Saved before it is read, so a reply that cannot be parsed is on disk too.
        WriteTrace(replyTrace, replyText);
        run.Traces << replyTrace;

        QStringList sent;
        for (const TPalladItem &item : doc.Items)
            sent << item.DocNo;
        const TPalladReply reply = ReadPalladReply(replyText, doc.Kind, sent);
        // An empty reply stops nothing but marks nothing either: a rerun sends the same
        // numbers, and the package answers for each.
        const QStringList &accepted = reply.AcceptedDocNos;
        {
            // One unit of work per document, committed before the loop goes on, so a later failure
            // does not undo these marks.
            TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
            for (const TPalladItem &item : doc.Items) {
                if (!accepted.contains(item.DocNo))
                    continue;
                connector.ExecSQL(
                    QStringLiteral("UPDATE ") + connector.DnlTable
                        + QStringLiteral(" SET BUSEFORBATCH=-1,BExported=1,BCanExport=0 WHERE WRecordNo=?"),
                    {item.RecordNo});
                ++run.Posted;
            }
            work.Commit();
        }
        run.Errors << reply.Errors;
        // Tested only after the marks are committed: lines accepted in a partly refused document
        // are marked, and the documents after it are not sent.
        if (!reply.Accepted)
            break;
    }
}

} // namespace tillora
