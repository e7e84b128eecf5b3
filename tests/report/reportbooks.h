// Personal books with a bookkeeper's months of bank lines, for the report tests: lines are
// written as the importer writes them (FAmount unsigned, WAmtSgn the sign, FOriginAmt signed).
#pragma once

#include "core/records.h"
#include "support/personalbooks.h"

#include <QDate>
#include <QString>

namespace tillora::test {

struct TReportLine {
    const char *Date;
    TCents Amount;
    const char *Allocate = "";
    const char *AccountDesc = "";
    const char *Ledger = "";
    const char *Memo = "LINE";
    const char *BankAccount = "111";
    int Splited = 0;
    int SubTransact = 0;
    const char *TransId = nullptr; // made from the line's number when null
};

class TReportBooks : public TPersonalBooks {
public:
    void Add(const TReportLine &line);
    void AddBudget(const QString &account, int year, const TCents (&months)[12]);
    void AddAccount(const QString &code, const QString &description);
    static QDate Day(const char *iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

private:
    int FCount = 0;
};

} // namespace tillora::test
