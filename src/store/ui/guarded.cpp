/*
 * Tries the possible receivers of a caught exception in order and stops at the first that deals
 * with it.
 */
#include "store/ui/guarded.h"

#include "core/broker.h"
#include "core/errors.h"
#include "store/dmmaindb.h"
#include "store/fdatabase.h"

namespace tillora {

void ReportWindowError(const std::exception &error, QObject *sender)
{
    const auto *books = dynamic_cast<const TDatabaseError *>(&error);
    TfdmdbBase *connector = CurrentConnector();
    // With no connector, or when it returns false, a database error goes on to the tests below.
    if (books && connector && connector->HandleDatabaseError(sender, *books))
        return;
    if (const auto *ours = dynamic_cast<const TTilloraError *>(&error)) {
        ShowErrorMsg(HtmlEscape(ours->Message()), 0);
        return;
    }
    ShowErrorMsg(QStringLiteral("AV:") + HtmlEscape(QString::fromLocal8Bit(error.what())), 0);
}

} // namespace tillora
