// Every test program keeps what the programs put in the user's cache (the full-text index) in a
// folder of its own, removed at its end: never the user's own cache, and no test sees another's.
// The programs a test starts inherit it.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {
void useOwnCache() {
    static QTemporaryDir cache;
    if (cache.isValid())
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(useOwnCache)
