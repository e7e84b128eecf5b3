// Stands in for a SQL Server: records every statement the Palladium connector runs, answers
// its reads from a small model of the books (the stored version, the tables that exist) and
// from fixed answers, and refuses the statements a test names.
#pragma once

#include "store/fpalladdatabase.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace tillora::test {

class TSqlRecorder : public TSqlExecutor {
public:
    QStringList Log;
    // The first answer whose key the statement contains is given back.
    QList<QPair<QString, QVariant>> Answers;
    // Statements containing one of these are refused.
    QStringList FailOn;
    // The version row: -1 none; the recorder keeps it as the connector writes it.
    int Version = -1;
    bool ParamsTable = false;
    QList<int> StoredVersions;

    void Exec(const QString &sql, const QVariantList &params = {}) override;
    QVariant Value(const QString &sql, const QVariantList &params = {}) override;

    // The statements that changed the books (no reads).
    QStringList Writes() const;
};

// Compares `lines` with the golden statement list tests/data/<relative>; with
// TILLORA_UPDATE_EXPECTED=1 the file is written instead.
void ExpectGoldenLines(const QStringList &lines, const QString &relative);

} // namespace tillora::test
