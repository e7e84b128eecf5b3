/*
 * Puts a statement into a set of books and selects its account for the tests. The import comes
 * first, then the account is linked to a cash book and its lines are loaded. The selection is left
 * in the connector and in GlobalVars.CurrentBank, which outlives the connector.
 */
#include "statementfixture.h"

#include "core/globals.h"
#include "import/uimporter.h"
#include "store/fdatabase.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tillora::test {

void ImportOwnStatement(TfdmdbBase &connector, const QString &folder, const char *lines)
{
    const QString path = QDir(folder).filePath(QStringLiteral("statement.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Tillora Statement\nDate format,\"yyyy-mm-dd\"\nBank Account Number,\"62500012345\"\n"
            "Date,Description,Amount,Balance,Alloc Type,Alloc Account,Alloc Tax,Reference,Discount,Disc Tax,"
            "Cost Code,Transaction Number\n");
    f.write(lines);
    // Closing flushes the buffered lines, so the importer reads the whole file.
    f.close();
    TTilloraImporter importer(connector);
    importer.FileName = path;
    importer.LayoutCode = 41;
    ASSERT_TRUE(importer.LoadFile());
    ASSERT_TRUE(importer.Save()) << importer.LastError.toStdString();
}

void ShowStatementAccount(TfdmdbBase &connector, const QString &cashbook)
{
    connector.WriteBankLedger(kStatementAccount, cashbook, QStringLiteral("FNB Cheque"));
    connector.BankAccount = kStatementAccount;
    connector.UserFilter = {QStringLiteral("SAccountCode=?"), {kStatementAccount}};
    connector.RefreshTransactions(QStringLiteral("DPostedDate"), 0, true);
    // Cleared so that nothing of an earlier account remains; the lookup then works from the
    // account number alone.
    GlobalVars.CurrentBank = {};
    GlobalVars.CurrentBank.StatementAccount = kStatementAccount;
    ASSERT_TRUE(connector.LookupBankLedger(GlobalVars.CurrentBank));
}

} // namespace tillora::test
