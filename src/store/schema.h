// The program's own tables in the books: their creation texts for both SQL dialects (Firebird
// and SQLite), kept here in one place, and the upgrade steps that bring older books to the
// current shape. The connectors run these; nothing here touches a database.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tillora::schema {

enum class TDialect { Firebird, Sqlite };

// The version a fresh Firebird database is created with.
constexpr int CurrentDbVersion = 95;
// Where the upgrade chains end.
constexpr int FirebirdChainEnd = 160;
constexpr int SqliteChainEnd = 150;

// Creation texts, exact as the books expect them.
QString DnlBanksCreate(TDialect dialect);
QString ObkParamsCreateOld();  // Firebird CreateTables and the re-creation of the upgrade chain
QString ObkParamsCreateFull(); // the rebuild shape and the SQLite creation
QString ObkSplitCreateOld(TDialect dialect);
QString ObkSplitCreateCurrent(); // Firebird, when the table is created late
QString BalancesCreate(TDialect dialect);
QString BalancesGeneratorScript(); // Firebird, a script with "^" as terminator
QString ObkOpenItemCreate(TDialect dialect);
QString ObkTempOiCreate(); // SQLite
QString AbbreviationCreate();
QString AbbreviationFirstRow();
QStringList SqliteAccountTables(); // Account, TaxAccount, ContAddress, Projects, BudgetBal, sysvars, finCat
QString ParamsCleanup();           // removes dead settings, rules and nameless rows
// The record of file export runs whose files are not all in place yet, one row per file; the
// same text for every kind of books (SQLite, Firebird, PostgreSQL, SQL Server), made when the
// first file export runs rather than by a step of the upgrade chains, so the books' version
// stays what the chains and the packages know.
QString ExportFilesTable();
QString ExportFilesCreate();

// Statements the chains run between steps: books at version 11 or less drop their rule table
// (Firebird), and both chains remove lines without a bank account once (Firebird at 30,
// SQLite at 35 or less).
QString ObkParamsDropOld();
QString EmptyAccountCleanup();

// A setting of the books that a step writes through WriteSetting.
struct TStepSetting {
    int TypeId = 0;
    QString Name;
    QString Value;
};

// One step of an upgrade chain. A connector runs, in this order: the step's table rebuilds
// (FirebirdRebuilds / SqliteRebuilds, before anything else), Statements, Script, FillExisting,
// the SQLite key rebuild (SqliteKeyRebuild) and Settings; then it writes Version.
struct TUpgradeStep {
    int Version = 0;        // the version written when the step ends
    QStringList Statements; // run in order
    QString Script;         // a "^"-terminated script run after the statements (Firebird)
    // Statements that give existing rows the value a column added with a DEFAULT means:
    // Firebird leaves existing rows NULL when a column is added with a default. Each touches
    // only rows still NULL, so it never undoes what Statements set. Where a statement of the
    // step itself relies on the filled value (Firebird step 30), that fill stands in
    // Statements ahead of it instead.
    QStringList FillExisting;
    std::vector<TStepSetting> Settings; // written after everything else (SQLite step 150)
};

// The step for `version` of a dialect, or null when the chain has no such step.
// Firebird step 35 writes 40. Step 170 of the standard Firebird connector has no statements
// and leaves the books at 160, so its Version is 160; connectors that reach 170 bring their own.
// Before Firebird step 120 the connector drops the current primary key of DNLBANKS, whose name
// only the catalogue knows. Firebird step 30 names the abbreviation table, which differs by
// package: its statement holds AbbreviationTableToken() where the connector puts
// GetAbbreviationTable().
const TUpgradeStep *FirebirdStep(int version);
const TUpgradeStep *SqliteStep(int version);

QString AbbreviationTableToken();
// `statement` with the abbreviation table named; `table` comes from the connector's fixed pair.
QString WithAbbreviationTable(const QString &statement, const QString &table);

// The Firebird chain's own steps for books older than version 20: 10, 12, 13, 14, 16 and 19.
// Step 13 ends with the OBKPARAMS column; a connector drops that last statement when it
// created ObkParams in the same run (the new table has the column already).
const TUpgradeStep *FirebirdEarlyStep(int version);

// A table rebuilt through a temporary table: create TempTable by TempCreate, copy the rows
// into it, drop Table, create it again by NewCreate, copy the rows back, drop TempTable.
struct TRebuild {
    QString Table;
    QString TempTable;
    QString TempCreate; // "CREATE TEMPORARY TABLE " + TempTable + column list
    QString NewCreate;
};

// The rebuilds of a step, in order (Firebird 60; SQLite 50 and 60); empty for other steps.
// Firebird knows only GLOBAL temporary tables, so its TempCreate fails and the books keep
// their tables, which is the intended outcome there.
std::vector<TRebuild> FirebirdRebuilds(int version);
std::vector<TRebuild> SqliteRebuilds(int version);

// SQLite step 120 moves the primary key of DNLBANKS to WRecordNo by re-creating the table
// from its stored creation text. AfterSuccess runs only when that worked, and the step's
// version is written only then.
struct TKeyRebuild {
    QString Table;
    QString KeyColumns;
    QStringList AfterSuccess;
};
const TKeyRebuild *SqliteKeyRebuild(int version);

// The creation text of the rebuilt table: `storedCreate` (the table's text from
// sqlite_master) cut at its key clause and given the new key, without the NULL markers of
// the bracketed creation text (NOT NULL stays).
QString SqliteWithPrimaryKey(const QString &storedCreate, const QString &keyColumns);

// What new Firebird books lack after CreateTables, run once right after it (before the
// version 95 is written): the chain starts such books at step 100 and so never adds what
// steps up to 95 bring. Errors are ignored like those of the chain.
QStringList FirebirdCompleteNewBooks();

} // namespace tillora::schema
