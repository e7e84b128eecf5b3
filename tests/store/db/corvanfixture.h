// Corvan books for one test on the test PostgreSQL server: a scratch database holding a small
// Corvan company (tests/data/store/corvan/company.sql) whose DateStyle writes 05/03/2026 for
// 5 March, a Corvan folder with our ledger library and its settings, and helpers that open
// the books through the ledger library's connection.
#pragma once

#include "store/corvanpq.h"
#include "store/fcorvandatabase.h"
#include "support/corvanfolder.h"
#include "support/fakebroker.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <memory>

namespace tillora::test {

class TCorvanBooksTest : public ::testing::Test {
protected:
    TScopedDataDir FData;
    TScopedFakeBroker FBroker;
    TScratchPostgresDatabase FDb;
    TCorvanFolder FFolder;

    void SetUp() override;
    void TearDown() override;

    // A connection of its own to the scratch database (not yet connected).
    std::unique_ptr<TCorvanPQConnection> NewConnection();
    // The books as the connector's QSqlDatabase; raises when they do not open.
    QSqlDatabase OpenBooks();
    std::unique_ptr<TdmCorvan> OpenConnector(const QSqlDatabase &db);
};

} // namespace tillora::test
