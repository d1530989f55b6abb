// Every test program keeps what the programs put in the user's cache (the full-text index) and
// in the user's data folder (what each computer remembers of a synchronised folder) in folders
// of its own, removed at its end: never the user's own, and no test sees another's. The
// programs a test starts inherit them; a test that needs other ones sets its own.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {
void useOwnCache() {
    static QTemporaryDir cache;
    if (cache.isValid())
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    static QTemporaryDir data;
    if (data.isValid())
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(useOwnCache)
