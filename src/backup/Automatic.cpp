// The automatic copies: one a day, the newest seven kept.
#include "backup/Backup.h"
#include "backup/BackupParts.h"

#include "BuildConfig.h"
#include "archive/Archive.h"
#include "archive/CardCheck.h"
#include "archive/Duplicates.h"
#include "archive/FolderLock.h"
#include "archive/SafeFile.h"
#include "archive/TScheda.h"
#include "backup/DirectReader.h"
#include "backup/DirectWriter.h"
#include "backup/Sha256.h"
#include "base/Clock.h"
#include "base/FileIo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace backup {

using namespace parts;

// Makes the day's copy through create() and, once that has succeeded, deletes the oldest automatic
// copies, so a failed copy costs no older one. The file name is the only state: its date decides
// both what a new copy replaces and what pruning removes.
Created createAutomatic(const QString &dataFolder, const QDateTime &now, const Progress &progress) {
    // create() makes the folder only when it picks the file name itself; given a name, it fails if
    // the folder is missing.
    if (!QDir().mkpath(backupFolder(dataFolder))) {
        Created failed;
        failed.error = QStringLiteral("impossibile creare la cartella %1")
                           .arg(QDir::toNativeSeparators(backupFolder(dataFolder)));
        return failed;
    }
    // The name holds the day without the time, so a second run on one day is renamed over the
    // first.
    Created out =
        create(dataFolder, backupFolder(dataFolder) + automaticName(now.date()), progress, now);
    if (out.ok)
        pruneAutomatic(dataFolder);
    return out;
}
// Manual copies don't match the pattern and are neither counted nor deleted. keep must not be
// negative, as it is the first index removed.
QStringList pruneAutomatic(const QString &dataFolder, int keep) {
    const QString folder = backupFolder(dataFolder);
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        if (automaticPattern().match(name).hasMatch())
            names << name;
    // The date in the name sorts as text.
    std::sort(names.begin(), names.end(), std::greater<>());
    QStringList removed;
    // Newest first: with nine copies and keep 7, indexes 7 and 8, the two oldest, go.
    for (qsizetype i = keep; i < names.size(); ++i) {
        if (QFile::remove(folder + names.at(i))) {
            // The verification mark goes only after its copy; a copy that can't be deleted keeps
            // its mark and isn't reported as removed.
            QFile::remove(folder + names.at(i) + QLatin1String(kVerifiedSuffix));
            removed << names.at(i);
        }
    }
    return removed;
}

} // namespace backup
