// The file dialogs for bank statements: one filter of every kind the program reads, and the
// folder the user last took a statement from.
#pragma once

#include <QString>

class QWidget;

namespace tillora {

QString StatementFileFilter();

// The folder of the last statement chosen (the "laststatementfolder" attribute of the defaults
// in bostand.cfg), the home folder before the first.
QString LastStatementFolder();
void RememberStatementFolder(const QString &file);

// Asks for a statement file, starting in the last folder; empty when the user cancelled.
QString PickStatementFile(QWidget *owner, const QString &caption);

} // namespace tillora
