/*
 * Recognises conflict copies by their names and lists those that concern the program's own data.
 * findConflicts() goes through the program folder and, one level down, the attached documents;
 * parseConflictName() recovers the original name behind each file name, and the place and that
 * original decide the kind. Nothing is cached or changed on disk, so each call, hasConflicts()
 * included, reads the directories again.
 */
#include "sync/Conflicts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <sys/stat.h>

namespace syncing {

namespace {

constexpr char kArchiveName[] = "Bollette.pro";
constexpr char kStoreName[] = "unins000.dll";
constexpr char kDocumentsFolder[] = "Documenti_Allegati";
// Longer names are no copy of ours: the longest original is a document name of 250 bytes.
constexpr int kMaxName = 400;

// The original is the stem plus the extension (with its dot), or the stem alone.
QString joined(const QString &stem, const QString &extension) {
    // An original without an extension needs no case of its own: the optional group that did not
    // match is captured as an empty string.
    return stem + extension;
}

// The patterns check only digits, so a name dated 20261332 gets this far and is refused here. An
// empty time means the scheme gives none, and midnight is used.
std::optional<QDateTime> dateTime(const QString &date, const QString &time,
                                  const char *dateFormat) {
    const QDate d = QDate::fromString(date, QString::fromLatin1(dateFormat));
    if (!d.isValid())
        return std::nullopt;
    if (time.isEmpty())
        return QDateTime(d, QTime(0, 0));
    const QTime t = QTime::fromString(time, QStringLiteral("HHmmss"));
    if (!t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

bool isPlainFile(const QString &path) {
    // lstat() describes a link itself and not its target, so a link to a regular file fails the
    // S_ISREG test.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isPlainFolder(const QString &path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

qint64 photoPosition(const QString &fileName) {
    // At most 12 digits, so the number fits a qint64, and the first is not 0, which leaves 0 free
    // to mean no photo.
    static const QRegularExpression re(QStringLiteral("^([1-9][0-9]{0,11})\\.jpg$"));
    const auto m = re.match(fileName);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// The first pattern that matches decides: if its date is invalid the name is refused, not tried
// against the next scheme. An original that starts with a dot or has blanks at either end is
// refused too.
std::optional<ConflictName> parseConflictName(const QString &fileName) {
    if (fileName.isEmpty() || fileName.size() > kMaxName || fileName.contains(QLatin1Char('/')))
        return std::nullopt;
    // The extension is the last dot's part of the original; every stem keeps its own dots.
    static const QRegularExpression syncthing(
        QStringLiteral("^(.+)\\.sync-conflict-([0-9]{8})-([0-9]{6})-([A-Z0-9]{7})(\\.[^./ ]+)?$"));
    // For "Bollette (conflicted copy 2026-12-19 101112).pro" the groups are "Bollette", the date,
    // the time and ".pro", which give "Bollette.pro" at 10:11:12.
    static const QRegularExpression nextcloud(QStringLiteral(
        "^(.+) \\(conflicted copy ([0-9]{4}-[0-9]{2}-[0-9]{2}) ([0-9]{6})\\)(\\.[^./ ]+)?$"));
    static const QRegularExpression dropbox(QStringLiteral(
        "^(.+) \\(([^()/]{1,63})'s conflicted copy ([0-9]{4}-[0-9]{2}-[0-9]{2})\\)(\\.[^./ ]+)?$"));

    ConflictName n;
    if (const auto m = syncthing.match(fileName); m.hasMatch()) {
        const auto when = dateTime(m.captured(2), m.captured(3), "yyyyMMdd");
        if (!when)
            return std::nullopt;
        n.scheme = Scheme::Syncthing;
        n.original = joined(m.captured(1), m.captured(5));
        n.writer = m.captured(4);
        n.when = *when;
    } else if (const auto m = nextcloud.match(fileName); m.hasMatch()) {
        const auto when = dateTime(m.captured(2), m.captured(3), "yyyy-MM-dd");
        if (!when)
            return std::nullopt;
        n.scheme = Scheme::Nextcloud;
        n.original = joined(m.captured(1), m.captured(4));
        n.when = *when;
    } else if (const auto m = dropbox.match(fileName); m.hasMatch()) {
        // This scheme carries no time, so its copies sort ahead of later ones of the same kind and
        // day.
        const auto when = dateTime(m.captured(3), QString(), "yyyy-MM-dd");
        if (!when || m.captured(2).trimmed().isEmpty())
            return std::nullopt;
        n.scheme = Scheme::Dropbox;
        n.original = joined(m.captured(1), m.captured(4));
        n.writer = m.captured(2);
        n.when = *when;
    } else {
        return std::nullopt;
    }
    // A copy of a copy names a conflict copy as its original: that is for a later merge.
    if (n.original.startsWith(QLatin1Char('.')) || n.original.trimmed() != n.original)
        return std::nullopt;
    return n;
}

QString schemeName(Scheme scheme) {
    switch (scheme) {
    case Scheme::Syncthing:
        return QStringLiteral("Syncthing");
    case Scheme::Nextcloud:
        return QStringLiteral("Nextcloud");
    case Scheme::Dropbox:
        return QStringLiteral("Dropbox");
    }
    // The switch has no default, so a compiler that checks enum switches can point out a scheme
    // added without a name.
    return {};
}

QList<ConflictCopy> findConflicts(const QString &folder) {
    QList<ConflictCopy> found;
    const QString root = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const auto look = [&](const QString &sub) {
        const QString dir = root + sub;
        const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &fileName : names) {
            const auto name = parseConflictName(fileName);
            // entryList() also returns links that lead to files, hence the second test. The name
            // is parsed first, which spares a system call for ordinary files.
            if (!name || !isPlainFile(dir + fileName))
                continue;
            ConflictCopy copy;
            copy.path = sub + fileName;
            copy.name = *name;
            // Inside the documents folder the original name is not looked at: even a copy of
            // "Bollette.pro" there is a document.
            if (!sub.isEmpty()) {
                copy.kind = Kind::Document;
            } else if (name->original == QLatin1String(kArchiveName)) {
                copy.kind = Kind::Archive;
            } else if (name->original == QLatin1String(kStoreName)) {
                copy.kind = Kind::Store;
            } else if (const qint64 p = photoPosition(name->original); p > 0) {
                copy.kind = Kind::Photo;
                copy.position = p;
            } else {
                // A copy of some unrelated file in the program folder is left out, so it does not
                // make hasConflicts() true.
                continue;
            }
            found << copy;
        }
    };
    if (!QFileInfo(root).isDir())
        return found;
    look(QString());
    // A documents folder that is itself a symbolic link is passed over, as its contents lie
    // elsewhere.
    if (isPlainFolder(root + QLatin1String(kDocumentsFolder)))
        look(QLatin1String(kDocumentsFolder) + QLatin1Char('/'));
    // Kinds compare by their order in the enum, so moving an enumerator changes the order of the
    // result. The path settles equal times, which keeps the order independent of the directory
    // listing.
    std::stable_sort(found.begin(), found.end(), [](const ConflictCopy &a, const ConflictCopy &b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.name.when != b.name.when)
            return a.name.when < b.name.when;
        return a.path < b.path;
    });
    return found;
}

bool hasConflicts(const QString &folder) {
    return !findConflicts(folder).isEmpty();
}

} // namespace syncing
