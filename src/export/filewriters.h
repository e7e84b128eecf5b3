// The writers of the files an accounting package or a spreadsheet imports: the Pastel
// cash-book pair, the program's own statement CSV (with or without the allocation columns),
// the Sage One historic bank CSV and the Xero bank statement CSV. Each walks the selected rows
// in order, writes through the run's output and names the lines to be marked; a row that
// stops the run raises TExportError, and the flow then keeps no file and no mark.
#pragma once

#include "export/exportformat.h"
#include "export/exportoutput.h"

#include <vector>

namespace tillora {

class TfdmdbBase;

struct TWriterContext {
    TfdmdbBase &Connector;
    TExportTarget Target;
    QString BankCode;         // the current bank account's code: contra account of Pastel lines
    QString StatementAccount; // the number the statements carry
    QDate ViewStart;          // the statement CSV's opening balance is taken here
};

using TExportRows = std::vector<TExportRow>;

// Progress captions.
QString PastelCaption();
QString TilloraCaption();
QString SageOneCaption();

// The texts of the Pastel run's stops.
QString PastelBlankAccountMessage();
QString PastelDateOutOfYearMessage(const QDate &date);

void WritePastel(const TWriterContext &ctx, const TExportRows &rows, TExportOutput &out);
// `allocation` adds the allocation columns ("MS Excel"), whose texts are kept from reading as
// formulas.
void WriteStatementCsv(const TWriterContext &ctx, const TExportRows &rows, bool allocation, TExportOutput &out);
void WriteSageOne(const TWriterContext &ctx, const TExportRows &rows, TExportOutput &out);
void WriteXero(const TWriterContext &ctx, const TExportRows &rows, TExportOutput &out);

} // namespace tillora
