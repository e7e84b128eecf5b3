// The rule file import over any bytes, on personal books. An import is all or nothing, a
// second import of the same file changes nothing, and the file the books then export imports
// into empty books as the same file. A difference aborts, so the fuzzer keeps the input.
//
// The input is the rule file.
#include "fuzzsupport.h"

#include "core/errors.h"
#include "store/fsql3database.h"
#include "workspace/rulefile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

using namespace tillora;

// Personal books in the target's folder, kept for the whole run and emptied of rules for each
// input.
class TBooks {
public:
    explicit TBooks(const QString &name)
    {
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        FDb.setDatabaseName(fuzz::PrivateFolder() + QLatin1Char('/') + name + QStringLiteral(".dat"));
        if (!FDb.open())
            fuzz::Differs("rulefile", QStringLiteral("cannot open the books: ") + FDb.lastError().text());
        Connector = std::make_unique<TdmSQL3>();
        Connector->ModuleType = mtnone;
        Connector->DataModuleCreate();
        Connector->SetConnection(FDb);
        Connector->OpenDatabase();
        // Durability is no concern of the fuzzer's, and every commit would wait for the disk.
        Exec(QStringLiteral("PRAGMA synchronous=OFF"));
        Exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
        Exec(QStringLiteral("INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) VALUES "
                            "('1','VAT 15%',1500,'2018-04-01','2099-12-31')"));
    }

    void Clear()
    {
        Exec(QStringLiteral("DELETE FROM ObkParams WHERE WTypeID IN (2,5)"));
        Exec(QStringLiteral("DELETE FROM ObkSplit"));
    }

    // Every rule, template and template line, in stored order.
    QString Rows()
    {
        QString out;
        for (const char *sql : {"SELECT * FROM ObkParams WHERE WTypeID IN (2,5) ORDER BY rowid",
                                "SELECT * FROM ObkSplit ORDER BY rowid"}) {
            QSqlQuery q(FDb);
            if (!q.exec(QString::fromLatin1(sql)))
                fuzz::Differs("rulefile", q.lastError().text());
            while (q.next()) {
                for (int i = 0; i < q.record().count(); ++i)
                    out += q.value(i).toString() + QLatin1Char('|');
                out += QLatin1Char('\n');
            }
        }
        return out;
    }

    std::unique_ptr<TdmSQL3> Connector;

private:
    void Exec(const QString &sql)
    {
        QSqlQuery q(FDb);
        if (!q.exec(sql))
            fuzz::Differs("rulefile", q.lastError().text() + QStringLiteral(": ") + sql);
    }

    QSqlDatabase FDb;
};

// The import's result, or nothing when it refused the file.
std::optional<TRuleImportResult> Import(TBooks &books, const QByteArray &text)
{
    try {
        return ImportRuleText(*books.Connector, text);
    } catch (const TTilloraError &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::PrepareFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TBooks first(QStringLiteral("rulefile-first"));
    static TBooks second(QStringLiteral("rulefile-second"));
    first.Clear();
    second.Clear();
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    const std::optional<TRuleImportResult> once = Import(first, text);
    const QString afterOnce = first.Rows();
    if (!once) {
        if (!afterOnce.isEmpty())
            fuzz::Differs("rulefile", QStringLiteral("a refused import kept rows:\n") + afterOnce);
        return 0;
    }
    const std::optional<TRuleImportResult> twice = Import(first, text);
    if (!twice)
        fuzz::Differs("rulefile", QStringLiteral("the file imports once but not twice"));
    if (twice->Added != 0 || first.Rows() != afterOnce)
        fuzz::Differs("rulefile",
                      QStringLiteral("a second import changed the books:\n") + afterOnce
                          + QStringLiteral("--- became ---\n") + first.Rows());

    const QByteArray exported = RuleFileText(*first.Connector);
    if (!Import(second, exported))
        fuzz::Differs("rulefile", QStringLiteral("the exported file does not import"));
    const QByteArray again = RuleFileText(*second.Connector);
    if (again != exported)
        fuzz::Differs("rulefile",
                      QStringLiteral("the exported file imports differently:\n") + QString::fromUtf8(exported)
                          + QStringLiteral("--- became ---\n") + QString::fromUtf8(again));
    return 0;
}
