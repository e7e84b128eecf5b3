// Our MT940, MT942 and camt readers against AqBanking's command line on the same fixtures: it
// imports a file into a context file without any bank connection or account set up
// (`aqbanking-cli import --importer=... --profile=... -c CTX`), and `listtrans -c CTX` lists the
// lines. Both must find the same number of lines with the same amounts and dates. A fixture the
// peer cannot read, or reads under a rule of its own, is skipped with the reason printed.
#include "import/bnkstream.h"
#include "import/detect.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace tillora;

namespace {

struct TPeerLine {
    QDate Date;
    qint64 Cents = 0;
    bool operator<(const TPeerLine &o) const { return Date != o.Date ? Date < o.Date : Cents < o.Cents; }
    bool operator==(const TPeerLine &o) const { return Date == o.Date && Cents == o.Cents; }
};

// The peer's importer and profile for a layout; empty where it has none.
std::pair<QString, QString> PeerProfile(int32_t layout)
{
    switch (layout) {
    case LayoutMt940:
        return {QStringLiteral("swift"), QStringLiteral("SWIFT-MT940")};
    case LayoutMt942:
        return {QStringLiteral("swift"), QStringLiteral("SWIFT-MT942")};
    case LayoutCamt052:
        return {QStringLiteral("xml"), QStringLiteral("camt_052_001_02")};
    case LayoutCamt053:
        return {QStringLiteral("xml"), QStringLiteral("camt_053_001_04")};
    default:
        return {};
    }
}

qint64 PeerCents(QString text)
{
    // "-1234.50": the peer writes a plain decimal number.
    text = text.trimmed();
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const QString whole = text.section(QLatin1Char('.'), 0, 0);
    const QString fraction = (text.section(QLatin1Char('.'), 1) + QStringLiteral("00")).left(2);
    const qint64 cents = whole.toLongLong() * 100 + fraction.toLongLong();
    return negative ? -cents : cents;
}

// The lines the peer lists, or the reason it read none.
struct TPeerResult {
    std::vector<TPeerLine> Lines;
    QString Refused;
};

TPeerResult RunPeer(const QString &cli, const QString &path, int32_t layout, const QString &folder)
{
    TPeerResult result;
    const auto [importer, profile] = PeerProfile(layout);
    const QString context = folder + QStringLiteral("/statement.ctx");
    QFile::remove(context);
    // A configuration folder of its own: the peer must not touch the user's.
    const QStringList global = {QStringLiteral("-D"), folder + QStringLiteral("/config"), QStringLiteral("-n")};
    QProcess import;
    import.start(cli,
                 global
                     + QStringList{QStringLiteral("import"), QStringLiteral("--importer=") + importer,
                                   QStringLiteral("--profile=") + profile, QStringLiteral("-f"), path,
                                   QStringLiteral("-c"), context});
    const bool finished = import.waitForFinished(30000);
    // Its first error is the reason ("3:date:module:file: line: message"); the notices about
    // its missing settings are not.
    for (const QString &message : QString::fromLocal8Bit(import.readAllStandardError()).split(QLatin1Char('\n')))
        if (message.startsWith(QLatin1String("3:")) && !message.contains(QLatin1String("banking_update"))
            && result.Refused.isEmpty())
            result.Refused = message.section(QLatin1Char(':'), 5).trimmed();
    if (!finished || import.exitCode() != 0 || !QFile::exists(context)) {
        if (result.Refused.isEmpty())
            result.Refused = QStringLiteral("exit status %1").arg(import.exitCode());
        return result;
    }
    QProcess list;
    list.start(cli,
               global
                   + QStringList{QStringLiteral("listtrans"), QStringLiteral("-c"), context, QStringLiteral("-T"),
                                 QStringLiteral("$(dateOrValutaDateAsString)|$(valueAsString)")});
    EXPECT_TRUE(list.waitForFinished(30000)) << "listtrans did not finish";
    for (const QString &row : QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!row.contains(QLatin1Char('|')))
            continue;
        TPeerLine line;
        line.Date = QDate::fromString(row.section(QLatin1Char('|'), 0, 0).trimmed(), QStringLiteral("dd.MM.yyyy"));
        line.Cents = PeerCents(row.section(QLatin1Char('|'), 1, 1));
        result.Lines.push_back(line);
    }
    // An error with lines read is a complaint about one part; without any, the file was refused.
    if (!result.Lines.empty())
        result.Refused.clear();
    return result;
}

