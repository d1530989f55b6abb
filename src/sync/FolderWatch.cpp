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

FolderWatch::FolderWatch(const QString &folder, FirstLook first, QObject *parent)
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
    // What the editor will show is what was seen: the first look is over before it shows a
    // card. Later looks, after the file moved, are taken on a thread of their own.
    if (first == FirstLook::Now) {
        take(readArchive(m_folder, m_stamp, false));
    } else {
        m_firstLookPending = true;
        startReading(false);
    }
    // Conflict copies already there at start are told once the event loop runs.
    QTimer::singleShot(0, this, [this] { check(); });
}

FolderWatch::~FolderWatch() {
    if (g_current == this)
        g_current = nullptr;
    if (m_reading.joinable())
        m_reading.join();
}

FolderWatch *FolderWatch::current() {
    return g_current;
}

std::optional<size_t> FolderWatch::seenHash(qint64 position) {
    const auto hashAt = [this](qint64 p) -> std::optional<size_t> {
        if (p < 1 || p > qint64(m_hashes.size()))
            return std::nullopt;
        return m_hashes[size_t(p - 1)];
    };
    // What the editor shows is what the watch had seen when the save began: a reading that ends
    // now (and shows the card anew) must not pass a card from the old file as the new one.
    const auto shown = hashAt(position);
    if (m_reading.joinable())
        readingDone(); // waits for it
    return shown ? shown : hashAt(position);
}

size_t FolderWatch::recordHash(const char *record) {
    return qHashBits(record, kRecordSize, 0);
}

void FolderWatch::waitForFirstLook() {
    if (m_firstLookPending)
        readingDone(); // waits for it
}

void FolderWatch::noteWritten(qint64 position, const char *record) {
    if (position < 1)
        return;
    if (position > qint64(m_hashes.size())) {
        if (position != qint64(m_hashes.size()) + 1)
            return; // cards in between are unknown: the next reading fills them in
        m_hashes.push_back(recordHash(record));
    } else {
        m_hashes[size_t(position - 1)] = recordHash(record);
    }
}

FolderWatch::Seen FolderWatch::readArchive(const QString &folder,
                                           std::pair<qint64, qint64> lastStamp, bool haveHashes) {
    Seen seen;
    const QString archive = folder + QLatin1String(Archive::kFileName);
    seen.identity = fileio::identityOf(archive);
    // A quick hash of each record, for this run only: the watch tells changed from unchanged,
    // and reads the archive only when the file's size or time moved.
    const QFileInfo info(archive);
    seen.stamp = {info.size(), info.lastModified().toMSecsSinceEpoch()};
    if (seen.identity && seen.stamp == lastStamp && haveHashes) {
        seen.read = true;
        return seen;
    }
    std::vector<size_t> hashes;
    QString error;
    if (Archive::scan(
            folder, Archive::Mode::ReadOnly,
            [&](const char *record, qint64) {
                hashes.push_back(recordHash(record));
                return true;
            },
            &error) ||
        !seen.identity) {
        seen.hashes = std::move(hashes);
        seen.read = true;
    }
    return seen;
}

void FolderWatch::startReading(bool tell) {
    if (m_reading.joinable()) {
        m_again = m_again.value_or(false) || tell;
        return;
    }
    m_readingTells = tell;
    m_reading = std::thread([this, folder = m_folder, stamp = m_stamp, have = !m_hashes.empty()] {
        Seen seen = readArchive(folder, stamp, have);
        {
            const std::lock_guard<std::mutex> lock(m_resultMutex);
            m_result = std::move(seen);
        }
        // Dropped with the watch if it is gone by then (its destructor waits for this thread).
        QMetaObject::invokeMethod(
            this, [this] { readingDone(); }, Qt::QueuedConnection);
    });
}

void FolderWatch::take(Seen seen) {
    m_identity = seen.identity;
    // The file under the name may be a new one: watch that one.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (seen.identity)
        m_watcher->addPath(m_folder + QLatin1String(Archive::kFileName));
    if (seen.read) {
        m_stamp = seen.stamp;
        if (seen.hashes)
            m_hashes = std::move(*seen.hashes);
    }
}

void FolderWatch::readingDone() {
    if (!m_reading.joinable())
        return; // taken already: a save waited for it
    m_reading.join();
    Seen seen;
    {
        const std::lock_guard<std::mutex> lock(m_resultMutex);
        seen = std::move(*m_result);
        m_result.reset();
    }
    const bool replaced = seen.identity != m_identity;
    const std::vector<size_t> before = m_hashes;
    take(std::move(seen));
    // The first look finds what there is: nothing was seen before it to have changed.
    if (!std::exchange(m_firstLookPending, false)) {
        std::vector<qint64> changed;
        for (size_t i = 0; i < std::max(before.size(), m_hashes.size()); ++i)
            if (i >= before.size() || i >= m_hashes.size() || before[i] != m_hashes[i])
                changed.push_back(qint64(i) + 1);
        if (replaced || !changed.empty())
            emit archiveChanged(changed, replaced, m_readingTells);
    }
    if (const auto again = std::exchange(m_again, std::nullopt))
        startReading(*again);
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
    // Another file under the name is read whole, whatever its size and time.
    if (m_reading.joinable()) {
        m_again = m_again.value_or(false) || tell;
        return;
    }
    if (fileio::identityOf(m_folder + QLatin1String(Archive::kFileName)) != m_identity)
        m_stamp = {};
    startReading(tell);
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
