#include "sync/FolderWatch.h"

#include "archive/Archive.h"
#include "base/FileIo.h"
#include "sync/Base.h"
#include "sync/Conflicts.h"
#include "sync/Merge.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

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

QByteArray FolderWatch::seenHash(qint64 position) const {
    if (position < 1 || position > qint64(m_hashes.size()))
        return {};
    return m_hashes[size_t(position - 1)];
}

void FolderWatch::rescan() {
    const QString archive = m_folder + QLatin1String(Archive::kFileName);
    const auto id = fileio::identityOf(archive);
    m_identity =
        id ? std::optional(std::pair<quint64, quint64>(id->device, id->inode)) : std::nullopt;
    if (const auto base = readBase(m_folder))
        m_hashes = base->hashes;
    // The file under the name may be a new one: watch that one.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (id)
        m_watcher->addPath(archive);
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
    const std::vector<QByteArray> before = m_hashes;
    const bool replaced = identity != m_identity;
    rescan();
    std::vector<qint64> changed;
    for (size_t i = 0; i < std::max(before.size(), m_hashes.size()); ++i) {
        const QByteArray a = i < before.size() ? before[i] : QByteArray();
        const QByteArray b = i < m_hashes.size() ? m_hashes[i] : QByteArray();
        if (a != b)
            changed.push_back(qint64(i) + 1);
    }
    if (replaced || !changed.empty())
        emit archiveChanged(changed, replaced, tell);
}

QString checkBeforeSave(const QString &folder, qint64 position) {
    if (const QString blocked = saveBlocked(folder); !blocked.isEmpty())
        return blocked;
    FolderWatch *watch = FolderWatch::current();
    if (!watch || position < 1)
        return {};
    const QByteArray seen = watch->seenHash(position);
    char record[kRecordSize];
    Archive archive(folder, Archive::Mode::ReadOnly);
    if (seen.isEmpty() || !archive.open() || !archive.readRecord(position, record) ||
        cardHash(record) == seen)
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
