// Open-item matching: which documents (invoices) of a customer or supplier a bank row pays,
// and how much of the row each takes. Links are ObkOpenItem rows; a document's outstanding
// amount is its amount less every link to it, kept the same on all its link rows. A document
// is known by its customer or supplier, its GCS, its type and its number: two suppliers may
// both have an invoice 1001. All amounts are whole cents.
#pragma once

#include "core/records.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

namespace tillora {

class TfdmdbBase;

// The document type of links made here.
constexpr int32_t OpenItemDocType = 10;

struct TOpenItemLink {
    int64_t RecordNo = 0;
    int32_t DocType = 0;
    QDate DocDate;
    QString DocNo;
    QDate PaymentDate;
    TCents DocAmount = 0;
    TCents Linked = 0;
    TCents Outstanding = 0;
};

// "Paid Documents List": the links of one bank row.
class TPaidDocuments {
public:
    TPaidDocuments(TfdmdbBase &connector, QString accountCode, QString gcs, int64_t recordNo, TCents bankAmount);

    void Load();
    const std::vector<TOpenItemLink> &Links() const { return FLinks; }
    TCents BankAmount() const { return FBankAmount; }
    TCents DocumentsTotal() const;
    TCents StillToMatch() const { return FBankAmount - DocumentsTotal(); }
    bool CanAddDocument() const { return StillToMatch() != 0; }

    // Removes the link of row `row` and gives its document back what it had taken.
    void RemoveDocument(int row);
    // Writes the row's unlinked amount and answers it.
    TCents Apply();
    // Links were added or removed since the window opened: only Apply may close it now.
    bool Changed = false;

    const QString &AccountCode() const { return FAccountCode; }
    const QString &Gcs() const { return FGcs; }
    int64_t RecordNo() const { return FRecordNo; }

private:
    TfdmdbBase &FConnector;
    QString FAccountCode;
    QString FGcs;
    int64_t FRecordNo;
    TCents FBankAmount;
    std::vector<TOpenItemLink> FLinks;
};

// "Lookup Documents": the outstanding documents of the row's customer or supplier, and how
// much of the row each is to take.
class TDocumentMatch {
public:
    struct TRow {
        QString DocNo;
        QDate Date;
        TCents Amount = 0;
        TCents Outstanding = 0;
        bool Selected = false;
        TCents Paid = 0;
        int32_t TransType = 0;
    };

    TDocumentMatch(TfdmdbBase &connector, QString accountCode, QString gcs, int64_t recordNo, TCents bankAmount,
                   TCents toMatch);

    // Reads the documents from the connector's open-items list.
    void Load();
    const std::vector<TRow> &Rows() const { return FRows; }
    TCents ToMatch() const { return FToMatch; }
    TCents TotalSelected() const;
    TCents StillToMatch() const { return FToMatch - TotalSelected(); }

    // Ticking a row with nothing paid pays the smaller of what is still to match and its
    // outstanding amount; unticking pays nothing.
    void SetSelected(int row, bool selected);
    // A paid amount ticks the row and is kept within the document's outstanding amount and
    // what is left to match, with the sign of the bank amount.
    void SetPaid(int row, TCents paid);
    // The same from what the user typed (display number format); false, and nothing changed,
    // when it is not a number.
    bool SetPaidText(int row, const QString &typed);

    // Ticks rows from the first until nothing is left to match, then applies.
    void AutoMatch();
    // Links the ticked rows that pay something to the bank row, in one transaction.
    void Apply();

private:
    TfdmdbBase &FConnector;
    QString FAccountCode;
    QString FGcs;
    int64_t FRecordNo;
    TCents FBankAmount;
    TCents FToMatch;
    std::vector<TRow> FRows;
};

// Removes every link of a bank row and gives each of its documents back what the row had paid.
void UnlinkOpenItems(TfdmdbBase &connector, int64_t recordNo);

} // namespace tillora
