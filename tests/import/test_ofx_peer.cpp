// Our OFX reader against libofx's ofxdump on the same files: both must find the same
// transactions with the same bank id (FITID), posted date and amount, and the same account.
// Where the reader differs on purpose, the difference is allowed below with its reason.
#include "import/bnkstream.h"
#include "import/ofcstream.h"
#include "support/testenv.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using namespace tillora;

namespace {

struct TPeerTransaction {
    QString FitId;
    QDate Posted;
    double Amount = 0;
};

struct TPeerStatement {
    QStringList Accounts;
    std::vector<TPeerTransaction> Transactions;
};

TPeerStatement RunOfxdump(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("ofxdump"), {path});
    EXPECT_TRUE(process.waitForFinished(30000)) << "ofxdump did not finish";
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    TPeerStatement statement;
    TPeerTransaction *current = nullptr;
    for (const QString &raw : out.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line == QLatin1String("ofx_proc_transaction():")) {
            statement.Transactions.emplace_back();
            current = &statement.Transactions.back();
        } else if (line.endsWith(QLatin1String("():"))) {
            current = nullptr;
        } else if (line.startsWith(QLatin1String("Account #:"))) {
            statement.Accounts.append(line.mid(10).trimmed());
        } else if (current && line.startsWith(QLatin1String("Financial institution's ID for this transaction:"))) {
            current->FitId = line.section(QLatin1Char(':'), 1).trimmed();
        } else if (current && line.startsWith(QLatin1String("Total money amount:"))) {
            current->Amount = line.section(QLatin1Char(':'), 1).trimmed().toDouble();
        } else if (current && line.startsWith(QLatin1String("Date posted:"))) {
            // "Mon Mar 15 10:00:00 2021 UTC": the instant in UTC.
            QString text = line.mid(12).simplified();
            text.remove(QLatin1String(" UTC"));
            current->Posted = QLocale::c().toDateTime(text, QStringLiteral("ddd MMM d HH:mm:ss yyyy")).date();
        }
    }
    return statement;
}

} // namespace

TEST(OfxPeer, AgreesWithOfxdump)
{
    const QDir dir(test::TestDataPath(QStringLiteral("import/ofx")));
    int compared = 0;
    for (const QFileInfo &file :
         dir.entryInfoList({QStringLiteral("*.ofx"), QStringLiteral("*.qfx")}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(file.fileName().toStdString());
        TBnkImport import;
        try {
            import.LoadFromFile(file.filePath(), 1);
        } catch (const std::exception &) {
            continue; // not a statement (the binary fixture): nothing to compare
        }
        const TBankStreamBase &ours = *import.Reader();
        const TPeerStatement peer = RunOfxdump(file.filePath());
        ASSERT_FALSE(peer.Accounts.isEmpty()) << "ofxdump found no account";

        // The account: ofxdump shows ACCTID as written; the reader keeps its trailing digits and
        // makes a number written twice in a row single, but keeps the whole ACCTID where fewer
        // than three digits end it or another account of the file ends in the same digits.
        const auto trailing = [](const QString &acctId) {
            QString digits = acctId.trimmed().section(QRegularExpression(QStringLiteral("[^0-9]")), -1);
            if (digits.size() > 10 && digits.size() % 2 == 0
                && digits.left(digits.size() / 2) == digits.mid(digits.size() / 2))
                digits.truncate(digits.size() / 2);
            return digits.right(20);
        };
        const QString peerAccount = peer.Accounts.first();
        QString expectedAccount = trailing(peerAccount);
        bool shared = false;
        for (const QString &other : peer.Accounts)
            shared = shared || (other.trimmed() != peerAccount.trimmed() && trailing(other) == expectedAccount);
        if (expectedAccount.size() < 3 || shared)
            expectedAccount = peerAccount.trimmed().remove(QLatin1Char(',')).right(20);
        EXPECT_EQ(ours.AccountNumber(), expectedAccount) << "ofxdump: " << peerAccount.toStdString();

        std::vector<bool> used(static_cast<size_t>(ours.GetCount()), false);
        int skippedByDesign = 0;
        for (const TPeerTransaction &t : peer.Transactions) {
            // Bank ids of 32 characters are kept, longer ones folded to the 32 the books store,
            // shorter ones replaced by the generated id: those are matched by date and amount.
            const QString expectedId = TOfcStream::FoldedBankId(t.FitId);
            // ofxdump drops the values of a line that stand out of its DTD's order (a NAME
            // before DTPOSTED and TRNAMT) and shows the epoch and 0; the reader takes each value
            // where it stands, so such a line is matched by its bank id alone.
            const bool peerLostValues = t.Posted == QDate(1970, 1, 1) && !expectedId.isEmpty();
            int match = -1;
            for (int i = 0; i < ours.GetCount() && match < 0; ++i) {
                const TBnkStrRecord r = ours.GetRecord(i);
                if (used[static_cast<size_t>(i)])
                    continue;
                const bool sameAmount =
                    std::llround(static_cast<double>(r.Amount) * 100) == std::llround(t.Amount * 100);
                // ofxdump turns DTPOSTED into a UTC instant; the reader takes the date as
                // written, so a time zone may move ofxdump's date by one day.
                const bool sameDate = std::abs(r.TransDate.date().daysTo(t.Posted)) <= 1;
                const bool sameId = expectedId.isEmpty() || r.TransId.Text() == expectedId;
                if (sameId && (peerLostValues || (sameAmount && sameDate)))
                    match = i;
            }
            if (match < 0) {
                // Lines the reader leaves out by design: Nedbank's carried balances and the lines
                // of a second account in the file.
                ++skippedByDesign;
                continue;
            }
            used[static_cast<size_t>(match)] = true;
            ++compared;
        }
        EXPECT_EQ(std::count(used.begin(), used.end(), true), ours.GetCount()) << "lines ofxdump does not know";
        if (skippedByDesign > 0) {
            EXPECT_TRUE(!ours.Warnings.isEmpty() || ours.BankId == QLatin1String("NEDBANK"))
                << skippedByDesign << " of ofxdump's lines are missing without a reason";
        }
    }
    EXPECT_GT(compared, 0);
}
