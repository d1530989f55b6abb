#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Conflict copies that a synchronising program leaves in the program folder when two computers
// wrote the same file while apart. Only three naming schemes are known, each exactly:
//   Syncthing  Bollette.sync-conflict-20261219-101112-ABCDEF1.pro
//   Nextcloud  Bollette (conflicted copy 2026-12-19 101112).pro
//   Dropbox    Bollette (PC-cucina's conflicted copy 2026-12-19).pro
// The names come from outside, so nothing else that merely looks like them is taken, and only
// plain files inside the folder itself are looked at (a symbolic link is never followed).
namespace syncing {

enum class Scheme { Syncthing, Nextcloud, Dropbox };

struct ConflictName {
    QString original; // the file name the copy stands for: "Bollette.pro", "12.jpg", ...
    Scheme scheme = Scheme::Syncthing;
    // Who wrote the copy, where the scheme says it: Syncthing's short device id, Dropbox's
    // computer name; empty for Nextcloud.
    QString writer;
    QDateTime when; // the date (and time) in the name
};

// The original name behind a conflict copy's bare file name, or nullopt for any other name.
std::optional<ConflictName> parseConflictName(const QString &fileName);

enum class Kind { Archive, Photo, Document, Store };

struct ConflictCopy {
    Kind kind = Kind::Archive;
    QString path; // relative to the program folder: "Bollette (...).pro", "Documenti_Allegati/x"
    ConflictName name;
    qint64 position = 0; // Photo: the card position its original name stands for
};

// The conflict copies of the archive, photos, attached documents and password store in the
// folder, ordered by kind, then by the time in their names, then by name.
QList<ConflictCopy> findConflicts(const QString &folder);
bool hasConflicts(const QString &folder);

// "12.jpg" -> 12; 0 for a name that is not a photo's (leading zeros, signs, other text).
qint64 photoPosition(const QString &fileName);

// The text that names a scheme for the user ("Syncthing", ...).
QString schemeName(Scheme scheme);

} // namespace syncing
