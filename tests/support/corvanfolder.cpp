/*
 * Sets up a temporary folder holding the ledger library and writes the settings file beside it,
 * throwing when the copy or the write fails so that a test doesn't run on.
 */
#include "support/corvanfolder.h"

#include "store/corvanledger.h"
#include "support/testdb.h"

#include <QFile>

#include <stdexcept>

namespace tillora::test {

TCorvanFolder::TCorvanFolder()
{
    if (!FDir.isValid() || !QFile::copy(QStringLiteral(TILLORA_LEDGER_BUILD_LIB), Path() + CorvanLedgerFileName()))
        throw std::runtime_error("could not copy the ledger library into a test folder");
}

QString TCorvanFolder::Path() const { return FDir.path() + QLatin1Char('/'); }

void TCorvanFolder::WriteIni(const QString &iniText) const
{
    QFile f(Path() + QStringLiteral("tilloraledger.ini"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(iniText.toUtf8()) < 0)
        throw std::runtime_error("could not write the ledger settings");
}

void TCorvanFolder::WriteServerIni(const QString &database, const QString &extra) const
{
    const TPostgresServer pg = PostgresServer();
    // The extra text is appended after the placeholders are filled, so a percent sign in it stays
    // as written. It continues the [Company1] section unless it opens one of its own.
    WriteIni(
        QStringLiteral("[Settings]\nDateFormat=DD/MM/YYYY\n"
                       "[Repository1]\nId=1\nServer=%1\nPort=%2\n"
                       "[Company1]\nDatabase=%3\nName=Acme Trading\nNumber=7\nDescription=Head office\nRepository=1\n")
            .arg(pg.Host)
            .arg(pg.Port)
            .arg(database)
        + extra);
}

} // namespace tillora::test
