#pragma once
#include "archive/TScheda.h"
#include "sync/Base.h"
#include "sync/Conflicts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// Merging two copies of a program folder's archive that grew apart on two computers. "Mine" is
// the folder's own Bollette.pro (its cards keep their positions), "theirs" the conflict copy;
// the cards added there are appended after those added here. Positions never change and cards
// are only appended or rewritten, so with the base this computer keeps the merge is exact: a
// card changed on one side only takes the change, and only a card changed differently on both
// sides (or any difference when there is no base) waits for the user's choice.
namespace syncing {

inline constexpr int kPhotoField = 25; // the photo, beside the 25 record fields, in a choice

enum class Action {
    AddedMine,     // added here: stays where it is
    AddedTheirs,   // added there: appended at newPosition, its photo renamed to it
    ChangedMine,   // changed here only: kept
    ChangedTheirs, // changed there only: taken
    Conflict,      // changed differently on both sides, or different without a base: a choice
    Repeat,        // added on both sides alike: folded into minePosition
    NearRepeat,    // added there, the same bill as minePosition by the duplicate rule
};

struct Item {
    Action action = Action::AddedMine;
    qint64 minePosition = 0;   // the card here (0: none)
    qint64 theirsPosition = 0; // the card in the conflict copy (0: none)
    qint64 newPosition = 0;    // where the card stands after the merge (0: folded)
    bool noBase = false;       // Conflict: no base could tell which side changed
    QList<int> differing;      // Conflict: fields that differ (kPhotoField: the photo)
};

enum class Pick { Unset, Mine, Theirs, Both };

// The user's answer for one card changed on both sides: a whole side, both cards (theirs is
// then appended as a new card), or one side per differing field.
struct Choice {
    Pick whole = Pick::Unset;
    std::array<Pick, kPhotoField + 1> fields{}; // Mine or Theirs per field, when whole is Unset
};

struct Choices {
    std::optional<Pick> all;          // --tieni mia|altra|entrambe
    QHash<qint64, Choice> byPosition; // by the card's position here
    Pick store = Pick::Mine;          // the password store in conflict
    QSet<qint64> dropNear;            // near repeats (their positions) not to keep
    // The plan the choices were made on (Plan::fingerprint); when set, a folder that changed
    // since is not merged.
    QByteArray planned;
};

struct DocumentCopy {
    QString copy;     // the conflict copy, relative to the folder
    QString original; // Documenti_Allegati/name
    QString keptAs;   // Documenti_Allegati/new name it is kept under
    bool theirs = true;
};

struct Plan {
    bool ok = false;
    QString error;          // Italian, for the user
    QByteArray fingerprint; // of everything the plan read

    QString otherArchive; // relative path of the archive's conflict copy (empty: none)
    qint64 mineCount = 0, theirsCount = 0;
    std::optional<qint64> baseCount;
    QList<Item> items;            // in the order of their position here, then there
    QList<ConflictCopy> consumed; // conflict copies the merge uses and then moves into Backup/
    QList<DocumentCopy> documents;
    bool storeConflict = false;
    QString storeCopy;

    // The photo file (relative) of each side's card; absent when the card has none.
    QHash<qint64, QString> minePhotos, theirsPhotos;

    bool nothingToDo() const;
    // Cards changed on both sides still without an answer in choices.
    int unresolved(const Choices &choices) const;
    // Where a card the plan places at newPosition stands after a merge with choices: the plan
    // numbers the other side's cards as if every possible repeat were kept, and each one left
    // out moves those after it up by one.
    qint64 placedAt(qint64 newPosition, const Choices &choices) const;
};

// What a merge of folder's conflict copies will do (reads only).
Plan plan(const QString &folder);

struct Result {
    bool ok = false;
    QString error;
    qint64 cards = 0;                 // in the merged archive
    QString backupMine, backupTheirs; // the copies written first
    QString movedTo;                  // Backup/ folder the conflict copies went to
};

// Merges as planned, with the choices for the cards changed on both sides: a backup ZIP of
// both sides first, then, under the folder's lock, the merged archive, photos and documents
// are prepared beside the folder, checked (every card of both sides present exactly once or
// folded with its twin, every photo following its card), recorded in a journal and moved into
// place; the conflict copies go into Backup/. A merge killed at any moment leaves the old
// state or, once its journal is whole, the merged one (finishInterrupted() completes it).
// Fails, writing nothing, while a card changed on both sides has no answer.
Result merge(const QString &folder, const Choices &choices);

// Completes a merge of this computer that was killed after its journal was written, or drops
// one killed before. Safe to call at every start.
void finishInterrupted(const QString &folder);

// "N schede cambiate su entrambi i computer: scegliere nella finestra o con --tieni"
QString unresolvedText(int n);
// The message Salva shows while conflict copies wait to be merged (empty when none do).
QString saveBlocked(const QString &folder);

// Test seam: called at named points of merge(), so that a test can end the process there:
// "copie-scritte", "preparato", "piano-scritto", "archivio-al-suo-posto", "foto-al-loro-posto",
// "copie-spostate".
using StepHook = std::function<void(const char *step)>;
void setStepHook(StepHook hook);

} // namespace syncing

namespace syncing {
// The two versions of the card at position here (for the side-by-side choice); nullopt when
// either cannot be read.
std::optional<std::pair<TScheda, TScheda>> bothVersions(const QString &folder, const Plan &plan,
                                                        qint64 position);
} // namespace syncing
