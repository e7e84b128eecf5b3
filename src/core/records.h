// The plain records that cross the connector interface and live in the global state: the
// bank account worked on, accounts, split lines. Amounts are cents.
#pragma once

#include <QDate>
#include <QObject>
#include <QString>

#include <cstdint>

namespace tillora {

// Money in cents; amounts are summed and compared only in this form.
using TCents = int64_t;

// Parameters attached to an account or bank record by the lookup window.
struct TParamRec {
    QObject *Object = nullptr;
    QString Text;
};

struct TAddressRecord {
    QString Line1, Line2, Line3, Line4, PostalCode;
};

struct TContactRecord {
    QString Name, Telephone, Cellphone, Fax, Email, Website, VatNumber, Reference;
    TAddressRecord Address;
};

struct TAccountRecord {
    QString Code;
    QString AccountId;
    QString Description;
    QString Gcs;
    QString TaxCode;
    TParamRec Params;
};

// The bank account worked on: its ledger account and the number statements carry.
struct TBankRecord {
    TAccountRecord Account;
    QString BankName;
    QString BranchCode;
    QString StatementAccount;
    QString AccountType;
    QString Currency;
    QString LastStatement;
    QString Extra;
    TContactRecord Contact;
    TParamRec Params;
};

// An account as the accounts manager adds or changes it.
struct TAccRecord {
    QString Code;
    QString Description;
    QString Category;    // at most 80 characters
    int64_t TaxRate = 0; // hundredths of a percent
    QDate StartDate;
    QDate EndDate;
};

// One line of a split, in the column order of ObkSplit's insert.
struct TSplitLine {
    int WSplitID = 0;
    int WRowID = 0;
    TCents FAmount = 0;
    int WPerc = 0;
    QString SGCS;
    QString SRef;
    QString SLDesc;
    QString SAccount;
    QString SAccDesc;
    QString SRefFormat;
    QString SCostCode;
    TCents FTotal = 0;
    QString STaxAccount;
    int WTaxRate = 0;
    int WFixedAmount = 0;
};

// A name with the number it stands for (bank-account register, users).
struct TNamedId {
    QString Name;
    int Id = 0;
    bool operator==(const TNamedId &) const = default;
};

struct TPeriodInfo {
    int CurrentYear = 0; // 1 a period of the current financial year, 0 of the previous one
    int Period = 0;
    QDate StartDate;
    QDate EndDate;
};

} // namespace tillora
