// Builds Btrieve fixtures for tests: the dictionary files (FILE.DDF, FIELD.DDF, INDEX.DDF) and
// the data files, in the record manager's file layout, from a JSON description. Tests then read
// them through the real access layer and record manager.
#pragma once

#include <QJsonObject>
#include <QString>

namespace tillora::btrvfix {

// Writes the dictionary into `companyDir` and each table's data file where its "file" (or,
// when that is absent, its "location" read as a path inside the folder) says. Raises
// std::runtime_error for a description it cannot follow.
void WriteFixture(const QJsonObject &description, const QString &companyDir);
void WriteFixtureFile(const QString &jsonPath, const QString &companyDir);

} // namespace tillora::btrvfix

namespace tillora::btrvfix {

// Points the access layer, and the programs a test starts, at the record manager built with
// the tests.
void UseBuiltRecordManager();

} // namespace tillora::btrvfix
