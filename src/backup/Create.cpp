// Making a copy of a folder: the archive while saves wait, then the photos and documents.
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

// Copies the archive's records, as the next read-write open will see them, into `to`, holding
// saves back only while the records are read.
bool copyArchive(const QString &dataFolder, QFile &to, qint64 &cards, QString &error) {
    Archive archive(dataFolder, Archive::Mode::ReadOnly);
    if (!QFileInfo::exists(archive.path())) {
        error = QStringLiteral("nella cartella %1 non c'è l'archivio %2")
                    .arg(QDir::toNativeSeparators(dataFolder), QLatin1String(kArchiveName));
        return false;
    }
    if (!archive.open() || !archive.holdSaves()) {
        error = archive.errorString();
        return false;
    }
    const auto n = archive.count();
    if (!n) {
        error = archive.errorString();
        return false;
    }
    // Written straight to the descriptor in blocks, so that a failure keeps the system's reason
    // (a buffered QFile may only say "Unknown error" at its flush).
    bool written = true;
    int writeError = 0;
    QByteArray block;
    const qint64 blockSize = qint64(Archive::kBlockRecords) * kRecordSize;
    qint64 offset = 0;
    auto writeBlock = [&] {
        written = fileio::writeFully(to.handle(), block.constData(), block.size(), offset);
        if (!written)
            writeError = errno;
        offset += block.size();
        block.clear();
        return written;
    };
    const bool read = archive.forEach([&](const char *record, qint64) {
        block.append(record, kRecordSize);
        return block.size() < blockSize || writeBlock();
    });
    if (read && written && !block.isEmpty())
        writeBlock();
    archive.close();
    if (!read || !written) {
        error = read ? QStringLiteral("impossibile scrivere la copia temporanea dell'archivio: %1")
                           .arg(fileio::errorText(writeError))
                     : archive.errorString();
        return false;
    }
    cards = *n;
    return true;
}
struct Listed {
    QString name; // member name
    QString path;
    qint64 size = 0;
    time_t mtime = 0;
};
// What a folder's listing found besides the files it takes.
struct Skipped {
    QStringList links; // symbolic links, never followed
    QSet<QString> own; // paths of the backup's own files (its temporary files)
};
// Takes a regular file only, looked at without following a link; a link is named in skipped.
bool listFile(const QString &path, const QString &name, QList<Listed> &out, Skipped &skipped) {
    if (skipped.own.contains(path))
        return false;
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        skipped.links << name;
        return false;
    }
    if (!S_ISREG(st.st_mode))
        return false;
    out.append({name, path, qint64(st.st_size), st.st_mtime});
    return true;
}
// The folder's photos, documents and password store, in a fixed order. Only regular files and
// a real Documenti_Allegati folder: a symbolic link (to /etc/shadow, to /etc) is left out and
// named in skipped, so that nothing from outside the folder goes into a copy.
QList<Listed> folderFiles(const QString &dataFolder, Skipped &skipped) {
    QList<Listed> photos, documents, store;
    skipped.links.clear();
    const QDir dir(dataFolder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (photoPattern().match(name).hasMatch())
            listFile(dataFolder + name, name, photos, skipped);
    }
    std::sort(photos.begin(), photos.end(), [](const Listed &a, const Listed &b) {
        return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    });
    const QString docs = dataFolder + QLatin1String(kDocumentsFolder) + u'/';
    switch (fileio::kindOf(docs.chopped(1))) {
    case fileio::Kind::Folder:
        for (const QString &name :
             QDir(docs).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            const QString member = QLatin1String(kDocumentsFolder) + u'/' + name;
            if (acceptedMemberName(member))
                listFile(docs + name, member, documents, skipped);
        }
        break;
    case fileio::Kind::Link:
        skipped.links << QLatin1String(kDocumentsFolder);
        break;
    default:
        break;
    }
    listFile(dataFolder + QLatin1String(kStoreName), QLatin1String(kStoreName), store, skipped);
    return photos + documents + store;
}
// Leftovers of a copy that was cut short: the archive's copy and the partial ZIP beside it.
// A running copy holds a lock on its archive's copy; one that nobody holds was left by a copy
// that was killed, and goes with its partial ZIP. Files of another kind (an older program's)
// go when a day old (file times are the system clock's, whatever the program's clock says).
void removeLeftovers(const QString &folder) {
    const QDateTime before = appclock::systemNow().addDays(-1);
    const QString prefix = QStringLiteral(".Cartuvia-archivio-");
    for (const QFileInfo &info :
         QDir(folder).entryInfoList({QStringLiteral(".Cartuvia-*")}, QDir::Files | QDir::Hidden)) {
        const QString name = info.fileName();
        const QString path = info.absoluteFilePath();
        if (name.startsWith(prefix) && !name.endsWith(QLatin1String(kPartialSuffix))) {
            const int fd = fileio::openNoFollow(path, O_RDWR);
            const bool stale = fd >= 0 && fileio::lockRange(fd, 0, 1, true, 0);
            if (stale) {
                QFile::remove(path + QLatin1String(kPartialSuffix));
                QFile::remove(path);
            }
            fileio::closeFd(fd);
        } else if (name.startsWith(prefix)) {
            if (!QFileInfo::exists(path.chopped(qsizetype(std::strlen(kPartialSuffix)))))
                QFile::remove(path); // its archive's copy is gone: not a running copy's
        } else if (info.lastModified() < before) {
            QFile::remove(path);
        }
    }
}

} // namespace

