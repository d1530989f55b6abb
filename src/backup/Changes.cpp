/*
 * One process-wide atomic flag, which threads may set, read and clear without a lock.
 */
#include "backup/Changes.h"

#include <atomic>

namespace backup {

namespace {
std::atomic<bool> changed{false};
}

void noteChange() {
    changed = true;
}
bool changedSinceStart() {
    return changed;
}
void forgetChanges() {
    changed = false;
}

} // namespace backup
