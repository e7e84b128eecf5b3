// The rule file: the books' rules and split templates as a CSV text, for moving what one set
// of books learned to another. One H record per rule or template, each template followed by
// one D record per line; fields separated by ",", texts in double quotes, lines ended CR LF.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tillora {

class TfdmdbBase;

// The file's bytes for the books' rules and templates, in stored order.
QByteArray RuleFileText(TfdmdbBase &connector);
// Writes the rule file whole or not at all (on disk before it has the name); TTilloraError with
// the system's reason when it cannot be written.
// Answers how many rules and template lines the file holds.
int ExportRuleFile(TfdmdbBase &connector, const QString &path);

struct TRuleImportResult {
    int Added = 0;   // rules and templates that were new
    int Updated = 0; // rules and templates found by kind and text and overwritten
    int Lines = 0;   // template lines written
    int Skipped = 0; // lines that were not records or failed the checks of typed input
};

// Reads a rule file into the books in one unit of work: a rule or template is found by kind
// and text (any case) or added, a template line by split id and row; importing a file twice
// adds nothing. A record with a text longer than its column, an unknown GCS or no rule text is
// skipped whole; an unknown tax code is cleared. Text that is not text, or holds no rule or
// template record at all, is no rule file: TTilloraError naming `name`, nothing imported.
TRuleImportResult ImportRuleText(TfdmdbBase &connector, const QByteArray &text, const QString &name = QString());
// The same for a file, read up to MaxWholeFileBytes (a larger file or a device is refused).
TRuleImportResult ImportRuleFile(TfdmdbBase &connector, const QString &path);

// Splits a record at "," outside double quotes; a doubled quote inside quotes is one quote.
QStringList SplitRuleRecord(const QString &line);

} // namespace tillora
