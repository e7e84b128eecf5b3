// The MIME types of dist/tillora-mime.xml as a desktop's MIME database reads them: the statement
// downloads are known by their names, and by their content under a name that says nothing (a
// browser's "download").
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

// The MIME database a desktop has once the package is installed: the system's types and ours
// compiled together by update-mime-database, and nothing else. Set up before the first look-up,
// since Qt reads the database's folders once.
class StatementMimeTypes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString compiler = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        const QString system = QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml");
        if (compiler.isEmpty() || !QFile::exists(system)) {
            FSkipped = "update-mime-database or the shared MIME database is not installed (shared-mime-info)";
            return;
        }
        static QTemporaryDir data;
        const QString packages = data.path() + QStringLiteral("/mime/packages");
        ASSERT_TRUE(QDir().mkpath(packages));
        ASSERT_TRUE(QFile::copy(system, packages + QStringLiteral("/freedesktop.org.xml")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TILLORA_MIME_PACKAGE), packages + QStringLiteral("/tillora.xml")));
        QProcess compile;
        compile.start(compiler, {data.path() + QStringLiteral("/mime")});
        ASSERT_TRUE(compile.waitForFinished(60000));
        ASSERT_EQ(compile.exitCode(), 0) << compile.readAllStandardError().toStdString();
        qputenv("XDG_DATA_DIRS", data.path().toUtf8());
        qputenv("XDG_DATA_HOME", data.path().toUtf8() + "/nothing");
    }

    void SetUp() override
    {
        if (FSkipped)
            GTEST_SKIP() << FSkipped;
    }

    static std::string ByName(const QString &name)
    {
        return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().toStdString();
    }

    // The type of `content` under a name that says nothing.
    std::string ByContent(const QByteArray &content)
    {
        const QString path = FDir.filePath(QStringLiteral("download%1").arg(++FFiles));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        f.close();
        return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent).name().toStdString();
    }

    static QByteArray Fixture(const QString &name)
    {
        QFile f(test::TestDataPath(QStringLiteral("import/ofx/") + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static inline const char *FSkipped = nullptr;
    QTemporaryDir FDir;
    int FFiles = 0;
};

} // namespace

TEST_F(StatementMimeTypes, DownloadsAreKnownByTheirNamesInAnyCase)
{
    EXPECT_EQ(ByName(QStringLiteral("statement.ofx")), "application/x-ofx");
    EXPECT_EQ(ByName(QStringLiteral("JUNE.OFX")), "application/x-ofx");
    EXPECT_EQ(ByName(QStringLiteral("web.qfx")), "application/vnd.intu.qfx");
    EXPECT_EQ(ByName(QStringLiteral("Web.QFX")), "application/vnd.intu.qfx");
    EXPECT_EQ(ByName(QStringLiteral("june.ofc")), "application/x-ofc");
    // What the desktop entry also opens: the database's own type of a bank CSV.
    EXPECT_EQ(ByName(QStringLiteral("june.csv")), "text/csv");
    // A QFX download is OFX to anything that opens OFX.
    EXPECT_TRUE(
        QMimeDatabase().mimeTypeForName("application/vnd.intu.qfx").inherits(QStringLiteral("application/x-ofx")));
}

TEST_F(StatementMimeTypes, EveryOfxAndOfcStatementWeReadIsKnownByItsContent)
{
    const QDir folder(test::TestDataPath(QStringLiteral("import/ofx")));
    int checked = 0;
    for (const QFileInfo &file : folder.entryInfoList(
             {QStringLiteral("*.ofx"), QStringLiteral("*.qfx"), QStringLiteral("*.ofc")}, QDir::Files, QDir::Name)) {
        // A picture saved under an OFX name is no statement.
        if (file.fileName() == QLatin1String("binary-renamed.ofx"))
            continue;
        const std::string expected = file.suffix() == QLatin1String("ofc") ? "application/x-ofc" : "application/x-ofx";
        EXPECT_EQ(ByContent(Fixture(file.fileName())), expected) << file.fileName().toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 3) << "the statement fixtures were not found in " << folder.path().toStdString();
}

TEST_F(StatementMimeTypes, BothOfxHeadersAreRecognisedButOtherXmlAndTextAreNot)
{
    EXPECT_EQ(ByContent("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n"), "application/x-ofx");
    EXPECT_EQ(ByContent("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                        "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" "
                        "NEWFILEUID=\"NONE\"?>\n<OFX></OFX>\n"),
              "application/x-ofx");
    EXPECT_EQ(ByContent("<?xml version=\"1.0\"?>\n<note>OFXHEADER is not at the start</note>\n"), "application/xml");
    EXPECT_EQ(ByContent("Date,Description,Amount\n2021-03-01,OFXHEADER:100,-1.00\n"), "text/plain");
}
