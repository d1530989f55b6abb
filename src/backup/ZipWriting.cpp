// Writing a copy: its members and MANIFEST through libzip, hashed on the way.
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

namespace backup::parts {

namespace {

// The commands both kinds of member answer alike: their error, what they support.
zip_int64_t otherCommand(zip_error_t &error, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error, data, len);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}
zip_int64_t fileSourceCallback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto *s = static_cast<FileSource *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN: {
        // Never through a link: a photo that became a link since it was listed is not read.
        s->fd = fileio::openNoFollow(s->path, O_RDONLY);
        struct stat st;
        if (s->fd < 0 || ::fstat(s->fd, &st) != 0) {
            zip_error_set(&s->error, ZIP_ER_OPEN, errno);
            return -1;
        }
        if (!S_ISREG(st.st_mode) || st.st_size != s->size) {
            zip_error_set(&s->error, ZIP_ER_CHANGED, 0);
            return -1;
        }
        ::posix_fadvise(s->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        s->offset = s->given = s->buffered = 0;
        // A new sum each time: the hasher may still hold the one of an earlier attempt.
        s->sum = std::make_shared<Sum>();
        if (s->size == 0)
            s->sum->digest = s->sum->hash.result();
        return 0;
    }
    case ZIP_SOURCE_READ: {
        // libzip asks for a few kilobytes at a time: the file is read, and hashed, a megabyte
        // at a time into the job's buffers (one member is read at a time) and handed out.
        if (s->given == s->buffered) {
            const qint64 want = std::min<qint64>(kChunk, s->size - s->offset);
            if (want == 0)
                return 0;
            s->job->handed();
            char *buffer = s->job->buffers[s->job->current].data();
            qint64 got = 0;
            while (got < want) {
                const ssize_t n = ::pread(s->fd, buffer + got, size_t(want - got), s->offset + got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    zip_error_set(&s->error, n < 0 ? ZIP_ER_READ : ZIP_ER_CHANGED,
                                  n < 0 ? errno : 0);
                    return -1;
                }
                got += n;
            }
            s->offset += got;
            s->job->hasher.add(s->sum, buffer, got, s->offset == s->size);
            s->given = 0;
            s->buffered = got;
            s->job->add(got);
        }
        const qint64 n = std::min<qint64>(qint64(len), s->buffered - s->given);
        std::memcpy(data, s->job->buffers[s->job->current].constData() + s->given, size_t(n));
        s->given += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (s->fd >= 0)
            ::close(s->fd);
        s->fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(s->size);
        st->mtime = s->mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_FREE:
        if (s->fd >= 0)
            ::close(s->fd);
        s->fd = -1;
        return 0; // owned by the writer
    default:
        return otherCommand(s->error, data, len, cmd);
    }
}
// The ZIP file itself, written by libzip through here, past the page cache on the writer's
// threads while the next members are read and summed; libzip's rewrites of a member's header
// once its sizes are known are patches of bytes already written.
struct Output {
    QString path;
    std::unique_ptr<DirectWriter> writer;
    qint64 position = 0; // where libzip's next bytes go
    zip_error_t error{};
    QString failure; // the writer's own words, which name the system's error

