// Putting a copy back into a folder, each name swapped in one step.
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

namespace {

// The data files of a folder that a restore puts in place, or moves away first; looked at
// without following links (a link under one of these names is moved aside, never followed).
QStringList dataFilesIn(const QString &folder) {
    QStringList names;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (photoPattern().match(name).hasMatch())
            names << name;
    for (const char *fixed : {kArchiveName, Archive::kJournalName, kStoreName, kDocumentsFolder})
        if (fileio::kindOf(folder + QLatin1String(fixed)) != fileio::Kind::Missing)
            names << QLatin1String(fixed);
    return names;
}

bool emptyFolder(const QString &folder) {
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .isEmpty();
}

// Staging folders left by a restore that was cut short. One that a running restore holds (its
// folder lock) is left alone.
void removeStaleStaging(const QString &parent, const QString &prefix) {
    const QDir dir(parent);
    for (const QString &name :
         dir.entryList({prefix + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden)) {
        const QString path = parent + name;
        if (fileio::kindOf(path) != fileio::Kind::Folder)
            continue;
        bool stale = false;
        {
            const folderlock::Writer held(path, 0);
            stale = held.ok();
        }
        if (stale)
            QDir(path).removeRecursively();
    }
}

// The folders of path that do not exist yet, the deepest first.
QStringList missingFolders(const QString &path) {
    QStringList out;
    QString at = QDir::cleanPath(path);
    while (!at.isEmpty() && at != u"/" && !QFileInfo::exists(at)) {
        out << at;
        at = QFileInfo(at).absolutePath();
    }
    return out;
}

// A new folder under Backup/ for the files a restore moves aside: one of its own even for two
// restores in the same second.
std::optional<QString> newAsideFolder(const QString &dataFolder, QString &error) {
    const QString backups = backupFolder(dataFolder);
    switch (fileio::kindOf(backups.chopped(1))) {
    case fileio::Kind::Missing:
        if (::mkdir(native(backups.chopped(1)).constData(), 0700) != 0 && errno != EEXIST) {
            error = QStringLiteral("impossibile creare la cartella %1: %2")
                        .arg(QDir::toNativeSeparators(backups), fileio::errorText());
            return std::nullopt;
        }
        break;
    case fileio::Kind::Folder:
        break;
    default:
        error = QStringLiteral("%1 non è una cartella (un collegamento simbolico?): i file attuali "
                               "non possono esservi spostati")
                    .arg(QDir::toNativeSeparators(backups.chopped(1)));
        return std::nullopt;
    }
    const QString base = backups + QLatin1String(kBeforeRestore) + timestamp(appclock::now());
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? base : base + u'-' + QString::number(n);
        if (::mkdir(native(name).constData(), 0700) == 0)
            return name + u'/';
        if (errno != EEXIST)
            break;
    }
    error = QStringLiteral("impossibile creare una cartella in %1: %2")
                .arg(QDir::toNativeSeparators(backups), fileio::errorText());
    return std::nullopt;
}

} // namespace

