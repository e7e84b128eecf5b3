// Window handlers run their work through Guarded: an error is shown to the user and never
// thrown into the event loop.
#pragma once

#include "core/broker.h"
#include "core/errors.h"

#include <exception>

namespace tillora {

template <typename TAction>
void Guarded(TAction &&action)
{
    try {
        action();
    } catch (const TTilloraError &e) {
        ShowErrorMsg(HtmlEscape(e.Message()), 0);
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("AV:") + HtmlEscape(QString::fromLocal8Bit(e.what())), 0);
    }
}

} // namespace tillora
