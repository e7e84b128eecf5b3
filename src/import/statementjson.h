// A loaded statement as JSON text: what `tillora-cli parse` prints and what the reader tests
// compare with their expected files.
#pragma once

#include <QString>

class QTextStream;

#include <cstdint>

namespace tillora {

class TBankStreamBase;

// One object: "layout", "account", "recognised", "openingBalance", "closingBalance",
// "startDate", "endDate", "statementAccounts" (only when the file holds several),
// "warnings" (only when there are any) and "records", one object per
// record as GetRecord hands it out, keyed by the record's field names. Dates are YYYY-MM-DD,
// with THH:MM:SS when the time is not midnight; amounts are numbers in their shortest exact
// form.
QString StatementToJson(int32_t layout, const TBankStreamBase &reader);
// The same text written to `stream` a piece at a time, for statements too large to hold twice.
void WriteStatementJson(int32_t layout, const TBankStreamBase &reader, QTextStream &stream);

} // namespace tillora
