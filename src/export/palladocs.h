// The Palladium cash-book export: the selected lines become up to three XML documents (cash-book
// journals, supplier payments, customer receipts), written as files for the package's own
// import or handed one by one to its integration interface, whose reply says per document
// which ones it took. Each line's document number is stored before anything leaves, a line is
// marked exported only when the reply accepted its document, and a rerun sends the same
// numbers, which the package reports as duplicates (taken as accepted).
#pragma once

#include "export/exportformat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tillora {

class TfdmdbBase;
class TExportOutput;

enum class TPalladDocKind { Journals, Payments, Receipts };

// Root element, file-name stem, interface method, reply path and trace stems of a document.
QString PalladRoot(TPalladDocKind kind);
QString PalladFileStem(TPalladDocKind kind);
QString PalladMethod(TPalladDocKind kind);
QString PalladReplyPath(TPalladDocKind kind);
QString PalladTraceStem(TPalladDocKind kind, bool reply);

// "TILLORAJE-" and the number with at least 8 digits.
QString PalladDocNo(qint64 number);
// Amount forms: "00.000" (journal lines) and "0.00".
QString PalladJournalAmount(TCents cents);
QString PalladAmount(TCents cents);
// Text as an element holds it: cut to `width` characters (0: whole) before it is escaped, so
// an entity is never cut in two.
QString PalladText(const QString &text, int width = 0);

struct TPalladItem {
    QString DocNo;
    qint64 RecordNo = 0;
};

struct TPalladDocument {
    TPalladDocKind Kind = TPalladDocKind::Journals;
    QString Xml;
    QList<TPalladItem> Items; // in document order
};

// Builds the documents of a run. Numbers missing on a line are taken from the connector and
// stored on the line at once; when either fails, TExportError stops the run before anything
// was written or sent.
class TPalladBuilder {
public:
    TPalladBuilder(TfdmdbBase &connector, QString bankCode, bool negDeposit);
    // Adds the line when it is to be exported; false when it was passed over.
    bool Add(const TExportRow &row);
    // The documents with content, in the order journals, payments, receipts.
    QList<TPalladDocument> Documents() const;
    int Lines() const { return FLines; }

private:
    QString OpenItemLines(qint64 recordNo, int direction);
    TfdmdbBase &FConnector;
    QString FBankCode;
    bool FNegDeposit;
    int FLines = 0;
    QString FPaymentJournals, FReceiptJournals, FPayments, FReceipts;
    QList<TPalladItem> FJournalItems, FPaymentJournalItems, FPaymentItems, FReceiptItems;
};

struct TPalladReply {
    bool Accepted = true;
    QStringList Errors;
    QStringList AcceptedDocNos; // only numbers of `sent`
};

// Reads the interface's reply to a document. Only document numbers of `sent` count as
// accepted; a vendor number or any other text is never taken for one.
TPalladReply ReadPalladReply(const QString &reply, TPalladDocKind kind, const QStringList &sent);

// The integration interface: a shared library with a small C interface (palladapi.h).
class TPalladApi {
public:
    virtual ~TPalladApi() = default;
    // The reply to the document; raises TExportError when the call itself failed.
    virtual QString Process(TPalladDocKind kind, const QString &document, const QString &company) = 0;
};

// The library named by the setting "palladiumapi" (TILLORA_PALLADIUM_API overrides it); null,
// with the reason in `error`, when it cannot be loaded or gives no interface object.
std::unique_ptr<TPalladApi> LoadPalladApi(QString &error);
// The trace files of direct runs: a folder in the user's own program data folder, 0700.
QString PalladTraceFolder();
QString PalladApiMissingMessage();
QString PalladCaption();

// File mode: the documents as files "bankfiles_<bank>_<stem> DD-MM-YYYY HH-mm-SS.xml" in the
// folder; nothing is marked.
void WritePalladFiles(TfdmdbBase &connector, const QString &folder, const QString &bankCode,
                      const std::vector<TExportRow> &rows, TExportOutput &out);

struct TPalladRun {
    int Posted = 0;     // lines marked exported
    QStringList Errors; // the result window's lines
    QStringList Traces; // trace files written
    bool ApiMissing = false;
    QString Failure; // why the run stopped early (a document, a trace or a mark that failed)
};

// Direct mode: posts the documents one after the other, marking each document's accepted
// lines before the next is sent; a document the reply did not accept stops the run, and so
// does a failure, which is kept in Failure with what was posted before it.
TPalladRun PostPalladDirect(TfdmdbBase &connector, TPalladApi *api, const QString &bankCode,
                            const std::vector<TExportRow> &rows, const QString &traceFolder);

} // namespace tillora
