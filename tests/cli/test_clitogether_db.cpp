// Two imports of overlapping statements at once into Firebird books on a server (the OSF
// family's own database): each line stored once, a batch number each, no engine error.
#include "core/logins.h"
#include "support/concurrentimport.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

TEST(ImportsTogetherOnAServer, StoreEachLineOnceWithABatchEach)
{
    TScopedDataDir data;
    const TFirebirdServer server = FirebirdServer();
    SetFirebirdLogin({server.User, server.Password});
    const QString path = CreateServerFirebirdFile(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".fdb"));
    // Firebird's own form of a host with its port.
    const QStringList books{QStringLiteral("--module"),   QStringLiteral("3"),
                            QStringLiteral("--database"), path,
                            QStringLiteral("--server"),   QStringLiteral("%1/%2").arg(server.Host).arg(server.Port)};
    const TCliRun made = RunCli(QStringList{QStringLiteral("upgrade")} + books, data.Path());
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();

    QTemporaryDir dir;
    const TOverlappingStatements statements = WriteOverlappingStatements(dir.path());
    const TTogether runs = ImportTogether(books, statements, data.Path());
    TConnectionGuard db(OpenFirebird(UniqueConnectionName(QStringLiteral("fb")), server.Host, server.Port, path,
                                     server.User, server.Password));
    ExpectEachLineOnce(db.Db(), statements, runs);
}
