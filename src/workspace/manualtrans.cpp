/*
 * Adds one hand-entered line to the bank line table, and gives the references of the grid's lines
 * new running numbers. Both check their input before they open a strict unit of work and commit
 * once the writes are done, so a refused text leaves the table as it was. The insert goes straight
 * to the connector; the renumbering walks the grid model's rows in their order, collects the
 * changes, writes them and refreshes the grid.
 */
#include "workspace/manualtrans.h"

#include "core/errors.h"
#include "core/globals.h"
#include "store/fosfdatabase.h"
#include "store/rowwriter.h"
#include "store/textwidths.h"
#include "workspace/bankgrid.h"

#include <QUuid>

#include <vector>

namespace tillora {

namespace {

void CheckWidth(const QString &column, const QString &caption, const QString &text)
{
    if (const QString refusal = CheckTextWidth(column, caption, text); !refusal.isEmpty())
        throw TTilloraError(refusal);
}

// The books whose record numbers come from the GEN_PK_DNLBANKS generator, as the importer's.
bool NumbersFromGenerator(TfdmdbBase &connector)
{
    // Both tests must hold; the static_cast to TdmOSf at the end of the insert relies on the
    // first.
    return dynamic_cast<TdmOSf *>(&connector)
        && (IsOsfFamily(connector.ModuleType) || IsLocalMasterFamily(connector.ModuleType));
}

} // namespace

void InsertManualTransaction(TfdmdbBase &connector, const TManualTransaction &line)
{
    const QString account = line.BankAccount.trimmed();
    if (account.isEmpty())
        throw TTilloraError(QStringLiteral("Choose the bank account of the transaction first"));
    if (!line.Date.isValid())
        throw TTilloraError(QStringLiteral("The transaction needs a valid date"));
    const QString memo = line.Description1 + QLatin1Char(' ') + line.Description2;
    CheckWidth(QStringLiteral("SAccountCode"), QStringLiteral("Bank account"), account);
    CheckWidth(QStringLiteral("SMemo"), QStringLiteral("Description"), memo);
    CheckWidth(QStringLiteral("SDescription"), QStringLiteral("Description"), line.Description2);
    CheckWidth(QStringLiteral("SReference"), QStringLiteral("Reference"), line.Reference);
    CheckSqlIdentifier(connector.DnlTable);

    // The direction comes from Withdrawal and not from the sign of the amount. A withdrawal of
    // 150.00 or -150.00 gives size 15000 and sign -1: FAmount holds 15000, FOriginAmt and
    // FUnlinkedAmt -15000.
    const TCents size = line.Amount < 0 ? -line.Amount : line.Amount;
    const int sign = line.Withdrawal ? -1 : 1;
    const bool generator = NumbersFromGenerator(connector);
    const QString columns = QStringLiteral(
        "WDaylineID,WTransTypeID,BReconciled,SReference,SAccountCode,WLineTypeID,STransID,DTransDate,DPostedDate,"
        "DCashFlow,SMemo,SDescription,WLineID,BUseForBatch,WBatchID,WAmtSgn,FAmount,FOriginAmt,FUnlinkedAmt,BDeposits,"
        "SAllocate,SACC,SAccountDesc,STaxAccount,WAccountID,BCanExport,WSplited,BSubTransact,FTaxAmount,"
        "FDiscountAmount");
    // The marks are counted from the column list, 30 of them or 31 with WRecordNo, so they follow
    // a change to the list by themselves.
    const int count = columns.count(QLatin1Char(',')) + 1 + (generator ? 1 : 0);
    QString marks = QStringLiteral("?");
    for (int i = 1; i < count; ++i)
        marks += QStringLiteral(",?");

    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    const int batch = connector.NextBatchNumber();
    TRowWriter insert(connector.Connection,
                      QStringLiteral("INSERT INTO ") + connector.DnlTable + QStringLiteral(" (") + columns
                          + (generator ? QStringLiteral(",WRecordNo") : QString()) + QStringLiteral(") VALUES (")
                          + marks + QLatin1Char(')'));
    // Values are bound by position in the order of the column list: a column added there needs its
    // bind at the same place here, and WRecordNo stays last.
    int i = 0;
    insert.BindInt(i++, 1);
    insert.BindInt(i++, DateToSerial(Today()));
    insert.BindInt(i++, 1);
    insert.BindText(i++, line.Reference);
    insert.BindText(i++, account);
    insert.BindInt(i++, 0);
    insert.BindText(i++, QUuid::createUuid().toString(QUuid::Id128).toUpper());
    // The dates go in as dates: a display text would read back as another day once the
    // date format changes.
    insert.BindDate(i++, line.Date);
    insert.BindDate(i++, line.Date);
    insert.BindDate(i++, line.Date);
    insert.BindText(i++, memo);
    insert.BindText(i++, line.Description2);
    insert.BindInt(i++, 10);
    insert.BindInt(i++, 0);
    insert.BindInt(i++, batch);
    insert.BindInt(i++, sign);
    insert.BindAmount(i++, size);
    insert.BindAmount(i++, sign * size);
    insert.BindAmount(i++, sign * size);
    insert.BindInt(i++, line.Withdrawal ? 0 : 1);
    insert.BindText(i++, QString());
    insert.BindText(i++, QString());
    insert.BindText(i++, QString());
    insert.BindText(i++, QString());
    insert.BindInt(i++, 0);
    insert.BindInt(i++, size != 0 ? 1 : 0);
    insert.BindInt(i++, 0);
    insert.BindInt(i++, 0);
    insert.BindAmount(i++, 0);
    insert.BindAmount(i++, 0);
    if (generator)
        insert.BindInt(i++, static_cast<TdmOSf &>(connector).NextGeneratorValue(QStringLiteral("GEN_PK_DNLBANKS")));
    insert.Exec();
    work.Commit();
}

// The last run of digits is counted up and what surrounds it stays: "INV0099-A" gives "INV0100-A",
// "INV99" grows to "INV100", and a text without digits gets "1" at its end.
QString IncrementReference(const QString &text)
{
    int end = int(text.size());
    while (end > 0 && !text.at(end - 1).isDigit())
        --end;
    if (end == 0)
        return text + QLatin1Char('1');
    int start = end;
    while (start > 0 && text.at(start - 1).isDigit())
        --start;
    const QString digits = text.mid(start, end - start);
    bool ok = false;
    const qint64 value = digits.toInt(&ok); // a run past 32 bits counts from 0
    const QString next = QString::number((ok ? value : 0) + 1);
    return text.left(start) + next.rightJustified(digits.size(), QLatin1Char('0')) + text.mid(end);
}

TRenumberResult RenumberReferences(TBankGridModel &model, const TResetRefOptions &options)
{
    TfdmdbBase &connector = model.Connector();
    CheckSqlIdentifier(connector.DnlTable);
    // The grid's copy may be older than an export since: the books say which lines went out.
    model.Refresh();

    QString d = options.DepositStart.trimmed();
    // With one sequence the withdrawal start is ignored and both counters move together: a
    // deposit, a withdrawal and a deposit from 100 get 100, 101, 102. With separate starts 100 and
    // 500 they get 100, 500, 101.
    QString w = options.OneSequence ? d : options.WithdrawalStart.trimmed();
    struct TChange {
        int64_t RecordNo;
        QString Reference;
    };
    std::vector<TChange> changes;
    TRenumberResult result;
    for (int row = 0; row < model.rowCount(); ++row) {
        const TBankRow *r = model.Row(row);
        if (!r)
            continue;
        // An exported line keeps its reference and uses up no number.
        if (r->Rec.BExported == 1) {
            ++result.Exported;
            continue;
        }
        QString reference;
        // The reference stays empty here and no number is used up, so the next line continues the
        // sequence.
        if (options.EmptyNil && r->Rec.FOriginAmt == 0) {
            ++result.Emptied;
        } else if (r->Rec.BDeposits == 1) {
            if (d.isEmpty())
                continue;
            reference = d;
            d = IncrementReference(d);
            if (options.OneSequence)
                w = d;
            ++result.Renumbered;
        } else {
            if (w.isEmpty())
                continue;
            reference = w;
            w = IncrementReference(w);
            if (options.OneSequence)
                d = w;
            ++result.Renumbered;
        }
        // Checked while the changes are still being collected: a reference too long for its
        // column, which counting up can produce, throws before the first UPDATE.
        CheckWidth(QStringLiteral("SReference"), QStringLiteral("Reference"), reference);
        if (reference != model.FieldText(row, QStringLiteral("SReference")))
            changes.push_back({r->Rec.WRecordNo, reference});
    }

    {
        TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
        // The WHERE tests the export mark again, so a line exported since the refresh keeps its
        // reference; COALESCE lets a NULL mark count as not exported.
        for (const TChange &c : changes)
            connector.ExecSQL(QStringLiteral("UPDATE ") + connector.DnlTable
                                  + QStringLiteral(" SET SReference=? WHERE WRecordNo=? AND COALESCE(BExported,0)<>1"),
                              {c.Reference, qlonglong(c.RecordNo)});
        work.Commit();
    }
    model.Refresh();
    return result;
}

} // namespace tillora
