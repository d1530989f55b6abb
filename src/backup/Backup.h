#pragma once
#include "base/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Backups of a program folder: one ZIP file with the archive as the next read-write open sees
// it, every photo, the attached documents and the password store, and a MANIFEST with each
// member's size and SHA-256. The command line and the backups window both work through here.
namespace backup {

inline constexpr char kFolderName[] = "Backup"; // beside the data, never copied itself
inline constexpr char kManifestName[] = "MANIFEST";
inline constexpr char kDocumentsFolder[] = "Documenti_Allegati";
inline constexpr char kStoreName[] = "unins000.dll";
inline constexpr int kAutomaticKept = 7;

// Bytes done out of the total of the job; called from the thread that runs the job.
using Progress = std::function<void(qint64 done, qint64 total)>;

// The folder's backup folder, ending with "/".
QString backupFolder(const QString &dataFolder);
// Cartuvia-AAAA-MM-GG-hhmmss.zip for a copy made by hand, Cartuvia-automatica-AAAA-MM-GG.zip
// for the one automatic copy of a day.
QString manualName(const QDateTime &when);
QString automaticName(const QDate &day);
// Whether a name in a member list may be written into a folder: the archive, the password
// store, the manifest, a photo N.jpg, or Documenti_Allegati/ and one plain file name.
bool acceptedMemberName(const QString &name);

struct Member {
    QString name;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
};

struct Manifest {
    QString version;
    QDateTime date;
    qint64 cards = 0;
    QList<Member> members; // every member but the manifest itself

    QByteArray text() const;
    // Nullopt, with the reason, for a text this program did not write.
    static std::optional<Manifest> parse(const QByteArray &text, QString *error);
};

struct Created {
    bool ok = false;
    QString error; // Italian, for the user
    QString file;
    qint64 cards = 0;
    qint64 members = 0; // files in the copy, its MANIFEST apart
    qint64 bytes = 0;   // size of the written file
    QStringList skipped; // symbolic links of the folder, left out (names as in the copy)
};

// Writes a backup of dataFolder to file (empty: a new hand-made copy in the backup folder). The
// archive is copied while saves are held back, the other files after; the ZIP is written under
// a temporary name, synced and renamed, so no half file ever carries the final name. A file
// that is a stream ("-" for standard output, a FIFO, a device) is written into, never
// replaced. Only regular files and folders are copied: symbolic links are never followed, and
// are named in `skipped`.
// `now` names the copy and dates its manifest.
Created create(const QString &dataFolder, const QString &file = QString(),
               const Progress &progress = {},
               const QDateTime &now = appclock::now());

// The automatic copy of the day (it replaces an earlier one of the same day), then only the
// newest kAutomaticKept automatic copies stay; copies made by hand are never removed.
Created createAutomatic(const QString &dataFolder,
                        const QDateTime &now = appclock::now(),
                        const Progress &progress = {});
// Removes the automatic copies beyond the newest `keep`; returns the names removed.
QStringList pruneAutomatic(const QString &dataFolder, int keep = kAutomaticKept);

struct Verification {
    enum class Status { Whole, Damaged, Unreadable };
    Status status = Status::Unreadable;
    QStringList damage;       // the file is not what was written (Italian, one line each)
    QStringList cardProblems; // what the archive check says of the cards it holds
    std::optional<Manifest> manifest;
    qint64 cards = 0;
};

// Reads every member, checks it against the manifest, and every card as the archive check
// does. Damaged when a file of the copy is not what was written (damage); what the check says
// of the cards (cardProblems: a bill entered twice, a field that does not read) is listed
// apart and is no damage. It finds damage, not tampering: a copy whose cards and MANIFEST
// sums were changed together reads as whole.
Verification verify(const QString &file, const Progress &progress = {});

struct Restored {
    bool ok = false;
    QString error;             // why nothing was restored (Italian)
    Verification verification; // what the reading found
    QString movedTo;           // where the folder's former files went (empty: none moved)
    qint64 cards = 0;
    qint64 files = 0;
};

// What a restore says when the folder is open in the desktop program.
inline constexpr char kFolderOpenInProgram[] =
    "la cartella è aperta in Cartuvia: chiuderla prima di ripristinare";

// Puts a verified backup into dataFolder: a missing or empty folder receives it whole (staged
// beside it, then renamed into place); a folder that holds an archive is refused unless
// `replace`. A folder with files of its own is restored under its writer lock, and refused
// while a program has it open (folderlock::inUseElsewhere(), kFolderOpenInProgram): each
// restored name takes the former one's place in one step, the former file going into a new
// Backup/prima-del-ripristino-AAAA-MM-GG-hhmmss/, so that no name is ever missing whatever
// moment the restore is stopped at. Only known names are written, each whole and the owner's
// only; nothing is followed through a symbolic link.
Restored restore(const QString &file, const QString &dataFolder, bool replace,
                 const Progress &progress = {});

// The backups of a folder, newest first, as the backups window lists them.
struct Entry {
    QString file;
    QString name;
    bool automatic = false;
    QDateTime date;    // from the manifest, else the name
    qint64 cards = -1; // -1 when the manifest cannot be read
    qint64 bytes = 0;
    enum class Checked { Never, Whole, Damaged } checked = Checked::Never;
};
QList<Entry> list(const QString &dataFolder);
// Remembers the outcome of a verification beside the file, for the list; a changed file is
// listed as never checked.
void recordVerification(const QString &file, const Verification &verification);

// Test seam: called at named points of the writers ("archivio-copiato", "zip-scritto",
// "zip-sincronizzato", "copia-rinominata", "ripristino-preparato", "spostati-i-vecchi",
// "ripristino-file"), so that a test can end the process there.
using StepHook = std::function<void(const char *step)>;
void setStepHook(StepHook hook);

} // namespace backup
