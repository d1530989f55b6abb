#include "media/Attachments.h"
#include "base/FileIo.h"

#include "archive/Cp1252.h"
#include "archive/ProgramFolder.h"
#include "archive/SafeFile.h"
#include "archive/Text.h"
#include "backup/Changes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace attachments {

namespace {
const QString kFolderName = QStringLiteral("Documenti_Allegati");

bool sameFile(const QString &a, const QString &b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool copyBytes(const QString &source, const QString &target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 kBlock = 1 << 20;
    qint64 total = 0;
    while (!in.atEnd()) {
        const QByteArray block = in.read(kBlock);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(block) != block.size())
            return false;
        total += block.size();
    }
    if (in.error() != QFileDevice::NoError)
        return false;
    return safefile::commit(out, total);
}
} // namespace

QString folder() {
    return programfolder::file(kFolderName + u'/');
}

QString bareName(const QString &name) {
    const QString t = text::trim(name);
    const qsizetype cut = std::max(t.lastIndexOf(u'/'), t.lastIndexOf(u'\\'));
    const QString bare = text::trim(t.mid(cut + 1));
    if (bare == u"." || bare == u"..")
        return {};
    return bare;
}

QString documentPath(const QString &name) {
    const QString bare = bareName(name);
    return bare.isEmpty() ? QString() : folder() + bare;
}

QString openText(const QString &name) {
    return u'"' + folder() + bareName(name) + u'"';
}

CopyOutcome copyIn(const QString &source, const QString &name,
                   const std::function<bool()> &askReplace) {
    const QString target = documentPath(name);
    if (target.isEmpty())
        return CopyOutcome::Failed;
    if (!QDir().mkpath(folder()))
        return CopyOutcome::Failed;
    if (QFileInfo::exists(target)) {
        if (askReplace && !askReplace())
            return CopyOutcome::Kept;
        // Copying a document of the folder onto itself: it already holds those bytes.
        if (sameFile(source, target))
            return CopyOutcome::Copied;
    }
    if (!copyBytes(source, target))
        return CopyOutcome::Failed;
    backup::noteChange();
    return CopyOutcome::Copied;
}

} // namespace attachments

namespace attachments {

namespace {

// The room of a file name in the card's field, less room for a " (NNN)" variant.
constexpr int kNameRoom = 250 - 8;

bool holdsBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != bytes.size())
        return false;
    return f.readAll() == bytes;
}

// Writes bytes to a new file at target, never over an existing one: false when a file of that
// name appeared meanwhile or the write failed (nothing is left under target then).
bool createNew(const QString &target, const QByteArray &bytes, bool sync) {
    // Written (and synced when asked) as a file without a name first, then linked to its name,
    // which fails rather than replace a file, so that a name never shows half a document; a
    // folder whose file system cannot do that (a FAT stick) gets the file created exclusively
    // under its name instead.
    const int fd =
        ::open(QFile::encodeName(folder()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) {
        bool ok =
            fileio::writeFully(fd, bytes.constData(), bytes.size()) && (!sync || fileio::sync(fd));
        int linked = -1;
        if (ok) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD,
                              QFile::encodeName(target).constData(), AT_SYMLINK_FOLLOW);
        }
        const int linkError = errno;
        ::close(fd);
        if (!ok)
            return false;
        if (linked == 0)
            return true;
        if (linkError == EEXIST)
            return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (out.write(bytes) != bytes.size() || !out.flush() || (sync && !fileio::sync(out.handle()))) {
        out.close();
        out.remove();
        return false;
    }
    return true;
}

} // namespace

QString storableName(const QString &name) {
    QString out;
    for (QChar c : bareName(name)) {
        const bool bad = c.unicode() < 32 || QStringLiteral(":*?\"<>|").contains(c) ||
                         (c.unicode() >= 128 && cp1252::byteFor(c.unicode()) == 0);
        out += bad ? QChar(u'_') : c;
    }
    // The field holds code-page bytes: one a character, so the cut is counted in characters.
    if (out.size() > kNameRoom) {
        const qsizetype dot = out.lastIndexOf(u'.');
        const QString ext = dot > 0 && out.size() - dot <= 10 ? out.mid(dot) : QString();
        out = out.left(kNameRoom - ext.size()) + ext;
    }
    return text::trim(out);
}

QString storeBytes(const QByteArray &bytes, const QString &name, bool sync) {
    const QString wanted = storableName(name);
    if (wanted.isEmpty() || !QDir().mkpath(folder()))
        return {};
    const qsizetype dot = wanted.lastIndexOf(u'.');
    const QString stem = dot > 0 ? wanted.left(dot) : wanted;
    const QString ext = dot > 0 ? wanted.mid(dot) : QString();
    for (int n = 1; n <= 999; ++n) {
        const QString candidate =
            n == 1 ? wanted : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        const QString path = folder() + candidate;
        if (QFileInfo::exists(path)) {
            if (holdsBytes(path, bytes))
                return candidate;
            continue;
        }
        if (createNew(path, bytes, sync))
            return candidate;
        if (!QFileInfo::exists(path))
            return {}; // the folder refuses the write
        if (holdsBytes(path, bytes))
            return candidate;
    }
    return {};
}

bool syncDocuments(const QStringList &names) {
    // One wait for the whole file system rather than one per document: the documents of a
    // year of invoices are hundreds of small files.
    const int dfd =
        ::open(QFile::encodeName(folder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return false;
    bool ok = fileio::syncFileSystem(dfd) && fileio::sync(dfd);
    ::close(dfd);
    for (const QString &name : names)
        ok = ok && QFileInfo::exists(documentPath(name));
    return ok;
}

} // namespace attachments
