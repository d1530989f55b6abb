#include "sync/FolderWatch.h"

#include "archive/Archive.h"
#include "base/FileIo.h"
#include "sync/Base.h"
#include "sync/Conflicts.h"
#include "sync/Merge.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHashFunctions>

namespace syncing {

namespace {
FolderWatch *g_current = nullptr;
constexpr int kQuietMs = 700; // a synchronising program writes a file in several steps
} // namespace

FolderWatch::FolderWatch(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder.endsWith(QLatin1Char('/')) ? folder : folder + '/'),
      m_watcher(new QFileSystemWatcher(this)) {
    g_current = this;
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] { check(); });
    const auto later = [this] { m_quiet.start(); };
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, later);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, later);
    m_watcher->addPath(m_folder);
    rescan();
    // Conflict copies already there at start are told once the event loop runs.
    QTimer::singleShot(0, this, [this] { check(); });
}

FolderWatch::~FolderWatch() {
    if (g_current == this)
        g_current = nullptr;
}

FolderWatch *FolderWatch::current() {
    return g_current;
}

std::optional<size_t> FolderWatch::seenHash(qint64 position) const {
    if (position < 1 || position > qint64(m_hashes.size()))
        return std::nullopt;
    return m_hashes[size_t(position - 1)];
}

size_t FolderWatch::recordHash(const char *record) {
    return qHashBits(record, kRecordSize, 0);
}

void FolderWatch::rescan() {
    const QString archive = m_folder + QLatin1String(Archive::kFileName);
    const auto id = fileio::identityOf(archive);
    m_identity =
        id ? std::optional(std::pair<quint64, quint64>(id->device, id->inode)) : std::nullopt;
    // The file under the name may be a new one: watch that one.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (id)
        m_watcher->addPath(archive);
    // A quick hash of each record, for this run only: the watch tells changed from unchanged,
    // and reads the archive only when the file's size or time moved.
    const QFileInfo info(archive);
    const std::pair<qint64, qint64> stamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
    if (id && stamp == m_stamp && !m_hashes.empty())
        return;
    m_stamp = stamp;
    std::vector<size_t> hashes;
    QString error;
    if (Archive::scan(
            m_folder, Archive::Mode::ReadOnly,
            [&](const char *record, qint64) {
                hashes.push_back(recordHash(record));
                return true;
            },
            &error) ||
        !id)
        m_hashes = std::move(hashes);
}

void FolderWatch::check(bool tell) {
    const bool conflicts = syncing::hasConflicts(m_folder);
    if (conflicts != m_conflicts || (m_first && conflicts)) {
        m_conflicts = conflicts;
        emit conflictsChanged(conflicts);
    }
    m_first = false;
    if (!conflicts)
        rememberIfNew(m_folder);

    const QString archive = m_folder + QLatin1String(Archive::kFileName);
    const auto id = fileio::identityOf(archive);
    const auto identity =
        id ? std::optional(std::pair<quint64, quint64>(id->device, id->inode)) : std::nullopt;
    const std::vector<size_t> before = m_hashes;
    const bool replaced = identity != m_identity;
    if (replaced)
        m_stamp = {};
    rescan();
    std::vector<qint64> changed;
    for (size_t i = 0; i < std::max(before.size(), m_hashes.size()); ++i)
        if (i >= before.size() || i >= m_hashes.size() || before[i] != m_hashes[i])
            changed.push_back(qint64(i) + 1);
    if (replaced || !changed.empty())
        emit archiveChanged(changed, replaced, tell);
}

QString checkBeforeSave(const QString &folder, qint64 position) {
    if (const QString blocked = saveBlocked(folder); !blocked.isEmpty())
        return blocked;
    FolderWatch *watch = FolderWatch::current();
    if (!watch || position < 1)
        return {};
    const auto seen = watch->seenHash(position);
    char record[kRecordSize];
    Archive archive(folder, Archive::Mode::ReadOnly);
    if (!seen || !archive.open() || !archive.readRecord(position, record) ||
        FolderWatch::recordHash(record) == *seen)
        return {};
    archive.close();
    // Not the card that was shown: the editor is told (archiveChanged) and shows this one.
    watch->check(false);
    return QStringLiteral("Attenzione: la scheda %1 è stata cambiata nell'archivio da un altro "
                          "programma o dall'altro computer dopo che è stata mostrata.\r\n\r\n"
                          "Per non scrivere sopra quella scheda, ora viene mostrata com'è "
                          "nell'archivio; ripetere le modifiche e salvare di nuovo.")
        .arg(position);
}

} // namespace syncing
