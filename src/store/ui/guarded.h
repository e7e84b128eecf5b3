// The one guard every window handler runs its work in: an error never reaches the event loop.
// A database error is first offered to the open books' connector (HandleDatabaseError), which
// may deal with it itself; otherwise the message box shows it: our own errors with the message
// written for the user, anything else as "AV:" and what it says.
#pragma once

#include <exception>

class QObject;

namespace tillora {

void ReportWindowError(const std::exception &error, QObject *sender = nullptr);

// True when the work ran through, false when it raised (and the error was dealt with).
template <typename TAction>
bool Guarded(TAction &&action, QObject *sender = nullptr)
{
    try {
        action();
        return true;
    } catch (const std::exception &e) {
        ReportWindowError(e, sender);
        return false;
    }
}

} // namespace tillora
