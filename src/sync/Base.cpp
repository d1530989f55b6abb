/*
 * Keeps two small per-folder records in the user's data directory: a binary snapshot of card
 * hashes and a text log of the cards written on this computer. The snapshot's name is derived from
 * the folder's path and the log takes the same name with another ending, so both belong to one
 * folder. readBase() builds a snapshot from the archive, saveBase() and loadBase() move it to and
 * from disk, and rememberIfNew() joins reading and saving for a folder that has none. The loaders
 * check what they read and drop what does not fit.
 */
#include "sync/Base.h"

#include "archive/Archive.h"
#include "archive/SafeFile.h"
#include "base/FileIo.h"
#include "sync/Conflicts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace syncing {

namespace {
constexpr char kMagic[] = "cartuvia-base 1\n";
constexpr qint64 kMaxCards = 50'000'000;
} // namespace

QByteArray cardHash(const char *record) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The length goes in ahead of each text so that field borders count: "ab" then "c" hashes
    // differently from "a" then "bc".
    for (int i = 0; i < kFieldCount; ++i) {
        const auto [bytes, size] = trimmedFieldBytes(record, static_cast<Field>(i));
        const char length = char(size);
        hash.addData(QByteArrayView(&length, 1));
        hash.addData(QByteArrayView(bytes, size));
    }
    return hash.result().left(kHashSize);
}

QString baseFile(const QString &folder) {
    // The canonical path is empty for a folder that does not exist, and the cleaned path then
    // takes its place. Otherwise a symbolic link and its target, or a path with and without its
    // last slash, lead to one id.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString key = canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
    const QByteArray id =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    // Not the program's own AppLocalDataLocation: for the desktop program that is
    // ~/.local/share/Cartuvia, the default program folder itself, which may be the folder
    // being synchronised. Both programs share this one.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Cartuvia-sincronia/") + QString::fromLatin1(id) +
           QStringLiteral(".base");
}

std::optional<Base> loadBase(const QString &folder) {
    QFile in(baseFile(folder));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 magic = qint64(sizeof kMagic) - 1;
    // Tested before readAll() so that an oversized file is not loaded into memory. With the
    // 16-byte header an empty base takes 16 + 8 + 32 = 56 bytes, and one of 3 cards 104.
    if (in.size() < magic + 8 + 32 || in.size() > magic + 8 + kMaxCards * kHashSize + 32)
        return std::nullopt;
    const QByteArray all = in.readAll();
    if (!all.startsWith(kMagic))
        return std::nullopt;
    const QByteArray body = all.chopped(32);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != all.right(32))
        return std::nullopt;
    qint64 count = 0;
    // Highest byte first, as saveBase() writes it: a count ending in bytes 1 and 44 is 1 * 256 +
    // 44 = 300.
    for (int i = 0; i < 8; ++i)
        count = (count << 8) | quint8(body[magic + i]);
    // The range is tested before the product so that it cannot overflow; the exact size then
    // ensures that each mid() below yields a full hash.
    if (count < 0 || count > kMaxCards || body.size() != magic + 8 + count * kHashSize)
        return std::nullopt;
    Base base;
    base.hashes.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i)
        base.hashes.push_back(body.mid(magic + 8 + i * kHashSize, kHashSize));
    return base;
}

