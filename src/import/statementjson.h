// A loaded statement as JSON text: what `tillora-cli parse` prints and what the reader tests
// compare with their expected files.
#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

#include <cstdint>
#include <vector>

namespace tillora {

class TBankStreamBase;
enum class TDateOrder;

// One object: "layout", "account", "recognised", "openingBalance", "closingBalance",
// "startDate", "endDate", "statementAccounts" (only when the file holds several),
// "warnings" (only when there are any) and "records", one object per
// record as GetRecord hands it out, keyed by the record's field names. Dates are YYYY-MM-DD,
// with THH:MM:SS when the time is not midnight; amounts are numbers in their shortest exact
// form.
QString StatementToJson(int32_t layout, const TBankStreamBase &reader);
// The same text written to `stream` a piece at a time, for statements too large to hold twice.
void WriteStatementJson(int32_t layout, const TBankStreamBase &reader, QTextStream &stream);

// Every statement of a file, as `tillora-cli parse --statements` prints it: {"layout": N,
// "statements": [...]} with one element per statement in file order, each with "account",
// "currency", "openingBalance" and "closingBalance" (null where the file states none) and its
// "records". `readers` are the loads of the file, one per account it holds.
void WriteStatementsJson(int32_t layout, const std::vector<const TBankStreamBase *> &readers, QTextStream &stream);
// Loads the file with the reader of `layout` once per account it holds and writes all its
// statements so. `warnings` gets each load's warnings once, `encodingUsed` the encoding the
// text was read in; a file the reader refuses is a TImportError.
void WriteFileStatementsJson(const QString &fileName, int32_t layout, const QString &encoding, TDateOrder order,
                             QTextStream &stream, QStringList *warnings = nullptr, QString *encodingUsed = nullptr);

} // namespace tillora