Restored restore(const QString &file, const QString &dataFolderIn, bool replace,
                 const Progress &progress) {
    Restored out;
    const QString dataFolder = withSlash(QFileInfo(dataFolderIn).absoluteFilePath());
    const QString target = dataFolder.chopped(1);
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isDir()) {
        out.error = QStringLiteral("%1 non è una cartella").arg(QDir::toNativeSeparators(target));
        return out;
    }
    const QString refusedArchive =
        QStringLiteral("la cartella %1 contiene già un archivio: per sostituirlo "
                       "serve --replace (i file attuali vanno in %2)")
            .arg(QDir::toNativeSeparators(target), QLatin1String(kFolderName) + u'/' +
                                                       QLatin1String(kBeforeRestore) +
                                                       QStringLiteral("AAAA-MM-GG-hhmmss"));
    if (fileio::kindOf(dataFolder + QLatin1String(kArchiveName)) != fileio::Kind::Missing &&
        !replace) {
        out.error = refusedArchive;
        return out;
    }

    // A missing or empty folder is filled beside it and renamed into place whole; a folder
    // with files of its own gets the restored files one by one, each name swapped in one step,
    // the archive last, under the folder's writer lock for the whole run.
    const bool whole = !targetInfo.exists() || emptyFolder(target);
    std::optional<folderlock::Writer> folderLock;
    if (!whole) {
        folderLock.emplace(dataFolder);
        if (!folderLock->ok()) {
            out.error = folderLock->errorString();
            return out;
        }
        if (folderlock::inUseElsewhere(dataFolder)) {
            out.error = QLatin1String(kFolderOpenInProgram);
            return out;
        }
        // Looked at again under the lock: an archive may have come meanwhile.
        if (fileio::kindOf(dataFolder + QLatin1String(kArchiveName)) != fileio::Kind::Missing &&
            !replace) {
            out.error = refusedArchive;
            return out;
        }
    }

    Verification &v = out.verification;
    ZipPtr za = openZip(file, v);
    if (!za) {
        out.error = v.status == Verification::Status::Damaged
                        ? QStringLiteral("copia danneggiata, nulla ripristinato")
                        : v.damage.join(QStringLiteral("; "));
        return out;
    }
    v.status = Verification::Status::Damaged;
    QList<zip_int64_t> indexes;
    if (!checkMemberList(za.get(), QFileInfo(file).size(), v, indexes)) {
        settle(v);
        out.error = QStringLiteral("copia danneggiata, nulla ripristinato");
        return out;
    }

    // Where the files are unpacked: beside a new folder; for a folder with files, inside the
    // new folder of Backup/ that takes the former files, so that a restore killed halfway
    // leaves every former file either in place or there.
    const QString parent = withSlash(targetInfo.absolutePath());
    const QStringList made = whole ? missingFolders(parent) : QStringList();
    std::optional<QString> aside;
    struct Cleanup {
        QStringList folders; // made by this restore, removed when it fails (if still empty)
        QString aside;       // removed with what it holds when nothing was moved into it
        ~Cleanup() {
            if (!aside.isEmpty())
                QDir(aside).removeRecursively();
            for (const QString &f : folders)
                QDir().rmdir(f);
        }
    } cleanup{made, {}};
    QString stagingParent, stagingPrefix;
    if (whole) {
        stagingParent = parent;
        stagingPrefix =
            QStringLiteral(".") + targetInfo.fileName() + QStringLiteral(".ripristino-");
        if (!QDir().mkpath(stagingParent)) {
            out.error = QStringLiteral("impossibile creare la cartella %1")
                            .arg(QDir::toNativeSeparators(stagingParent));
            return out;
        }
    } else {
        QString why;
        aside = newAsideFolder(dataFolder, why);
        if (!aside) {
            out.error = why;
            return out;
        }
        cleanup.aside = *aside;
        stagingParent = *aside;
        stagingPrefix = QStringLiteral(".ripristino-");
    }
    removeStaleStaging(stagingParent, stagingPrefix);
    QByteArray templ = native(stagingParent + stagingPrefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(templ.data())) {
        out.error = QStringLiteral("impossibile scrivere nella cartella %1: %2")
                        .arg(QDir::toNativeSeparators(stagingParent), fileio::errorText());
        return out;
    }
    const QString staging = withSlash(QFile::decodeName(templ));
    struct StagingGuard {
        QString path;
        ~StagingGuard() {
            if (!path.isEmpty())
                QDir(path).removeRecursively();
        }
    } guard{staging};
    // Marks the staging folder as a running restore's (removeStaleStaging() leaves it alone).
    std::optional<folderlock::Writer> stagingLock;
    if (whole) {
        stagingLock.emplace(staging, 0);
        if (!stagingLock->ok()) {
            out.error = stagingLock->errorString();
            return out;
        }
    }

    qint64 needed = 0;
    for (const Member &m : v.manifest->members)
        needed += m.size;
    struct statvfs fs;
    if (::statvfs(native(staging).constData(), &fs) == 0 &&
        needed > qint64(fs.f_bavail) * qint64(fs.f_frsize)) {
        out.error = QStringLiteral("spazio insufficiente in %1: servono %2 MB")
                        .arg(QDir::toNativeSeparators(stagingParent))
                        .arg(needed >> 20);
        return out;
    }

    // Unpack into the staging folder: only names checked above, each created new there, the
    // owner's only as the backup itself is.
    DirectWriter writer;
    QString sinkError;
    bool hasDocuments = false;
    const Sink sink = [&](const Member &m, const char *data, qint64 size, bool first) {
        if (first) {
            if (m.name.startsWith(QLatin1String(kDocumentsFolder) + u'/') && !hasDocuments) {
                hasDocuments = true;
                if (::mkdir(native(staging + QLatin1String(kDocumentsFolder)).constData(), 0700) !=
                    0) {
                    sinkError = fileio::errorText();
                    return false;
                }
            }
            if (!writer.begin(native(staging + m.name), O_CREAT | O_EXCL | O_NOFOLLOW, 0600)) {
                sinkError = writer.failed()
                                ? writer.error()
                                : QStringLiteral("%1: %2").arg(m.name, fileio::errorText());
                return false;
            }
            ++out.files;
            step("ripristino-file");
        }
        if (!writer.append(data, size)) {
            sinkError = writer.error();
            return false;
        }
        return true;
    };
    readMembers(za.get(), indexes, v, progress, sink, sinkError);
    if (!writer.finish() && sinkError.isEmpty())
        sinkError = writer.error();
    settle(v);
    if (!sinkError.isEmpty()) {
        out.error = QStringLiteral("impossibile scrivere la copia ripristinata: %1").arg(sinkError);
        return out;
    }
    if (!v.damage.isEmpty()) {
        out.error = QStringLiteral("copia danneggiata, nulla ripristinato");
        return out;
    }
    // Every restored file reaches the disk before any takes its final name.
    {
        const int sfd = ::open(native(staging).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = sfd >= 0 && fileio::syncFileSystem(sfd);
        if (sfd >= 0)
            ::close(sfd);
        if (!synced) {
            out.error = QStringLiteral("impossibile salvare su disco i file ripristinati: %1")
                            .arg(fileio::errorText());
            return out;
        }
    }
    step("ripristino-preparato");

    if (whole) {
        // rename() replaces an empty folder in one step; one that is no longer empty (another
        // restore was quicker) is left as it is.
        stagingLock.reset();
        if (!fileio::replace(staging, target)) {
            out.error = errno == ENOTEMPTY || errno == EEXIST
                            ? QStringLiteral("la cartella %1 non è più vuota (un altro ripristino "
                                             "o programma vi ha scritto): nulla ripristinato")
                                  .arg(QDir::toNativeSeparators(target))
                            : QStringLiteral("impossibile mettere al suo posto la cartella %1: %2")
                                  .arg(QDir::toNativeSeparators(target), fileio::errorText());
            return out;
        }
        guard.path.clear();
        cleanup.folders.clear();
        fileio::syncPath(parent);
        out.cards = v.cards;
        out.ok = true;
        return out;
    }

    // A rewrite that was cut short is first finished in the former archive (its journal put
    // back), so that it goes aside whole and no journal of it meets the restored archive.
    if (fileio::kindOf(dataFolder + QLatin1String(Archive::kJournalName)) == fileio::Kind::File &&
        fileio::kindOf(dataFolder + QLatin1String(kArchiveName)) == fileio::Kind::File) {
        Archive former(dataFolder);
        if (!former.open()) {
            out.error = QStringLiteral("impossibile completare il salvataggio interrotto "
                                       "dell'archivio attuale: %1")
                            .arg(former.errorString());
            return out;
        }
    }
    const QStringList current = dataFilesIn(dataFolder);
    const QStringList incoming = dataFilesIn(staging);
    bool movedAny = false;
    auto moveAside = [&](const QString &from, const QString &name) {
        if (!fileio::moveNew(from, *aside + name)) {
            out.error = QStringLiteral("impossibile spostare %1 in %2: %3")
                            .arg(name, QDir::toNativeSeparators(*aside), fileio::errorText());
            return false;
        }
        movedAny = true;
        cleanup.aside.clear(); // it holds former files now: it stays, whatever happens
        return true;
    };
    // Each restored name takes the place of the former one in one step (the former one lands
    // in the staging folder, then beside it in the folder of former files): no name is ever
    // missing, the password store included. The archive last: until it is there, the folder
    // holds the former cards.
    QStringList order = incoming;
    std::stable_partition(order.begin(), order.end(),
                          [](const QString &n) { return n != QLatin1String(kArchiveName); });
    // The former files the copy does not have (a photo of a card the copy lacks) go aside
    // before the archive comes; a password store stays when the copy has none.
    QStringList leaving;
    for (const QString &name : current)
        if (!incoming.contains(name) && name != QLatin1String(kStoreName))
            leaving << name;
    for (const QString &name : order) {
        if (name == QLatin1String(kArchiveName)) {
            for (const QString &old : std::as_const(leaving))
                if (!moveAside(dataFolder + old, old))
                    return out;
            leaving.clear();
            step("spostati-i-vecchi");
        }
        if (current.contains(name)) {
            if (!fileio::exchange(staging + name, dataFolder + name)) {
                out.error = QStringLiteral("impossibile mettere al suo posto %1: %2")
                                .arg(name, fileio::errorText());
                return out;
            }
            step("ripristino-scambiato");
            if (!moveAside(staging + name, name))
                return out;
        } else if (!fileio::moveNew(staging + name, dataFolder + name)) {
            out.error = QStringLiteral("impossibile mettere al suo posto %1: %2")
                            .arg(name, fileio::errorText());
            return out;
        }
    }
    for (const QString &old : std::as_const(leaving))
        if (!moveAside(dataFolder + old, old))
            return out;
    fileio::syncPath(dataFolder);
    if (movedAny) {
        fileio::syncPath(*aside);
        out.movedTo = *aside;
    }
    out.cards = v.cards;
    out.ok = true;
    return out;
}

} // namespace backup
