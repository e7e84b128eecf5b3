// How many characters each text column of DnlBanks holds, read from the schema's own creation
// and upgrade texts, so every place that writes those columns (the grid, the import preview,
// the importer) holds a text to the same width the books declare.
#pragma once

#include <QString>

namespace tillora {

// The declared width of a DnlBanks text column (any case); 0 for a column that is not text.
int DnlBanksTextWidth(const QString &column);

// The refusal shown when a typed text is longer than its column: names the column and its limit.
QString TextTooLongMessage(const QString &caption, int width);

// Empty when `text` fits `column`; otherwise the refusal naming `caption` and the width.
QString CheckTextWidth(const QString &column, const QString &caption, const QString &text);

} // namespace tillora
