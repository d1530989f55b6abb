/*
 * Answers the current moment from one process-wide override while it is valid, otherwise from the
 * system.
 */
#include "base/Clock.h"

namespace appclock {

namespace {
QDateTime g_fixed;
} // namespace

QDateTime now() {
    return g_fixed.isValid() ? g_fixed : systemNow();
}

QDate today() {
    return now().date();
}

void setNow(const QDateTime &now) {
    g_fixed = now;
}

} // namespace appclock
