/*
 * Settles which folder a run works in and answers later file lookups from that choice. choose()
 * takes the first source that applies, hands the result to setPath() and may copy in the initial
 * password store; path(), file() and guide() then build on it. The chosen folder and the
 * installation folder override live in two function-local statics shared by the functions here.
 * Until choose() or setPath() has run, path() gives the executable's folder, so the choice belongs
 * before the first lookup.
 */
#include "archive/ProgramFolder.h"
#include "base/FileIo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empty means that no folder was set. setPath() stores the value without a trailing slash and
// path() adds it on reading.
QString &overridePath() {
    static QString p;
    return p;
}

// "/a" becomes "/a/" while "/" stays as it is. An empty string becomes "/", the root, which is why
// path() and installedFile() test for empty before calling this.
QString withSlash(QString p) {
    if (!p.endsWith(u'/'))
        p += u'/';
    return p;
}

QString &installedOverride() {
    static QString p;
    return p;
}

QString storeName() {
    return QString::fromLatin1(programfolder::kStoreFileName);
}

// The folder of the program's own file, also before the application object exists (the
// desktop program picks its folder before the window system starts).
QString executableFolder() {
    // applicationDirPath() needs the application object; without one it only warns and returns an
    // empty string.
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    // canonicalPath() follows the link to the real executable; absolutePath() would stop at
    // "/proc/self".
    return withSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
}

// Creates the last part of `folder` readable, writable and enterable by its owner only; its
// parents are made as usual. An existing folder is left as it is.
bool makePrivateFolder(const QString &folder) {
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists())
        return false;
    // For a `folder` ending in "/", absolutePath() is that folder itself, so mkpath() already
    // makes it with the usual mode. mkdir() then reports EEXIST, and it is the chmod() below that
    // narrows the mode to 0700.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    // EEXIST is no failure: another start may have made the folder since the test above.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // The umask can only take bits away; say the mode outright all the same.
    return ::chmod(name.constData(), 0700) == 0 || QFileInfo(folder).isDir();
}

// Copies the installed initial password store into `folder`, never over a store that is there:
// the new file is created exclusively, and only a complete copy is left behind.
bool layDownStore(const QString &folder, QString *why) {
    const QString source = programfolder::installedFile(storeName());
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("il file iniziale della password dell'installazione (%1) non si "
                              "trova: l'accesso non sarà possibile")
                   .arg(QDir::toNativeSeparators(source));
        return false;
    }
    const QByteArray bytes = in.readAll();
    const QString target = folder + storeName();
    QFile out(target);
    // The permissions go into open() itself, so the new file belongs to its owner alone from the
    // moment it exists.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (QFileInfo::exists(target))
            return true; // laid down meanwhile by another start: it stays as it is
        *why = QStringLiteral("il file della password non si può scrivere (%1)")
                   .arg(out.errorString());
        return false;
    }
    // The order matters: QFile buffers what it is given, so flush() must pass the bytes to the
    // system before sync() gets the descriptor.
    const bool written =
        out.write(bytes) == bytes.size() && out.flush() && fileio::sync(out.handle());
    out.close();
    if (!written || out.error() != QFileDevice::NoError) {
        // A partial file must not stay: the next run would find a store under this name and leave
        // it alone.
        out.remove();
        *why = QStringLiteral("il file della password non si può scrivere (%1)")
                   .arg(out.errorString());
        return false;
    }
    return true;
}

} // namespace

namespace programfolder {

QString path() {
    const QString &p = overridePath();
    return p.isEmpty() ? executableFolder() : withSlash(p);
}

// A relative folder is resolved against the current directory now, so a later change of directory
// does not move the program folder.
void setPath(const QString &folder) {
    overridePath() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString file(const QString &name) {
    return path() + name;
}

// The generic location does not depend on the application's name, so the folder is the same
// whether or not that name has been set yet.
QString userDataFolder() {
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QStringLiteral("Cartuvia/");
}

QString installedFile(const QString &name) {
    const QString &folder = installedOverride();
    if (!folder.isEmpty())
        return withSlash(folder) + name;
    // cleanPath() folds the ".." by text alone: "/usr/bin/../share/cartuvia/x" becomes
    // "/usr/share/cartuvia/x".
    return QDir::cleanPath(executableFolder() + QStringLiteral("../share/cartuvia/") + name);
}

void setInstalledFolder(const QString &folder) {
    installedOverride() = folder;
}

QString guide() {
    const QString beside = file(QStringLiteral("Guida.pdf"));
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = installedFile(QStringLiteral("Guida.pdf"));
    return QFileInfo::exists(installed) ? installed : beside;
}

// Each error return comes before setPath(), so a failed call leaves path() as it was and `folder`
// empty. With StoreSetup::Leave the user's data folder is neither created nor tested, so a
// successful result can name a folder that does not exist yet.
Choice choose(const std::optional<QString> &requested, StoreSetup setup) {
    Choice c;
    QString named;
    // A given but empty value still counts as a request and ends in the error below, whereas an
    // empty environment variable falls through to the next source.
    if (requested) {
        c.origin = Origin::CommandLine;
        named = *requested;
    } else if (const QString env = qEnvironmentVariable(kEnvironmentVariable); !env.isEmpty()) {
        c.origin = Origin::Environment;
        named = env;
    } else if (QFileInfo::exists(executableFolder() + storeName())) {
        // The test looks beside the executable and not in path(), so an earlier setPath() has no
        // influence on it.
        c.origin = Origin::Portable;
        c.folder = executableFolder();
    } else {
        c.origin = Origin::UserData;
        c.folder = userDataFolder();
    }

    if (c.origin == Origin::CommandLine || c.origin == Origin::Environment) {
        const QFileInfo info(named);
        // A named folder is never created, so a mistyped name gives an error instead of a new
        // empty folder.
        if (named.isEmpty() || !info.exists()) {
            c.error =
                QStringLiteral("la cartella «%1» non esiste").arg(QDir::toNativeSeparators(named));
            return c;
        }
        if (!info.isDir()) {
            c.error =
                QStringLiteral("«%1» non è una cartella").arg(QDir::toNativeSeparators(named));
            return c;
        }
        c.folder = withSlash(info.absoluteFilePath());
    } else if (c.origin == Origin::UserData && setup == StoreSetup::LayDown &&
               !makePrivateFolder(c.folder)) {
        c.error = QStringLiteral("non è stato possibile creare la cartella dei dati «%1»")
                      .arg(QDir::toNativeSeparators(c.folder));
        // The folder was filled in when the origin was picked; it is cleared because callers read
        // an empty one as unusable.
        c.folder.clear();
        return c;
    }

    setPath(c.folder);
    // A portable folder needs no copy, having been picked because the store is there.
    if (setup == StoreSetup::LayDown && c.origin != Origin::Portable &&
        !QFileInfo::exists(c.folder + storeName())) {
        QString why;
        c.storeLaidDown = layDownStore(c.folder, &why);
        // A store that cannot be laid down only gives a warning: the folder stays chosen and ok()
        // stays true.
        if (!c.storeLaidDown && !why.isEmpty())
            c.warning = QStringLiteral("nella cartella «%1» manca il file della password %2 e %3")
                            .arg(QDir::toNativeSeparators(c.folder), storeName(), why);
    }
    return c;
}

} // namespace programfolder
