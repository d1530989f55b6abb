#pragma once
#include "base/Modules.h"

#include <QString>

// The seam between the programs and the loadable module that sends desktop notifications
// (cartuvia_notify.so, over Qt D-Bus and the freedesktop Notifications service). Only the
// reminder sends them: every other command starts without the D-Bus libraries.
namespace reminder {

// Raised whenever the entry changes: a module built for another version serves nothing.
constexpr int kNotifyApi = 1;
inline constexpr modules::Module kNotifyModule{"cartuvia_notify.so", "cartuvia_notify",
                                               "di notifica"};
// Sends one notification: 1 when it is shown, 0 with the reason (Italian) in *error when there
// is no session bus or no notification service answers, -1 for another interface version.
using NotifyEntry = int (*)(int api, const QString &title, const QString &body, QString *error);

} // namespace reminder
