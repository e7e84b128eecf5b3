// Cash-book work beside the import: a bank line typed by hand (a cheque the statement has not
// shown yet, a cash deposit) and the renumbering of the grid's references from new starting
// references. Both change the books in one unit of work or not at all.
#pragma once

#include "core/records.h"

#include <QDate>
#include <QString>

namespace tillora {

class TfdmdbBase;
class TBankGridModel;

struct TManualTransaction {
    QString BankAccount; // the statement account the line belongs to
    QDate Date;
    QString Description1; // the bank's text, first line
    QString Description2; // second line, also the ledger description
    QString Reference;
    TCents Amount = 0; // the size of the amount; the direction comes from Withdrawal
    bool Withdrawal = false;
};

// Inserts the line into the transactions of the books: reconciled, in the batch the next
// import will use (read, not advanced), with a new transaction id, marked for export unless its
// amount is 0. A text longer than its column, a missing account or date raise TTilloraError and
// nothing is stored.
void InsertManualTransaction(TfdmdbBase &connector, const TManualTransaction &line);

// The next reference after `text`: its last run of digits counted up by one, as wide as it
// was (INV009 -> INV010, A99B -> A100B, ABC -> ABC1).
QString IncrementReference(const QString &text);

struct TResetRefOptions {
    QString WithdrawalStart; // empty: withdrawals keep their references
    QString DepositStart;    // empty: deposits keep theirs
    bool OneSequence = false;
    bool EmptyNil = false; // lines of amount 0 lose their reference
};

struct TRenumberResult {
    int Renumbered = 0;
    int Emptied = 0;
    int Exported = 0; // exported lines left as they were
};

// Gives the lines of the grid, top to bottom, the references of the sequences. Lines already
// exported keep their reference and do not advance a sequence: the package holds them under it.
// The grid is read again from the books before and after. A reference too long for its column
// raises TTilloraError before anything is written; the writes are one unit of work.
TRenumberResult RenumberReferences(TBankGridModel &model, const TResetRefOptions &options);

} // namespace tillora