bool saveBase(const QString &folder, const Base &base) {
    const QString file = baseFile(folder);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QByteArray body(kMagic);
    const qint64 count = base.count();
    for (int i = 7; i >= 0; --i)
        body.append(char((count >> (8 * i)) & 0xff));
    // Each entry must take exactly kHashSize bytes, because loadBase() finds a card's hash by its
    // offset alone.
    for (const QByteArray &h : base.hashes)
        body.append(h.left(kHashSize).leftJustified(kHashSize, '\0'));
    // Has to come last: the digest covers the header, the count and all the hashes.
    body.append(QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    return safefile::write(file, body);
}

void removeBase(const QString &folder) {
    QFile::remove(baseFile(folder));
}

std::optional<Base> readBase(const QString &folder) {
    Base base;
    QString error;
    if (!Archive::scan(
            folder, Archive::Mode::ReadOnly,
            [&](const char *record, qint64) {
                base.hashes.push_back(cardHash(record));
                return true;
            },
            &error)) {
        // No archive file means a known state of zero cards; a file that is there but fails to
        // scan gives nullopt, and the hashes gathered so far are dropped.
        if (!QFileInfo::exists(folder + QLatin1String(Archive::kFileName)))
            return Base{};
        return std::nullopt;
    }
    return base;
}

void rememberIfNew(const QString &folder) {
    // An existing base stays, since replacing it with the present archive would hide the changes
    // made after it was saved.
    if (QFileInfo::exists(baseFile(folder)) || hasConflicts(folder))
        return;
    if (const auto base = readBase(folder))
        saveBase(folder, *base);
}

namespace {

constexpr char kWrittenMagic[] = "cartuvia-scritte 1\n";
constexpr qint64 kMaxWrittenNotes = 100'000; // a household's lifetime of cards, many times over

QString writtenFile(const QString &folder) {
    QString file = baseFile(folder);
    file.chop(int(qstrlen(".base")));
    return file + QStringLiteral(".scritte");
}

QByteArray lineOf(qint64 position, const WrittenHere &w) {
    return QByteArray::number(position) + ' ' + w.card.toHex() + ' ' +
           (w.photo.isEmpty() ? QByteArray("-") : w.photo.toHex()) + '\n';
}

} // namespace

std::optional<QByteArray> photoHash(const QString &path) {
    const auto bytes = fileio::readFile(path, qint64(64) << 20);
    if (!bytes)
        return std::nullopt;
    // Hashes the file's raw bytes, so the same picture saved again with another encoding counts as
    // a different photo.
    return QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256);
}

QHash<qint64, WrittenHere> writtenHere(const QString &folder) {
    QHash<qint64, WrittenHere> notes;
    QFile in(writtenFile(folder));
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxWrittenNotes * 256)
        return notes;
    const QByteArray all = in.readAll();
    if (!all.startsWith(kWrittenMagic))
        return notes;
    const QList<QByteArray> lines = all.mid(qstrlen(kWrittenMagic)).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        // The empty piece after the last newline has one part and falls out here, as does a line
        // cut off before its third part.
        if (parts.size() != 3)
            continue;
        bool ok = false;
        const qint64 position = parts[0].toLongLong(&ok);
        WrittenHere w{QByteArray::fromHex(parts[1]),
                      parts[2] == "-" ? QByteArray() : QByteArray::fromHex(parts[2])};
        if (ok && position > 0 && w.card.size() == kHashSize &&
            (w.photo.isEmpty() || w.photo.size() == 32))
            notes.insert(position, w);
    }
    return notes;
}

void noteWrittenHere(const QString &folder, qint64 position, const char *record,
                     bool photoWritten) {
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    WrittenHere w{cardHash(record), {}};
    if (photoWritten) {
        const auto hash = photoHash(dir + QString::number(position) + QStringLiteral(".jpg"));
        if (!hash)
            return; // a photo that cannot be read back tells nothing: better no note
        w.photo = *hash;
    }
    const QString file = writtenFile(folder);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return;
    const QByteArray line = lineOf(position, w);
    // One line appended per card written (an import of a thousand cards must not rewrite the
    // file a thousand times); a later line of a position wins. Unsynced on purpose: a note lost
    // in a crash costs only a photo the merge cannot tell, kept with both cards as before.
    QFile out(file);
    // The file is not open yet, so size() asks the file system and gives 0 when there is none. The
    // limit of 12,800,000 bytes is half of what writtenHere() accepts, so the log is shortened
    // while it can still be read.
    if (out.size() > kMaxWrittenNotes * 128) {
        // Too long: start again from what it says now, newest positions first.
        QHash<qint64, WrittenHere> notes = writtenHere(folder);
        QList<qint64> positions = notes.keys();
        std::sort(positions.begin(), positions.end());
        // Of 60,000 positions the lowest 10,000 go. A line takes at most 118 bytes, so the
        // rewritten file stays under 6 MB and many appends fit before the next rewrite.
        if (positions.size() > kMaxWrittenNotes / 2)
            positions.erase(positions.begin(), positions.end() - kMaxWrittenNotes / 2);
        QByteArray body(kWrittenMagic);
        for (qint64 p : positions)
            body += lineOf(p, notes[p]);
        // The new line goes last so that it overrides an older note of the same position in body.
        safefile::write(file, body + line);
        return;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // Only a file just created, or an empty one, gets the header; writtenHere() ignores a log that
    // does not start with it.
    if (out.size() == 0)
        out.write(kWrittenMagic);
    out.write(line);
}

void forgetWrittenHere(const QString &folder) {
    QFile::remove(writtenFile(folder));
}

} // namespace syncing