namespace {

// Writes a backup into a stream (a FIFO, a device, standard output): the ZIP is made whole in
// the backup folder first (libzip goes back to patch its headers, which a stream cannot take)
// and then written into the stream, never replacing it.
Created createIntoStream(const QString &dataFolder, const QString &stream, const Progress &progress,
                         const QDateTime &now) {
    const QString folder = backupFolder(dataFolder);
    Created out;
    out.file = stream;
    if (!QDir().mkpath(folder)) {
        out.error = QStringLiteral("impossibile creare la cartella %1")
                        .arg(QDir::toNativeSeparators(folder));
        return out;
    }
    QTemporaryFile name(folder + QStringLiteral(".Cartuvia-flusso-XXXXXX.zip"));
    if (!name.open()) {
        out.error = QStringLiteral("impossibile scrivere nella cartella %1: %2")
                        .arg(QDir::toNativeSeparators(folder), name.errorString());
        return out;
    }
    const QString temporary = name.fileName();
    name.close();
    Created made = create(dataFolder, temporary, progress, now);
    const auto removeTemporary = qScopeGuard([&] { QFile::remove(temporary); });
    if (!made.ok)
        return made;
    made.file = stream;
    safefile::Destination dest(stream);
    QFile zip(temporary);
    bool ok = zip.open(QIODevice::ReadOnly) && dest.open();
    qint64 copied = 0;
    QByteArray chunk(qsizetype(kChunk), Qt::Uninitialized);
    while (ok) {
        const qint64 n = zip.read(chunk.data(), chunk.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        ok = dest.device().write(chunk.constData(), n) == n;
        copied += n;
    }
    if (!ok || !dest.finish(copied)) {
        made.ok = false;
        made.error =
            QStringLiteral("impossibile scrivere la copia in %1: %2")
                .arg(stream == u"-" ? QStringLiteral("standard output")
                                    : QDir::toNativeSeparators(stream),
                     zip.error() != QFileDevice::NoError ? zip.errorString() : dest.errorString());
        return made;
    }
    return made;
}

} // namespace

Created create(const QString &dataFolderIn, const QString &fileIn, const Progress &progress,
               const QDateTime &now) {
    const QString dataFolder = withSlash(dataFolderIn);
    if (!fileIn.isEmpty() && safefile::isStream(fileIn))
        return createIntoStream(dataFolder, fileIn, progress, now);
    Created out;
    out.file = fileIn.isEmpty() ? backupFolder(dataFolder) + manualName(now)
                                : QFileInfo(fileIn).absoluteFilePath();
    const QFileInfo target(out.file);
    const QString folder = withSlash(target.absolutePath());
    if (fileIn.isEmpty() && !QDir().mkpath(folder)) {
        out.error = QStringLiteral("impossibile creare la cartella %1")
                        .arg(QDir::toNativeSeparators(folder));
        return out;
    }
    if (!QFileInfo(folder).isDir()) {
        out.error =
            QStringLiteral("la cartella %1 non esiste").arg(QDir::toNativeSeparators(folder));
        return out;
    }
    if (fileio::kindOf(out.file) == fileio::Kind::Folder) {
        out.error = QStringLiteral("%1 è una cartella").arg(QDir::toNativeSeparators(out.file));
        return out;
    }
    removeLeftovers(folder);

    // The archive first, briefly holding saves back; the photos and documents after. The
    // copy's own temporary files are locked while it runs, so that another backup knows them
    // from the leftovers of one that was killed.
    QTemporaryFile archiveCopy(folder + QStringLiteral(".Cartuvia-archivio-XXXXXX"));
    if (!archiveCopy.open()) {
        out.error = QStringLiteral("impossibile scrivere nella cartella %1: %2")
                        .arg(QDir::toNativeSeparators(folder), archiveCopy.errorString());
        return out;
    }
    fileio::lockRange(archiveCopy.handle(), 0, 1, true, 0);
    if (!copyArchive(dataFolder, archiveCopy, out.cards, out.error))
        return out;
    step("archivio-copiato");

    const QString partial = archiveCopy.fileName() + QLatin1String(kPartialSuffix);
    auto fail = [&](const QString &why) {
        QFile::remove(partial);
        out.error = why;
        return out;
    };
    Job job;
    job.progress = progress;
    std::vector<std::unique_ptr<FileSource>> sources;
    QStringList names;
    ManifestSource manifest;
    QString why;
    bool written = false;
    // A copy written into the data folder's own Documenti_Allegati never holds itself.
    Skipped skipped;
    skipped.own = {archiveCopy.fileName(), partial, out.file};
    // A photo or document replaced or removed while the copy reads it (a card saved meanwhile)
    // starts the copy again from a new list of the folder's files; the archive's copy stays.
    for (int attempt = 1;; ++attempt) {
        QList<Listed> files{{QLatin1String(kArchiveName), archiveCopy.fileName(),
                             out.cards * kRecordSize, time_t(now.toSecsSinceEpoch())}};
        files += folderFiles(dataFolder, skipped);
        step("file-elencati");
        sources.clear();
        names.clear();
        job.done = job.reported = job.total = 0;
        for (const Listed &l : files) {
            auto s = std::make_unique<FileSource>();
            s->job = &job;
            s->path = l.path;
            s->size = l.size;
            s->mtime = l.mtime;
            zip_error_init(&s->error);
            job.total += l.size;
            names << l.name;
            sources.push_back(std::move(s));
        }
        manifest = ManifestSource();
        manifest.manifest.version = QStringLiteral(CARTUVIA_VERSION);
        manifest.manifest.date = now;
        manifest.manifest.cards = out.cards;
        manifest.files = &sources;
        manifest.hasher = &job.hasher;
        manifest.names = &names;
        zip_error_init(&manifest.error);

        // An archive of near-identical cards could deflate beyond what a restore accepts from
        // a ZIP; such an archive is stored as it is instead.
        bool changed = false;
        written = writeZip(partial, sources, names, manifest, true, why, changed);
        job.hasher.drain(); // nothing is hashed into the sources once they are gone
        if (written && !archiveWithinRatio(partial)) {
            job.done = job.reported = 0;
            written = writeZip(partial, sources, names, manifest, false, why, changed);
            job.hasher.drain();
        }
        if (written || !changed || attempt == kAttempts)
            break;
        QFile::remove(partial);
        step("file-cambiato");
    }
    if (!written)
        return fail(why);
    step("zip-scritto");
    if (!fileio::syncPath(partial))
        return fail(
            QStringLiteral("impossibile salvare su disco la copia: %1").arg(fileio::errorText()));
    step("zip-sincronizzato");
    if (!fileio::replace(partial, out.file))
        return fail(QStringLiteral("impossibile dare il nome %1 alla copia: %2")
                        .arg(QDir::toNativeSeparators(out.file), fileio::errorText()));
    fileio::syncPath(folder);
    step("copia-rinominata");
    // The archive's copy goes only now: until the ZIP has its name, it marks the partial file
    // as a live one.
    archiveCopy.close();
    archiveCopy.remove();
    // The members the copy holds besides its MANIFEST, as verify and restore count them.
    out.members = qint64(sources.size());
    out.skipped = skipped.links;
    out.bytes = QFileInfo(out.file).size();
    out.ok = true;
    return out;
}

} // namespace backup
