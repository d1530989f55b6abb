#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace syncing {

// Watches the program folder while the desktop program runs: conflict copies appearing, and the
// archive replaced behind the program's back (another file under the name, or cards changed by
// another program). What it last saw of the archive is what the program shows; a save checks
// against it (checkBeforeSave) so that a card shown from an old file is never written over a
// different card.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    explicit FolderWatch(const QString &folder, QObject *parent = nullptr);
    ~FolderWatch() override;

    // The watch of this run (nullptr when none: the command line, tests without one).
    static FolderWatch *current();

    bool hasConflicts() const { return m_conflicts; }
    // Looks at the folder now (the watcher calls it after a short quiet time). tell: whether
    // the user is to be told of a changed card (a save that stopped has told already).
    void check(bool tell = true);

    // The card at position as this watch last saw it (a quick hash of its record); nullopt
    // when unknown.
    std::optional<size_t> seenHash(qint64 position) const;
    static size_t recordHash(const char *record);

signals:
    void conflictsChanged(bool present);
    // Cards of the archive differ from what was last seen: their positions (1-based).
    void archiveChanged(const std::vector<qint64> &positions, bool replaced, bool tell);

private:
    void rescan();

    QString m_folder;
    QFileSystemWatcher *m_watcher;
    QTimer m_quiet;
    bool m_conflicts = false;
    bool m_first = true;
    std::optional<std::pair<quint64, quint64>> m_identity; // device, inode
    std::pair<qint64, qint64> m_stamp{-1, -1};             // size and time of the file last read
    std::vector<size_t> m_hashes;
};

// The message a save shows instead of writing (empty: the save may go on): conflict copies not
// merged yet, or the archive replaced since the card at position (0: a new card) was shown.
// A replaced archive is looked at again at once, so the editor is told to show the current card.
QString checkBeforeSave(const QString &folder, qint64 position);

} // namespace syncing
