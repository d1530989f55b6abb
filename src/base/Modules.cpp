/*
 * Finds a shared object by file name in an ordered list of folders, loads it and looks up its
 * entry function. Loaded libraries stay in a table, so later requests go straight to the symbol
 * lookup. One mutex guards the table and the chosen folder; the public functions take it, and the
 * helpers rely on that or touch no shared state.
 */
#include "base/Modules.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>

namespace modules {

namespace {

QMutex g_lock; // modules are loaded from worker threads too (reading codes runs off the window)
QString g_folder;
// Every module loaded so far, by file name; never unloaded, since what they made lives on.
QHash<QString, QLibrary *> g_loaded;

QStringList folders() {
    QStringList out;
    if (!g_folder.isEmpty())
        out << g_folder;
    // The program's own folder can be asked for only once the application object exists.
    if (QCoreApplication::instance())
        out << QCoreApplication::applicationDirPath();
    if (const QString installed = QString::fromUtf8(CARTUVIA_MODULE_DIR); !installed.isEmpty())
        out << installed;
    return out;
}

QString named(const Module &module) {
    return QStringLiteral("il modulo %1").arg(QLatin1String(module.purpose));
}

} // namespace

// Affects modules not yet loaded; one already in the table keeps its library.
void setFolder(const QString &folder) {
    QMutexLocker lock(&g_lock);
    g_folder = folder;
}

QFunctionPointer resolve(const Module &module, QString *error) {
    // Held through the load, so that two threads cannot load the same module twice. The mutex is
    // not recursive: nothing called below may lock it again.
    QMutexLocker lock(&g_lock);
    const QString name = QLatin1String(module.fileName);
    QLibrary *library = g_loaded.value(name);
    if (!library) {
        for (const QString &folder : folders()) {
            const QString path = QDir(folder).absoluteFilePath(name);
            if (!QDir::isAbsolutePath(folder) || !QFileInfo(path).isFile())
                continue;
            library = new QLibrary(path);
            // A file that is found but does not load ends the search, with no try in later
            // folders. It is not put in the table, so the next call tries afresh.
            if (!library->load()) {
                if (error)
                    *error = QStringLiteral("%1 %2 non si carica (%3)")
                                 .arg(named(module), path, library->errorString());
                delete library;
                return nullptr;
            }
            g_loaded.insert(name, library);
            break;
        }
    }
    if (!library) {
        if (error)
            *error = QStringLiteral("manca %1 (%2): reinstallare il programma")
                         .arg(named(module), name);
        return nullptr;
    }
    const QFunctionPointer function = library->resolve(module.entry);
    if (!function && error)
        *error = QStringLiteral("%1 %2 non si carica (%3)")
                     .arg(named(module), library->fileName(), library->errorString());
    return function;
}

QString otherVersion(const Module &module) {
    QMutexLocker lock(&g_lock);
    const QLibrary *library = g_loaded.value(QLatin1String(module.fileName));
    return QStringLiteral("%1 %2 \u00e8 di un'altra versione del programma")
        .arg(named(module), library ? library->fileName() : QLatin1String(module.fileName));
}

} // namespace modules
