#include "statementcheck.h"

#include "core/errors.h"
#include "import/bnkstream.h"
#include "import/statementjson.h"

#include <QBuffer>
#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace tillora::test {

TBankStreamBase &LoadStatement(TBnkImport &import, const QByteArray &text, int32_t code, const QString &name)
{
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    import.Load(name, &buffer, code);
    if (!import.Reader())
        throw std::runtime_error("no reader for the layout");
    return *import.Reader();
}

QString StatementJson(const QString &fileName, QIODevice *stream, int32_t layout)
{
    try {
        TBnkImport import;
        import.Load(fileName, stream, layout);
        return import.Reader() ? StatementToJson(layout, *import.Reader()) : QStringLiteral("no reader\n");
    } catch (const TTilloraError &e) {
        return QStringLiteral("{\n  \"error\": \"%1\"\n}\n").arg(e.Message());
    }
}

void ExpectAddsUp(const TBankStreamBase &reader, int chargeSign)
{
    long double movement = 0;
    for (int i = 0; i < reader.GetCount(); ++i)
        movement += reader.GetRecord(i).Amount + chargeSign * reader.GetRecord(i).Charges;
    EXPECT_EQ(std::llround(reader.OpeningBalance * 100 + movement * 100), std::llround(reader.ClosingBalance * 100))
        << "opening " << static_cast<double>(reader.OpeningBalance) << " + movement " << static_cast<double>(movement)
        << " != closing " << static_cast<double>(reader.ClosingBalance);
}

void ExpectMatchesFile(const QString &actual, const QString &expectedPath)
{
    QFile expected(expectedPath);
    if (QProcessEnvironment::systemEnvironment().value(QStringLiteral("TILLORA_UPDATE_EXPECTED"))
        == QLatin1String("1")) {
        ASSERT_TRUE(expected.open(QIODevice::WriteOnly | QIODevice::Truncate)) << expectedPath.toStdString();
        expected.write(actual.toUtf8());
        return;
    }
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << "no expected file " << expectedPath.toStdString();
    EXPECT_EQ(actual, QString::fromUtf8(expected.readAll()));
}

void ExpectSameFromStream(const QString &fileName, int32_t layout, const QString &actual, bool resaved)
{
    QFile source(fileName);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << fileName.toStdString();
    EXPECT_EQ(StatementJson(fileName, &source, layout), actual) << "from a stream";
    if (!resaved)
        return;
    source.seek(0);
    QByteArray bytes = source.readAll().replace("\r\n", "\n").replace("\n", "\r\n").prepend("\xEF\xBB\xBF");
    QBuffer buffer(&bytes);
    EXPECT_EQ(StatementJson(fileName, &buffer, layout), actual) << "with BOM and CR LF";
}

} // namespace tillora::test