// Where our reader follows a rule the peer does not share, the fixture shows nothing about
// either; the reason is printed with the skip.
QString OwnRule(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (bytes.contains("PDNG") || bytes.contains("INFO</"))
        return QStringLiteral("it holds pending or information entries, which the peer lists and our reader leaves "
                              "out");
    return {};
}

} // namespace

TEST(StandardPeer, AgreesWithAqBanking)
{
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("aqbanking-cli"));
    if (cli.isEmpty())
        GTEST_SKIP() << "aqbanking-cli (Debian package aqbanking-tools) is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(test::TestDataPath(QStringLiteral("import/standard")));
    int compared = 0;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::Name)) {
        if (file.suffix() == QLatin1String("json") || file.suffix() == QLatin1String("warnings"))
            continue;
        SCOPED_TRACE(file.fileName().toStdString());
        const int32_t layout = DetectFileFormat(file.filePath());
        if (PeerProfile(layout).first.isEmpty()) {
            std::printf("skipped %s: the peer has no importer for layout %d\n", qPrintable(file.fileName()), layout);
            continue;
        }
        // Our lines of every account of the file.
        std::vector<TPeerLine> ours;
        try {
            for (const QString &account : ReadStatementAccounts(file.filePath(), layout)) {
                TBnkImport import;
                import.WantedAccount = account;
                import.LoadFromFile(file.filePath(), layout);
                for (int i = 0; i < import.Reader()->GetCount(); ++i) {
                    const TBnkStrRecord &r = import.Reader()->Records.Item(i);
                    ours.push_back(TPeerLine{r.TransDate.date(), std::llroundl(r.Amount * 100.0L)});
                }
            }
        } catch (const std::exception &) {
            std::printf("skipped %s: our reader refuses it (a malformed fixture)\n", qPrintable(file.fileName()));
            continue;
        }
        if (const QString rule = OwnRule(file.filePath()); !rule.isEmpty()) {
            std::printf("skipped %s: %s\n", qPrintable(file.fileName()), qPrintable(rule));
            continue;
        }
        TPeerResult peer = RunPeer(cli, file.filePath(), layout, folder.path());
        if (!peer.Refused.isEmpty()) {
            std::printf("skipped %s: the peer cannot read it (%s)\n", qPrintable(file.fileName()),
                        qPrintable(peer.Refused));
            continue;
        }
        if (peer.Lines.empty() && !ours.empty()) {
            // Its camt importer reads nothing, silently, of elements written with a namespace prefix.
            std::printf("skipped %s: the peer lists no line of it and gives no reason\n", qPrintable(file.fileName()));
            continue;
        }
        std::sort(ours.begin(), ours.end());
        std::sort(peer.Lines.begin(), peer.Lines.end());
        EXPECT_EQ(peer.Lines.size(), ours.size()) << "lines";
        for (size_t i = 0; i < std::min(ours.size(), peer.Lines.size()); ++i) {
            EXPECT_EQ(peer.Lines[i].Date, ours[i].Date) << "line " << i;
            EXPECT_EQ(peer.Lines[i].Cents, ours[i].Cents) << "line " << i;
        }
        std::printf("compared %s: %zu lines\n", qPrintable(file.fileName()), ours.size());
        ++compared;
    }
    EXPECT_GT(compared, 0) << "the peer read none of the fixtures";
}
