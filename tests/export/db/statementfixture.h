// What the posting and export tests of package books start from: a statement in Tillora's own
// CSV layout for account 62500012345, imported through the importer, and the view of that
// account as the main window shows it (its cash-book account in the package given).
#pragma once

#include <QString>

namespace tillora {
class TfdmdbBase;
}

namespace tillora::test {

inline const QString kStatementAccount = QStringLiteral("62500012345");

// Writes the statement's lines (after its caption rows) into `folder` and imports them; a
// refusal fails the test.
void ImportOwnStatement(TfdmdbBase &connector, const QString &folder, const char *lines);
// Links the statement account to `cashbook` and shows its lines, as the main window does.
void ShowStatementAccount(TfdmdbBase &connector, const QString &cashbook);

} // namespace tillora::test
