// The list of a folder's copies, and what their last check said.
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

// Builds the list afresh from the folder on each call, newest first. A copy that will not open as
// a ZIP, or whose manifest cannot be read or parsed, still gets its entry, dated from its name.
QList<Entry> list(const QString &dataFolder) {
    QList<Entry> out;
    const QString folder = backupFolder(dataFolder);
    for (const QFileInfo &info :
         QDir(folder).entryInfoList({QStringLiteral("Cartuvia-*.zip")}, QDir::Files)) {
        Entry e;
        e.file = info.absoluteFilePath();
        e.name = info.fileName();
        e.bytes = info.size();
        if (const auto m = manualPattern().match(e.name); m.hasMatch()) {
            e.date = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"));
        } else if (const auto a = automaticPattern().match(e.name); a.hasMatch()) {
            e.automatic = true;
            // The name gives only a day; with a null QTime the date starts at midnight, until the
            // manifest gives the exact moment.
            e.date =
                QDateTime(QDate::fromString(a.captured(1), QStringLiteral("yyyy-MM-dd")), QTime());
        } else {
            // The wildcard is wider than the two patterns: a name neither takes is passed over
            // before its file is opened.
            continue;
        }
        int code = 0;
        if (zip_t *za = zip_open(native(e.file).constData(), ZIP_RDONLY, &code)) {
            zip_stat_t st;
            // The size is the ZIP's own claim, so it is held to kMaxManifest (128 MiB) before a
            // buffer that large is allocated.
            if (zip_stat(za, kManifestName, 0, &st) == 0 && qint64(st.size) <= kMaxManifest) {
                QByteArray text(qsizetype(st.size), Qt::Uninitialized);
                if (zip_file_t *f = zip_fopen(za, kManifestName, 0)) {
                    if (zip_fread(f, text.data(), st.size) == qint64(st.size)) {
                        if (const auto m = Manifest::parse(text, nullptr)) {
                            e.cards = m->cards;
                            e.date = m->date;
                        }
                    }
                    zip_fclose(f);
                }
            }
            zip_discard(za);
        }
        QFile mark(e.file + QLatin1String(kVerifiedSuffix));
        if (mark.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> parts = mark.readAll().trimmed().split(' ');
            // The mark counts only while the copy keeps the size and modification second it had
            // when checked: "integra 5000 900" is ignored once the file has 5001 bytes, and
            // e.checked keeps its initial value.
            if (parts.size() == 3 && parts[1].toLongLong() == info.size() &&
                parts[2].toLongLong() == info.lastModified().toSecsSinceEpoch())
                e.checked = parts[0] == "integra" ? Entry::Checked::Whole : Entry::Checked::Damaged;
        }
        out.append(e);
    }
    std::sort(out.begin(), out.end(),
              [](const Entry &a, const Entry &b) { return a.date > b.date; });
    return out;
}
// Leaves beside the copy the mark that list() reads back. An Unreadable result writes nothing, so
// an earlier mark stays as it was.
void recordVerification(const QString &file, const Verification &v) {
    const QFileInfo info(file);
    if (v.status == Verification::Status::Unreadable || !info.exists())
        return;
    // The word, size and seconds must stay three fields parted by single spaces, in this order, or
    // list() ignores the mark.
    const QByteArray line =
        (v.status == Verification::Status::Whole ? "integra " : "danneggiata ") +
        QByteArray::number(info.size()) + ' ' +
        QByteArray::number(info.lastModified().toSecsSinceEpoch()) + '\n';
    // QSaveFile puts the new mark in place only at commit(), so a failed write keeps the old one;
    // the failure is not reported.
    QSaveFile out(file + QLatin1String(kVerifiedSuffix));
    if (out.open(QIODevice::WriteOnly) && out.write(line) == line.size())
        out.commit();
}

} // namespace backup