    void noteFailure() {
        failure = writer->error();
        zip_error_set(&error, ZIP_ER_WRITE, EIO);
    }
    bool finish() {
        if (!writer)
            return true;
        const bool ok = writer->finish();
        if (!ok)
            noteFailure();
        writer.reset();
        return ok;
    }
};
zip_int64_t outputCallback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto *o = static_cast<Output *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_STAT: {
        // A new, empty file: libzip reads nothing of it.
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = 0;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
    }
    case ZIP_SOURCE_OPEN: // reading the empty file there was before
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_TELL:
        return 0;
    case ZIP_SOURCE_SEEK:
        return zip_source_seek_compute_offset(0, 0, data, len, &o->error) < 0 ? -1 : 0;
    case ZIP_SOURCE_BEGIN_WRITE:
        // The whole household's data, the password store too: its owner's only, wherever it
        // goes (a USB stick).
        o->writer = std::make_unique<DirectWriter>();
        if (!o->writer->begin(native(o->path), O_CREAT | O_TRUNC | O_NOFOLLOW, 0600)) {
            zip_error_set(&o->error, ZIP_ER_OPEN, errno);
            o->writer.reset();
            return -1;
        }
        o->position = 0;
        return 0;
    case ZIP_SOURCE_WRITE: {
        // Bytes before the end rewrite what was written there; the rest goes at the end.
        const char *bytes = static_cast<const char *>(data);
        const qint64 length = qint64(len);
        const qint64 end = o->writer->size();
        const qint64 over = std::clamp<qint64>(end - o->position, 0, length);
        if (over > 0)
            o->writer->patch(o->position, bytes, over);
        if (o->position + over != end && length > over) {
            zip_error_set(&o->error, ZIP_ER_INTERNAL, 0); // libzip never leaves a gap
            return -1;
        }
        if (!o->writer->append(bytes + over, length - over)) {
            o->noteFailure();
            return -1;
        }
        o->position += length;
        return zip_int64_t(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t to = zip_source_seek_compute_offset(
            zip_uint64_t(o->position), zip_uint64_t(o->writer->size()), data, len, &o->error);
        if (to < 0)
            return -1;
        o->position = to;
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return o->position;
    case ZIP_SOURCE_COMMIT_WRITE:
        // Written whole; the caller syncs it before it takes its name.
        return o->finish() ? 0 : -1;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        o->finish();
        QFile::remove(o->path);
        return 0;
    case ZIP_SOURCE_REMOVE:
        QFile::remove(o->path);
        return 0;
    case ZIP_SOURCE_FREE:
        o->finish();
        return 0; // owned by the writer
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&o->error, data, len);
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        zip_error_set(&o->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}
zip_int64_t manifestCallback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto *s = static_cast<ManifestSource *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN: {
        // Every other member was written before this one: their digests are known now.
        s->hasher->drain();
        s->manifest.members.clear();
        for (size_t i = 0; i < s->files->size(); ++i) {
            const FileSource &f = *(*s->files)[i];
            if (f.sum->digest.isEmpty()) {
                zip_error_set(&s->error, ZIP_ER_INTERNAL, 0);
                return -1;
            }
            s->manifest.members.append({s->names->at(qsizetype(i)), f.size, f.sum->digest});
        }
        s->text = s->manifest.text();
        s->offset = 0;
        return 0;
    }
    case ZIP_SOURCE_READ: {
        const qint64 n = std::min<qint64>(qint64(len), s->text.size() - s->offset);
        std::memcpy(data, s->text.constData() + s->offset, size_t(n));
        s->offset += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->mtime = s->manifest.date.toSecsSinceEpoch();
        st->valid |= ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    default:
        return otherCommand(s->error, data, len, cmd);
    }
}

} // namespace

// Writes the members and the manifest as a ZIP file at path; libzip writes it under a name
// of its own and renames it to path when it is whole.
// `changed` tells a file that changed or went away while it was read from any other failure.
bool writeZip(const QString &path, std::vector<std::unique_ptr<FileSource>> &sources,
              const QStringList &names, ManifestSource &manifest, bool compressArchive,
              QString &error, bool &changed) {
    changed = false;
    Output output;
    output.path = path;
    zip_error_init(&output.error);
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t *target = zip_source_function_create(outputCallback, &output, &e);
    zip_t *za = target ? zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &e) : nullptr;
    if (!za) {
        error = QStringLiteral("impossibile scrivere %1: %2")
                    .arg(QDir::toNativeSeparators(path), zipErrorText(&e));
        zip_error_fini(&e);
        if (target)
            zip_source_free(target);
        return false;
    }
    zip_error_fini(&e);
    auto add = [&](zip_source_callback callback, void *userdata, const QString &name,
                   bool compress) {
        zip_error_t e;
        zip_error_init(&e);
        zip_source_t *src = zip_source_function_create(callback, userdata, &e);
        zip_error_fini(&e);
        if (!src)
            return false;
        const zip_int64_t index =
            zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(src);
            return false;
        }
        return zip_set_file_compression(za, zip_uint64_t(index),
                                        compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                        compress ? 1 : 0) == 0;
    };
    bool added = true;
    for (size_t i = 0; added && i < sources.size(); ++i)
        added = add(fileSourceCallback, sources[i].get(), names.at(qsizetype(i)),
                    i == 0 && compressArchive);
    added = added && add(manifestCallback, &manifest, QLatin1String(kManifestName), true);
    if (!added) {
        error = QStringLiteral("impossibile preparare la copia: %1").arg(zipErrorText(za));
        zip_discard(za);
        return false;
    }
    if (zip_close(za) != 0) {
        zip_error_t *e = zip_get_error(za);
        changed = zip_error_code_zip(e) == ZIP_ER_CHANGED ||
                  (zip_error_code_zip(e) == ZIP_ER_OPEN && zip_error_code_system(e) == ENOENT);
        error = changed ? QStringLiteral("un file è cambiato durante la copia; riprovare")
                : !output.failure.isEmpty() ? output.failure
                                            : zipErrorText(za);
        error = QStringLiteral("impossibile scrivere la copia: %1").arg(error);
        zip_discard(za);
        return false;
    }
    return true;
}

bool archiveWithinRatio(const QString &path) {
    int code = 0;
    zip_t *za = zip_open(native(path).constData(), ZIP_RDONLY, &code);
    if (!za)
        return false;
    zip_stat_t st;
    const bool ok = zip_stat(za, kArchiveName, 0, &st) == 0 &&
                    qint64(st.size) <= qint64(st.comp_size) * kMaxRatio + kRatioAllowance;
    zip_discard(za);
    return ok;
}

} // namespace backup::parts
