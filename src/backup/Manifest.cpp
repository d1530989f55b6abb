// The MANIFEST of a copy and the member names a folder may take.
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

// Names in the manifest: one per line, so a line feed, a carriage return or a percent sign in
// a document's name is written as %XX.
QByteArray escapeName(const QString &name) {
    // Works on UTF-8 bytes, where these three never occur inside a longer character. "50%.pdf"
    // becomes "50%25.pdf".
    QByteArray out;
    for (char c : name.toUtf8()) {
        if (c == '%' || c == '\n' || c == '\r')
            out += '%' + QByteArray(1, c).toHex().toUpper();
        else
            out += c;
    }
    return out;
}
// Undoes escapeName(), giving nothing when an escape is broken or cut short.
std::optional<QString> unescapeName(const QByteArray &text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        bool ok = false;
        const int c = text.mid(i + 1, 2).toInt(&ok, 16);
        // The size test catches "%2" at the end of the text, which would otherwise pass as a
        // one-digit number.
        if (!ok || i + 2 >= text.size())
            return std::nullopt;
        out += char(c);
        i += 2;
    }
    // Bytes that are not valid UTF-8 turn into the replacement character, which
    // acceptedMemberName() refuses in document names.
    return QString::fromUtf8(out);
}

} // namespace

// Decides which names a manifest may list: the fixed ones, photos, and documents directly inside
// their folder.
bool acceptedMemberName(const QString &name) {
    if (name == QLatin1String(kArchiveName) || name == QLatin1String(kStoreName) ||
        name == QLatin1String(kManifestName))
        return true;
    if (photoPattern().match(name).hasMatch())
        return true;
    const QString prefix = QLatin1String(kDocumentsFolder) + u'/';
    if (!name.startsWith(prefix))
        return false;
    const QString bare = name.mid(prefix.size());
    // No further slash and no dot names, so a document cannot land outside its folder or in a
    // deeper one. The limit is in bytes, not characters, as file systems count: an accented letter
    // takes two or more.
    return !bare.isEmpty() && bare != u"." && bare != u".." && !bare.contains(u'/') &&
           !bare.contains(QChar(0)) && !bare.contains(QChar::ReplacementCharacter) &&
           bare.toUtf8().size() <= 255;
}
// Writes four heading lines, then one line per member: hash, size, name. parse() reads them by
// position, so the two must change together.
QByteArray Manifest::text() const {
    QByteArray out = QByteArray(kManifestTitle) + '\n';
    out += "versione " + version.toUtf8() + '\n';
    out += "data " + date.toString(Qt::ISODate).toUtf8() + '\n';
    out += "schede " + QByteArray::number(cards) + '\n';
    for (const Member &m : members)
        out +=
            m.sha256.toHex() + ' ' + QByteArray::number(m.size) + ' ' + escapeName(m.name) + '\n';
    return out;
}
// Accepts the text whole or not at all: the first bad line ends it with a reason in `error`, which
// may be null.
std::optional<Manifest> Manifest::parse(const QByteArray &text, QString *error) {
    auto bad = [&](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // text() ends every line with a line feed, so a missing one means the end was lost, even if
    // the last line still looks right.
    if (!text.endsWith('\n'))
        return bad(QStringLiteral("testo troncato"));
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (lines.size() < 4 || lines[0] != kManifestTitle)
        return bad(QStringLiteral("intestazione sconosciuta"));
    Manifest m;
    // Gives what follows the key and one space: "schede 120" gives "120".
    auto value = [&](int i, const char *key) -> std::optional<QByteArray> {
        const QByteArray prefix = QByteArray(key) + ' ';
        if (!lines[i].startsWith(prefix))
            return std::nullopt;
        return lines[i].mid(prefix.size());
    };
    const auto version = value(1, "versione");
    const auto date = value(2, "data");
    const auto cards = value(3, "schede");
    bool ok = false;
    if (!version || !date || !cards)
        return bad(QStringLiteral("mancano versione, data o numero di schede"));
    m.version = QString::fromUtf8(*version);
    m.date = QDateTime::fromString(QString::fromLatin1(*date), Qt::ISODate);
    m.cards = cards->toLongLong(&ok);
    if (!m.date.isValid() || !ok || m.cards < 0)
        return bad(QStringLiteral("data o numero di schede non validi"));
    // Hash and size hold no spaces, so all that follows the second space is the name, spaces
    // included. At most 18 digits keep the size within 64 bits, which is why it is converted below
    // without a check.
    static const QRegularExpression line(
        QStringLiteral("^([0-9a-f]{64}) (0|[1-9][0-9]{0,17}) (.+)$"));
    QSet<QString> seen;
    for (qsizetype i = 4; i < lines.size(); ++i) {
        const auto match = line.match(QString::fromUtf8(lines[i]));
        if (!match.hasMatch())
            return bad(QStringLiteral("riga %1 non valida").arg(i + 1));
        const auto name = unescapeName(match.captured(3).toUtf8());
        // Compared after unescaping, so two spellings of one name count as a duplicate. The
        // manifest cannot list itself.
        if (!name || !acceptedMemberName(*name) || *name == QLatin1String(kManifestName) ||
            seen.contains(*name))
            return bad(QStringLiteral("riga %1: nome non ammesso").arg(i + 1));
        seen.insert(*name);
        m.members.append({*name, match.captured(2).toLongLong(),
                          QByteArray::fromHex(match.captured(1).toLatin1())});
    }
    return m;
}

} // namespace backup
