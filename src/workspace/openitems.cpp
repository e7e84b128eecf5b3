/*
 * Links bank rows to the documents they pay and reworks a document's outstanding amount when its
 * links change. TDocumentMatch loads the open documents, shares the row's amount among them in
 * memory and stores the shares as links in Apply. TPaidDocuments loads the links already stored,
 * removes them singly and writes what remains unmatched to the bank row, while UnlinkOpenItems
 * drops a row's links together. The insert and delete paths call RecomputeOutstanding after the
 * change and inside the same transaction, because it sums what the table holds at that moment.
 */
#include "workspace/openitems.h"

#include "core/globals.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"
#include "workspace/lookups.h"

#include <cstdlib>

namespace tillora {

namespace {

// Takes a native date or its text form; text is cut to ten characters, so "2024-03-05 00:00:00"
// reads as 5 March 2024. Null or unreadable text gives an invalid QDate.
QDate DateOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return value.toDate();
    return QDate::fromString(value.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

TCents Abs(TCents v) { return v < 0 ? -v : v; }

// Sets the outstanding amount of one document of one customer or supplier on all its links:
// its amount less everything linked to it.
void RecomputeOutstanding(TfdmdbBase &connector, const QString &docNo, int32_t docType, const QString &custCode,
                          const QString &gcs)
{
    const QString where = QStringLiteral(" WHERE WDocTypeDoc=? AND SDocNo=? AND lower(SCustCode)=? AND lower(SAcc)=?");
    const QVariantList key{docType, docNo, custCode.toLower(), gcs.toLower()};
    // Sums first, then writes one figure to all rows of the key. A document of 100.00 with links
    // of 30.00 and 50.00 gets 20.00 outstanding on both. If its last link has just been deleted,
    // the update finds no row.
    const TCents linked = connector.QueryAmount(QStringLiteral("SELECT SUM(FLinkedAmt) FROM ObkOpenItem") + where, key);
    connector.ExecSQL(QStringLiteral("UPDATE ObkOpenItem SET FOutStanding=FDocAmount - ?") + where,
                      QVariantList{CentsToSqlText(linked)} + key);
}

} // namespace

// ---- TPaidDocuments ---------------------------------------------------------------------------

TPaidDocuments::TPaidDocuments(TfdmdbBase &connector, QString accountCode, QString gcs, int64_t recordNo,
                               TCents bankAmount)
    : FConnector(connector), FAccountCode(std::move(accountCode)), FGcs(std::move(gcs)), FRecordNo(recordNo),
      FBankAmount(bankAmount)
{
}

void TPaidDocuments::Load()
{
    FLinks.clear();
    TQueryPtr q = FConnector.OpenQuery(
        QStringLiteral(
            "SELECT WRecordNO, WDocTypeDoc, DDocDate, SDocNo, DPymtDate, FDocAmount, FLinkedAmt, FOutStanding "
            "FROM ObkOpenItem WHERE lower(SCustCode)=? AND lower(SAcc)=? AND WRecordNo=?"),
        {FAccountCode.toLower(), FGcs.toLower(), qlonglong(FRecordNo)});
    while (q->Next()) {
        TOpenItemLink link;
        link.RecordNo = q->Value(0).toLongLong();
        link.DocType = q->Value(1).toInt();
        link.DocDate = DateOf(q->Value(2));
        link.DocNo = q->Value(3).toString();
        link.PaymentDate = DateOf(q->Value(4));
        link.DocAmount = AmountToCents(q->Value(5));
        link.Linked = AmountToCents(q->Value(6));
        link.Outstanding = AmountToCents(q->Value(7));
        FLinks.push_back(link);
    }
    FConnector.CloseQuery(q.get());
}

TCents TPaidDocuments::DocumentsTotal() const
{
    TCents total = 0;
    for (const TOpenItemLink &link : FLinks)
        total += link.Linked;
    return total;
}

void TPaidDocuments::RemoveDocument(int row)
{
    if (row < 0 || row >= int(FLinks.size()))
        return;
    const TOpenItemLink link = FLinks[size_t(row)];
    {
        // The delete and the new outstanding amount stand or fall together; a delete alone would
        // leave the document's other links with a figure that still counts the removed payment.
        TfdmdbBase::TWork work(FConnector, TfdmdbBase::TWork::Strict);
        FConnector.ExecSQL(
            QStringLiteral("DELETE FROM ObkOpenItem WHERE WRecordNO=? AND WDocTypeDoc=? AND lower(SAcc)=? "
                           "AND lower(SDocNo)=? AND lower(SCustCode)=?"),
            {qlonglong(FRecordNo), link.DocType, FGcs.toLower(), link.DocNo.toLower(), FAccountCode.toLower()});
        RecomputeOutstanding(FConnector, link.DocNo, link.DocType, FAccountCode, FGcs);
        work.Commit();
    }
    // Set after the commit, so a removal that throws leaves the flag alone. The Load that follows
    // renumbers the rows, and a row index kept by the caller no longer holds.
    Changed = true;
    Load();
}

TCents TPaidDocuments::Apply()
{
    // Works from the links as last loaded: a bank amount of 500.00 with links of 300.00 and 150.00
    // stores 50.00.
    const TCents still = StillToMatch();
    TfdmdbBase::TWork work(FConnector, TfdmdbBase::TWork::Strict);
    FConnector.ExecSQL(QStringLiteral("UPDATE ") + FConnector.DnlTable
                           + QStringLiteral(" SET FUnlinkedAmt=? WHERE WRecordNo=?"),
                       {CentsToSqlText(still), qlonglong(FRecordNo)});
    work.Commit();
    return still;
}

// ---- TDocumentMatch ---------------------------------------------------------------------------

TDocumentMatch::TDocumentMatch(TfdmdbBase &connector, QString accountCode, QString gcs, int64_t recordNo,
                               TCents bankAmount, TCents toMatch)
    : FConnector(connector), FAccountCode(std::move(accountCode)), FGcs(std::move(gcs)), FRecordNo(recordNo),
      FBankAmount(bankAmount), FToMatch(toMatch)
{
}

void TDocumentMatch::Load()
{
    FRows.clear();
    // Only the first letter of the GCS goes to the connector; an empty GCS is passed as a carriage
    // return instead.
    const QString letter = FGcs.isEmpty() ? QStringLiteral("\r") : FGcs.left(1);
    TQueryPtr q = FConnector.OpenOpenItems(letter, FAccountCode, QString());
    if (!q)
        return;
    if (!q->IsOpen())
        q->Open();
    while (q->Next()) {
        TRow row;
        row.DocNo = q->Value(QStringLiteral("SDocNo")).toString();
        row.Date = DateOf(q->Value(QStringLiteral("DDate")));
        row.Amount = AmountToCents(q->Value(QStringLiteral("FAmount")));
        row.Outstanding = AmountToCents(q->Value(QStringLiteral("FOutStanding")));
        row.TransType = q->Value(QStringLiteral("trType")).toInt();
        FRows.push_back(row);
    }
    FConnector.CloseQuery(q.get());
}

TCents TDocumentMatch::TotalSelected() const
{
    TCents total = 0;
    for (const TRow &row : FRows)
        total += row.Paid;
    return total;
}

void TDocumentMatch::SetSelected(int row, bool selected)
{
    if (row < 0 || row >= int(FRows.size()))
        return;
    TRow &r = FRows[size_t(row)];
    r.Selected = selected;
    // An amount already entered survives the ticking. With 100.00 still to match and 70.00
    // outstanding the row pays 70.00; with nothing left to match it pays 0 and stays ticked, and
    // Apply passes it over.
    if (selected && r.Paid == 0)
        SetPaid(row, std::min(StillToMatch(), r.Outstanding));
    else if (!selected && r.Paid != 0)
        r.Paid = 0;
}

void TDocumentMatch::SetPaid(int row, TCents paid)
{
    if (row < 0 || row >= int(FRows.size()))
        return;
    TRow &r = FRows[size_t(row)];
    r.Paid = paid;
    if (paid != 0)
        r.Selected = true;
    // The new amount is already part of TotalSelected, so taking it off leaves what the other rows
    // pay. The cap compares sizes without signs: 100.00 to match, 60.00 on other rows, 70.00
    // outstanding and 50.00 asked give 40.00, or -40.00 for the same sizes on a negative bank
    // amount.
    const TCents others = TotalSelected() - r.Paid;
    const TCents limit = std::min({Abs(paid), Abs(r.Outstanding), Abs(FToMatch - others)});
    if (limit < Abs(paid))
        r.Paid = FBankAmount < 0 ? -limit : limit;
}

bool TDocumentMatch::SetPaidText(int row, const QString &typed)
{
    TCents cents = 0;
    if (!ParseTypedAmount(typed, cents))
        return false;
    SetPaid(row, cents);
    return true;
}

void TDocumentMatch::AutoMatch()
{
    // With 100.00 to match and documents of 60.00, 70.00 and 20.00 outstanding, the first two pay
    // 60.00 and 40.00 and the third is not ticked. Apply follows even if an amount is left over,
    // so the caller has no second Apply to make.
    for (int row = 0; row < int(FRows.size()) && StillToMatch() != 0; ++row)
        SetSelected(row, true);
    Apply();
}

void TDocumentMatch::Apply()
{
    const QString gcs = FGcs.toUpper();
    TfdmdbBase::TWork work(FConnector, TfdmdbBase::TWork::Strict);
    for (const TRow &row : FRows) {
        if (!row.Selected || row.Paid == 0)
            continue;
        // The outstanding amount goes in as 0 and is replaced straight after by
        // RecomputeOutstanding, which needs the new link in the table for its sum.
        FConnector.ExecSQL(
            QStringLiteral("INSERT INTO ObkOpenItem (WRecordNO,SCustCode,SAcc,WDocTypeDoc,DDocDate,DPymtDate,"
                           "SDocNo,FDocAmount,FLinkedAmt,FOutStanding,WTransType) VALUES (?,?,?,?,?,?,?,?,?,0,?)"),
            {qlonglong(FRecordNo), FAccountCode, gcs, OpenItemDocType, FConnector.DateToSql(row.Date),
             FConnector.DateToSql(Today()), row.DocNo, CentsToSqlText(row.Amount), CentsToSqlText(row.Paid),
             row.TransType});
        RecomputeOutstanding(FConnector, row.DocNo, OpenItemDocType, FAccountCode, gcs);
    }
    work.Commit();
}

// ---- unlinking --------------------------------------------------------------------------------

void UnlinkOpenItems(TfdmdbBase &connector, int64_t recordNo)
{
    struct TDoc {
        QString DocNo;
        int32_t DocType;
        QString CustCode;
        QString Gcs;
    };
    // The documents are collected before the delete, since the link rows are what tells which ones
    // the bank row paid. DISTINCT gives one recompute per document.
    std::vector<TDoc> docs;
    {
        TQueryPtr q = connector.OpenQuery(
            QStringLiteral("SELECT DISTINCT SDocNo, WDocTypeDoc, SCustCode, SAcc FROM ObkOpenItem WHERE WRecordNO=?"),
            {qlonglong(recordNo)});
        while (q->Next())
            docs.push_back(
                {q->Value(0).toString(), q->Value(1).toInt(), q->Value(2).toString(), q->Value(3).toString()});
        connector.CloseQuery(q.get());
    }
    if (docs.empty())
        return;
    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    connector.ExecSQL(QStringLiteral("DELETE FROM ObkOpenItem WHERE WRecordNO=?"), {qlonglong(recordNo)});
    for (const TDoc &doc : docs)
        RecomputeOutstanding(connector, doc.DocNo, doc.DocType, doc.CustCode, doc.Gcs);
    work.Commit();
}

} // namespace tillora
