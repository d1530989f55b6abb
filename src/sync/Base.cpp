#include "sync/Base.h"

#include "archive/Archive.h"
#include "archive/SafeFile.h"
#include "sync/Conflicts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace syncing {

namespace {
constexpr char kMagic[] = "cartuvia-base 1\n";
constexpr qint64 kMaxCards = 50'000'000;
} // namespace

QByteArray cardHash(const char *record) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 0; i < kFieldCount; ++i) {
        const auto [bytes, size] = trimmedFieldBytes(record, static_cast<Field>(i));
        const char length = char(size);
        hash.addData(QByteArrayView(&length, 1));
        hash.addData(QByteArrayView(bytes, size));
    }
    return hash.result().left(kHashSize);
}

QString baseFile(const QString &folder) {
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
    if (in.size() < magic + 8 + 32 || in.size() > magic + 8 + kMaxCards * kHashSize + 32)
        return std::nullopt;
    const QByteArray all = in.readAll();
    if (!all.startsWith(kMagic))
        return std::nullopt;
    const QByteArray body = all.chopped(32);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != all.right(32))
        return std::nullopt;
    qint64 count = 0;
    for (int i = 0; i < 8; ++i)
        count = (count << 8) | quint8(body[magic + i]);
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
    for (const QByteArray &h : base.hashes)
        body.append(h.left(kHashSize).leftJustified(kHashSize, '\0'));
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
        if (!QFileInfo::exists(folder + QLatin1String(Archive::kFileName)))
            return Base{};
        return std::nullopt;
    }
    return base;
}

void rememberIfNew(const QString &folder) {
    if (QFileInfo::exists(baseFile(folder)) || hasConflicts(folder))
        return;
    if (const auto base = readBase(folder))
        saveBase(folder, *base);
}

} // namespace syncing
