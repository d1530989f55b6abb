/*
 * Merges a card archive with the conflict copy that a folder synchroniser left beside it, together
 * with the photos, documents and store that belong to it. Planning compares both archives position
 * by position with the last common state, the base, and sorts the differences into items, which
 * the caller's choices then settle. merge() plans again under the folder lock, writes a backup of
 * each side, prepares the merged files in a stage folder, rereads them, and writes a journal
 * before it moves anything into place. finishInterrupted() replays a complete journal or discards
 * a stage that has none, so it has to run before a merge reads the folder. Card positions count
 * from 1 and name the photos, so a card that gets another position needs its photo copied to the
 * new number.
 */
#include "sync/Merge.h"

#include "archive/Archive.h"
#include "archive/Cp1252.h"
#include "archive/Duplicates.h"
#include "archive/FolderLock.h"
#include "archive/SafeFile.h"
#include "archive/TScheda.h"
#include "backup/Backup.h"
#include "base/Clock.h"
#include "base/FileIo.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace syncing {

namespace {

constexpr char kArchiveName[] = "Bollette.pro";
constexpr char kStoreName[] = "unins000.dll";
constexpr char kDocuments[] = "Documenti_Allegati/";
// The stage folder lies inside the program folder. The rest of its name is the merge's id, which
// the marker file and the journal repeat.
constexpr char kStagePrefix[] = ".cartuvia-unione-";
constexpr char kJournalName[] = "GIORNALE";
// A conflict copy comes from outside: the archive of 400,000 cards is far beyond a household's.
constexpr qint64 kMaxArchiveBytes = qint64(400'000) * kRecordSize;
// 64 MiB, the read limit for one photo, both when it is staged and when it is read back.
constexpr qint64 kMaxPhotoBytes = qint64(64) << 20;

// Shared by the whole process. An empty hook makes step() do nothing; otherwise it is called with
// a name at fixed points of merge() and apply().
StepHook g_hook;
void step(const char *name) {
    if (g_hook)
        g_hook(name);
}

// Paths below are built as folder + name with no separator, so every public entry point that takes
// a folder passes it through here first.
QString slashed(const QString &folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The card at position 7 owns "7.jpg". Nothing in the record is consulted for this, so the number
// is the whole link between card and photo.
QString photoName(qint64 position) {
    return QString::number(position) + QStringLiteral(".jpg");
}

// The two vectors run in parallel: the card at position q is records[q - 1] and its hash hashes[q
// - 1]. Both must grow together.
struct Side {
    std::vector<QByteArray> records;
    std::vector<QByteArray> hashes;
    qint64 count() const { return qint64(records.size()); }
};

// A missing archive is a side with no cards, not an error. The scan fills both vectors in archive
// order, so index and position stay in step.
bool readMine(const QString &folder, Side &side, QString *error) {
    if (!QFileInfo::exists(folder + QLatin1String(kArchiveName)))
        return true;
    return Archive::scan(
        folder, Archive::Mode::ReadOnly,
        [&](const char *record, qint64) {
            side.records.emplace_back(record, kRecordSize);
            side.hashes.push_back(cardHash(record));
            return true;
        },
        error);
}

bool readTheirs(const QString &path, Side &side) {
    const auto bytes = fileio::readFile(path, kMaxArchiveBytes);
    if (!bytes)
        return false;
    // Whole records only: a tail shorter than kRecordSize adds no card to the count.
    const qint64 n = bytes->size() / kRecordSize;
    for (qint64 i = 0; i < n; ++i) {
        side.records.push_back(bytes->mid(i * kRecordSize, kRecordSize));
        side.hashes.push_back(cardHash(side.records.back().constData()));
    }
    return true;
}

// Whether a conflict copy of a photo, document or the store was written by the computer that
// wrote the archive's conflict copy: the same writer in the name (Syncthing's device, Dropbox's
// computer), or, where the scheme names none, the same program that made the archive's copy.
bool sameWriterAsArchive(const ConflictCopy &copy, const std::optional<ConflictCopy> &archive) {
    if (!archive)
        return true; // no archive in conflict: the copy is the other side
    // Where the names can't be compared, the copy counts as the other side's. The answer is false
    // only when both names follow one scheme, both name a writer and the writers differ.
    if (copy.name.scheme != archive->name.scheme)
        return true;
    if (copy.name.writer.isEmpty() || archive->name.writer.isEmpty())
        return true;
    return copy.name.writer == archive->name.writer;
}

// Numbers run from 2 to 999, so "luce.pdf" becomes "luce (altra copia 2).pdf". The set taken holds
// names already given out in the same plan, which are not on disk yet and which the existence test
// would miss. An empty result means no name was free.
QString freeDocumentName(const QString &folder, const QString &name, const QSet<QString> &taken) {
    const QFileInfo info(name);
    const QString stem = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int i = 2; i < 1000; ++i) {
        const QString candidate = QStringLiteral("%1 (altra copia %2)%3").arg(stem).arg(i).arg(ext);
        const QString rel = QLatin1String(kDocuments) + candidate;
        if (!taken.contains(rel) && !QFileInfo::exists(folder + rel))
            return candidate;
    }
    return {};
}

// The record of a card with one field replaced.
QByteArray withField(const QByteArray &record, Field f, const QString &text) {
    // The card is decoded and encoded again as a whole rather than patched in place, so a caller
    // that tracks its hash has to compute it anew.
    TScheda card = TScheda::decode(record.constData());
    card[f] = text;
    QByteArray out(kRecordSize, '\0');
    card.encode(out.data());
    return out;
}

// The base file's path loses its last five characters and gains ".unione", so the marker lies
// beside the base file and is found again from the folder alone.
QString markerFile(const QString &folder) {
    return baseFile(folder).chopped(5) + QStringLiteral(".unione");
}

} // namespace

void setStepHook(StepHook hook) {
    g_hook = std::move(hook);
}

QString unresolvedText(int n) {
    return QStringLiteral("%1 %2 su entrambi i computer: scegliere nella finestra o con --tieni")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("scheda cambiata") : QStringLiteral("schede cambiate"));
}

// A failed plan is not an idle one, hence the test of ok. Consumed copies count as work even
// without items: a document in conflict changes no card but still has to be moved.
bool Plan::nothingToDo() const {
    return ok && consumed.isEmpty() && items.isEmpty();
}

namespace {

// Whether a choice answers every differing field of a conflict.
bool answers(const Item &item, const Choice &c) {
    if (c.whole != Pick::Unset)
        return true;
    // A single field can be answered with Mine or Theirs; Both makes sense for a whole card and
    // leaves the field open here.
    for (int f : item.differing)
        if (c.fields[size_t(f)] != Pick::Mine && c.fields[size_t(f)] != Pick::Theirs)
            return false;
    // With no differing field listed, the loop above proves nothing, so such a conflict needs a
    // choice for the whole card.
    return !item.differing.isEmpty();
}

Choice choiceFor(const Item &item, const Choices &choices) {
    // A choice made for this position wins only when it is complete. A partial one is dropped
    // entirely, not mixed with the general choice: with two differing fields and one answered,
    // choices.all decides both.
    if (const auto it = choices.byPosition.constFind(item.minePosition);
        it != choices.byPosition.constEnd() && answers(item, *it))
        return *it;
    Choice c;
    if (choices.all)
        c.whole = *choices.all;
    return c;
}

} // namespace

// The plan numbers the new cards as if every near repeat were kept. Each dropped one before the
// asked position moves it down by one: with 10 cards here and new ones planned at 11, 12 and 13,
// dropping the one at 11 turns 13 into 12.
qint64 Plan::placedAt(qint64 newPosition, const Choices &choices) const {
    qint64 before = 0;
    for (const Item &item : items)
        if (item.action == Action::NearRepeat && item.newPosition < newPosition &&
            choices.dropNear.contains(item.theirsPosition))
            ++before;
    return newPosition - before;
}

// Only conflicts can hold a merge back. A near repeat without a choice is simply kept, so it isn't
// counted.
int Plan::unresolved(const Choices &choices) const {
    int n = 0;
    for (const Item &item : items)
        if (item.action == Action::Conflict && !answers(item, choiceFor(item, choices)))
            ++n;
    return n;
}

namespace {

// Everything loaded before planning. An empty base means that no common state is known, which
// makePlan() treats differently from a base with no cards.
struct Inputs {
    Side mine, theirs;
    std::optional<Base> base;
    std::optional<ConflictCopy> archiveCopy;
    QList<ConflictCopy> copies;
};

bool readInputs(const QString &folder, Inputs &in, QString *error) {
    in.copies = findConflicts(folder);
    // The first archive copy found is the one merged, in agreement with makePlan(), which also
    // consumes the first copy of each original.
    for (const ConflictCopy &c : in.copies)
        if (c.kind == Kind::Archive) {
            in.archiveCopy = c;
            break;
        }
    QString why;
    if (!readMine(folder, in.mine, &why)) {
        *error = QStringLiteral("l'archivio %1 non si può leggere: %2")
                     .arg(QLatin1String(kArchiveName), why);
        return false;
    }
    if (in.archiveCopy) {
        if (!readTheirs(folder + in.archiveCopy->path, in.theirs)) {
            *error = QStringLiteral("la copia in conflitto %1 non si può leggere")
                         .arg(in.archiveCopy->path);
            return false;
        }
    } else {
        // With no archive in conflict the other side has the same cards, so every position
        // compares equal and only photos, documents and the store can still differ.
        in.theirs = in.mine;
    }
    in.base = loadBase(folder);
    return true;
}

// A fingerprint of everything a merge reads, so that the merge can tell that nothing changed
// between its plan and its lock.
QByteArray fingerprint(const QString &folder, const Inputs &in) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const auto &x : in.mine.hashes)
        h.addData(x);
    // The separator keeps the sides apart. Without it, hashes A, B here and C there would give the
    // same digest as A here and B, C there.
    h.addData("|");
    for (const auto &x : in.theirs.hashes)
        h.addData(x);
    for (const ConflictCopy &c : in.copies) {
        h.addData(c.path.toUtf8());
        const QFileInfo info(folder + c.path);
        // Size and modification time stand for the content of each copy, which is not read here.
        h.addData(QByteArray::number(info.size()) +
                  QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    }
    return h.result();
}

// Writes nothing; it works from the loaded inputs and looks at files in the folder. The order
// matters: the consumed copies decide each side's photos, the photos take part in comparing the
// cards, and only then are the other side's new cards numbered after the last card here.
Plan makePlan(const QString &folder, const Inputs &in) {
    Plan p;
    p.ok = true;
    p.fingerprint = fingerprint(folder, in);
    p.otherArchive = in.archiveCopy ? in.archiveCopy->path : QString();
    p.mineCount = in.mine.count();
    p.theirsCount = in.theirs.count();
    if (in.base)
        p.baseCount = in.base->count();

    // The first conflict copy of each file is this merge's; later ones wait for the next.
    QSet<QString> originals;
    for (const ConflictCopy &c : in.copies) {
        // The folder prefix keeps a document "5.jpg" distinct from the photo "5.jpg" of card 5;
        // otherwise one would hide the other's conflict copy.
        const QString key =
            (c.kind == Kind::Document ? QLatin1String(kDocuments) : QString()) + c.name.original;
        if (originals.contains(key))
            continue;
        originals.insert(key);
        p.consumed << c;
    }

    // Each side's photos: the file under the card's own name, unless a conflict copy of it
    // stands for that side.
    QHash<qint64, const ConflictCopy *> photoCopies;
    // The stored pointers refer to elements of p.consumed, so that list must not change while
    // photoCopies is in use.
    for (const ConflictCopy &c : p.consumed)
        if (c.kind == Kind::Photo)
            photoCopies.insert(c.position, &c);
    const qint64 top = std::max(p.mineCount, p.theirsCount);
    const QHash<qint64, WrittenHere> written = writtenHere(folder);
    for (qint64 q = 1; q <= top; ++q) {
        const QString own = photoName(q);
        // isFile() follows links, so a symbolic link needs its own test. It counts as no photo.
        const bool exists =
            QFileInfo(folder + own).isFile() && !QFileInfo(folder + own).isSymLink();
        const auto copy = photoCopies.constFind(q);
        // Both sides start with the file under the plain name. A conflict copy then replaces it
        // for one of them.
        QString mine = exists ? own : QString(), theirs = mine;
        if (copy != photoCopies.constEnd()) {
            // A copy by the archive copy's writer belongs to the other side. A copy by a different
            // writer means the roles are swapped for this file: the copy is this side's photo, and
            // the plain name holds the other's.
            if (sameWriterAsArchive(**copy, in.archiveCopy))
                theirs = (*copy)->path;
            else
                mine = (*copy)->path;
        } else if (exists && in.base && q > in.base->count() && q <= p.mineCount &&
                   q <= p.theirsCount &&
                   in.mine.hashes[size_t(q - 1)] != in.theirs.hashes[size_t(q - 1)]) {
            // Both computers added a card here and only one photo of this number is in the
            // folder: it is one card's, not both. The card this computer noted as its own
            // tells its side (the copy under the archive's name may be either computer's),
            // and the photo's hash whether this computer wrote it. Without a note it stays
            // with both, as nothing tells.
            const auto note = written.constFind(q);
            // The note says which card this computer wrote at q. If it matches the archive under
            // the plain name, that side is this computer's; if it matches the conflict copy, the
            // sides are crossed.
            const bool mineIsHere =
                note != written.constEnd() && note->card == in.mine.hashes[size_t(q - 1)];
            const bool theirsIsHere =
                note != written.constEnd() && note->card == in.theirs.hashes[size_t(q - 1)];
            if (mineIsHere || theirsIsHere) {
                const auto hash = photoHash(folder + own);
                // An unreadable photo or a note without a photo hash counts as a photo from the
                // other computer.
                const bool photoIsHere = hash && !note->photo.isEmpty() && note->photo == *hash;
                // Equal flags give the photo to the card in the plain archive. If this computer
                // wrote both that card and the photo, they belong together; if it wrote neither,
                // both come from the other computer and belong together too. With one true and one
                // false, the photo goes with the conflict copy's card.
                if (photoIsHere == mineIsHere)
                    theirs.clear();
                else
                    mine.clear();
            }
        }
        // A photo numbered beyond a side's last card is not assigned to that side. With 10 cards
        // here and 12 there, "12.jpg" can only be the other side's.
        if (q <= p.mineCount && !mine.isEmpty())
            p.minePhotos.insert(q, mine);
        if (q <= p.theirsCount && !theirs.isEmpty())
            p.theirsPhotos.insert(q, theirs);
    }
    // The same path, or no photo on either side, is no difference, and a photo on one side only is
    // one. Two different files are compared by content, so a conflict copy with the same bytes
    // raises nothing.
    const auto photosDiffer = [&](qint64 q) {
        const QString a = p.minePhotos.value(q), b = p.theirsPhotos.value(q);
        if (a == b)
            return false;
        if (a.isEmpty() || b.isEmpty())
            return true;
        return photoHash(folder + a) != photoHash(folder + b);
    };

    const qint64 m = p.mineCount, t = p.theirsCount, common = std::min(m, t);
    const qint64 n0 = in.base ? in.base->count() : 0;
    const int year = appclock::today().year();
    QList<qint64> appended; // their positions, in order
    QList<Item> mineItems;
    // Covers the positions both sides have. The same card with the same photo produces no item,
    // even when both sides changed it in the same way since the base.
    for (qint64 q = 1; q <= common; ++q) {
        const QByteArray &a = in.mine.hashes[size_t(q - 1)];
        const QByteArray &b = in.theirs.hashes[size_t(q - 1)];
        Item item;
        item.minePosition = q;
        item.theirsPosition = q;
        item.newPosition = q;
        if (a == b) {
            // Equal cards with different photos are a conflict even when a base exists, because
            // the base comparison below works on card hashes and can't tell which photo is newer.
            if (!photosDiffer(q))
                continue;
            item.action = Action::Conflict;
            item.differing = {kPhotoField};
            mineItems << item;
            continue;
        }
        // The side that still equals the base did not change, so the other one wins. With base A,
        // here A and there B give ChangedTheirs, here B and there A give ChangedMine, and here B
        // and there C give a conflict.
        if (in.base && q <= n0) {
            const QByteArray &o = in.base->hashes[size_t(q - 1)];
            if (a == o)
                item.action = Action::ChangedTheirs;
            else if (b == o)
                item.action = Action::ChangedMine;
            else
                item.action = Action::Conflict;
        } else if (in.base) {
            // Both computers appended a card at this position: both are kept.
            item.action = Action::AddedMine;
            // The other card at this number is unrelated, so the item names no counterpart. That
            // card goes through the appended list and gets a number of its own.
            item.theirsPosition = 0;
            appended << q;
        } else {
            // Without a base, a difference can't be credited to either side, nor told apart from
            // two separate additions, so the user has to choose.
            item.action = Action::Conflict;
            item.noBase = true;
        }
        if (item.action == Action::Conflict) {
            const char *ra = in.mine.records[size_t(q - 1)].constData();
            const char *rb = in.theirs.records[size_t(q - 1)].constData();
            for (int f = 0; f < kFieldCount; ++f) {
                // The comparison uses trimmed bytes, so a difference that trimming removes is not
                // listed as a field to choose.
                const auto x = trimmedFieldBytes(ra, Field(f));
                const auto y = trimmedFieldBytes(rb, Field(f));
                if (QByteArrayView(x.first, x.second) != QByteArrayView(y.first, y.second))
                    item.differing << f;
            }
            if (photosDiffer(q))
                item.differing << kPhotoField;
        }
        mineItems << item;
    }
    // A position that one side lacks is kept as an addition, never read as a deletion. With a base
    // of 10, 10 cards here and 8 there, cards 9 and 10 stay.
    for (qint64 q = common + 1; q <= m; ++q) {
        Item item;
        item.action = Action::AddedMine;
        item.minePosition = q;
        item.newPosition = q;
        mineItems << item;
    }
    for (qint64 q = common + 1; q <= t; ++q)
        appended << q;

    // Cards added on both sides alike fold into one; the duplicate rule flags near repeats.
    QHash<QByteArray, QList<qint64>> mineAdded;
    // Only cards added since the base may fold, so without a base the map stays empty and nothing
    // is folded. A hash maps to a list because the same card can have been added more than once.
    for (qint64 q = n0 + 1; in.base && q <= m; ++q)
        mineAdded[in.mine.hashes[size_t(q - 1)]] << q;
    QHash<QByteArray, qint64> mineKeys;
    // Runs from the last card to the first so that the lowest position overwrites the others: a
    // near repeat is shown against the earliest card with its key. Cards with an empty key never
    // match.
    for (qint64 q = m; q >= 1; --q) {
        const QByteArray key = duplicates::keyOf(in.mine.records[size_t(q - 1)].constData(), year);
        if (!key.isEmpty())
            mineKeys.insert(key, q);
    }
    qint64 next = m;
    QList<Item> theirsItems;
    for (qint64 q : appended) {
        Item item;
        item.theirsPosition = q;
        const QByteArray &h = in.theirs.hashes[size_t(q - 1)];
        // Each match uses up one position here. With a base of 10, X and Y added here at 11 and
        // 12, and Y and X added there at 11 and 12, their 11 folds into 12 and their 12 into 11,
        // and nothing is appended.
        if (auto it = mineAdded.find(h); it != mineAdded.end() && !it->isEmpty()) {
            item.action = Action::Repeat;
            item.minePosition = it->takeFirst();
            // Zero, which is not a position, says that the card gets no new place.
            item.newPosition = 0;
        } else {
            const QByteArray key =
                duplicates::keyOf(in.theirs.records[size_t(q - 1)].constData(), year);
            // An empty key means there is nothing to compare, so the card is a plain addition.
            // Zero again stands for no twin.
            const qint64 twin = key.isEmpty() ? 0 : mineKeys.value(key);
            item.action = twin ? Action::NearRepeat : Action::AddedTheirs;
            item.minePosition = twin;
            // A near repeat takes a number as well, since whether it is dropped is decided later.
            // placedAt() closes the gaps.
            item.newPosition = ++next;
        }
        theirsItems << item;
    }
    // The added cards here are listed only where the other side also added.
    for (const Item &item : std::as_const(mineItems))
        if (item.action != Action::AddedMine || in.archiveCopy)
            p.items << item;
    // build() walks the items in this order, so it settles the cards here before it appends the
    // other side's additions.
    p.items << theirsItems;
    if (!in.archiveCopy) {
        // Without a conflict copy of the archive, "added here" is not news.
        QList<Item> kept;
        for (const Item &item : std::as_const(p.items))
            if (item.action != Action::AddedMine)
                kept << item;
        p.items = kept;
    }

    // Documents: the conflict copy is kept under a new name beside the original.
    QSet<QString> taken;
    for (const ConflictCopy &c : std::as_const(p.consumed)) {
        if (c.kind == Kind::Store) {
            p.storeConflict = true;
            p.storeCopy = c.path;
        } else if (c.kind == Kind::Document) {
            DocumentCopy d;
            d.copy = c.path;
            d.original = QLatin1String(kDocuments) + c.name.original;
            const QString kept = freeDocumentName(folder, c.name.original, taken);
            // A document with no free name is not renamed. Its copy stays in consumed, so merge()
            // moves it to the folder for conflict copies instead.
            if (kept.isEmpty())
                continue;
            d.keptAs = QLatin1String(kDocuments) + kept;
            // Tells build() which side's cards have to be pointed at the new name.
            d.theirs = sameWriterAsArchive(c, in.archiveCopy);
            taken.insert(d.keptAs);
            p.documents << d;
        }
    }
    return p;
}

} // namespace

// Takes no lock, so the folder can change after it returns. merge() plans again and, when
// choices.planned carries this plan's fingerprint, refuses to apply choices made for another
// state. A read failure leaves only the error set.
Plan plan(const QString &rawFolder) {
    const QString folder = slashed(rawFolder);
    Inputs in;
    QString error;
    if (!readInputs(folder, in, &error)) {
        Plan p;
        p.error = error;
        return p;
    }
    return makePlan(folder, in);
}

// An empty string means that saving may go on; anything else is the message that explains the
// refusal.
QString saveBlocked(const QString &folder) {
    if (!hasConflicts(slashed(folder)))
        return {};
    return QStringLiteral(
        "Attenzione: nella cartella del programma ci sono copie in conflitto lasciate dal "
        "programma di sincronizzazione, con schede non ancora unite a questo archivio.\r\n\r\n"
        "Per non scrivere sopra quelle schede, unire prima le copie nella finestra \"Copie in "
        "conflitto\"; poi salvare.");
}

namespace {

// Which side a merged record came from. Combined marks a card that took at least one field, or
// just the photo, from the other side.
enum class Origin { Mine, Theirs, Combined };

// records and origin run in parallel, while photo is keyed by position from 1. required counts
// repeats: a hash listed twice must occur twice in the merged archive.
struct Built {
    std::vector<QByteArray> records;
    std::vector<Origin> origin;
    QHash<qint64, QString> photo; // merged position -> source file (relative); absent: none
    qint64 appended = 0;
    // What must be in the merged archive, each card as many times as listed.
    QList<QByteArray> required;
};

// Copies the field's whole slot, capacity + 1 bytes, so nothing of a longer old value stays
// behind. data() detaches the array, so the source record it was copied from is not altered.
void copyField(QByteArray &to, const QByteArray &from, int f) {
    const FieldSpec &place = fieldSpec(f);
    std::memcpy(to.data() + place.offset, from.constData() + place.offset,
                size_t(place.capacity + 1));
}

// Starts from all the cards here, at their own positions, then replaces some and appends others;
// none of them is removed or moved. Alongside, it keeps the account of which hashes must be
// present, and merge() checks the written file against it.
Built build(const Plan &p, const Inputs &in, const Choices &choices) {
    Built b;
    b.records = in.mine.records;
    b.origin.assign(b.records.size(), Origin::Mine);
    for (qint64 q = 1; q <= p.mineCount; ++q)
        if (p.minePhotos.contains(q))
            b.photo.insert(q, p.minePhotos.value(q));
    QList<std::pair<qint64, bool>> appendTheirs; // their position, required to be present
    QSet<qint64> superseded[2];                  // [0] mine, [1] theirs: not required
    // A missing photo is taken over too: if the other card has none, the one here is dropped
    // instead of staying with a card it doesn't belong to.
    const auto theirsPhoto = [&](qint64 q) {
        if (p.theirsPhotos.contains(q))
            b.photo.insert(q, p.theirsPhotos.value(q));
        else
            b.photo.remove(q);
    };
    // The other side's card, with its photo, in place of this side's.
    const auto takeTheirs = [&](qint64 q) {
        b.records[size_t(q - 1)] = in.theirs.records[size_t(q - 1)];
        b.origin[size_t(q - 1)] = Origin::Theirs;
        theirsPhoto(q);
        superseded[0].insert(q);
    };
    for (const Item &item : p.items) {
        const qint64 q = item.minePosition;
        switch (item.action) {
        case Action::ChangedTheirs:
            takeTheirs(q);
            break;
        case Action::ChangedMine:
            // The card here already stands in records; the other side's is the old one and need
            // not survive.
            superseded[1].insert(q);
            break;
        case Action::Conflict: {
            const Choice c = choiceFor(item, choices);
            if (c.whole == Pick::Mine) {
                superseded[1].insert(item.theirsPosition);
            } else if (c.whole == Pick::Theirs) {
                takeTheirs(q);
            } else if (c.whole == Pick::Both) {
                if (item.differing == QList<int>{kPhotoField}) {
                    // The same card with two photos: nothing to append, the other photo is
                    // kept in the backup copy of its side.
                    superseded[1].insert(q);
                } else {
                    // The card here keeps its place and the other follows at the end. Neither is
                    // superseded, so the check requires both.
                    appendTheirs << std::pair{item.theirsPosition, true};
                }
            } else {
                // Field by field, the card here is the start and only the fields chosen from the
                // other side are copied over it.
                QByteArray record = in.mine.records[size_t(q - 1)];
                bool anyTheirs = false;
                for (int f : item.differing) {
                    if (c.fields[size_t(f)] != Pick::Theirs)
                        continue;
                    anyTheirs = true;
                    if (f == kPhotoField) {
                        theirsPhoto(q);
                    } else {
                        copyField(record, in.theirs.records[size_t(q - 1)], f);
                    }
                }
                b.records[size_t(q - 1)] = record;
                if (anyTheirs)
                    b.origin[size_t(q - 1)] = Origin::Combined;
                // The combined card equals neither source in general, so both are released and its
                // own hash is required in their place.
                superseded[0].insert(q);
                superseded[1].insert(q);
                b.required << cardHash(record.constData());
            }
            break;
        }
        case Action::AddedTheirs:
            appendTheirs << std::pair{item.theirsPosition, true};
            break;
        case Action::NearRepeat:
            if (choices.dropNear.contains(item.theirsPosition))
                superseded[1].insert(item.theirsPosition);
            else
                appendTheirs << std::pair{item.theirsPosition, true};
            break;
        case Action::Repeat:
            // Folded with its twin here, which is required in its place.
            superseded[1].insert(item.theirsPosition);
            break;
        case Action::AddedMine:
            break;
        }
    }
    for (const auto &[q, required] : std::as_const(appendTheirs)) {
        Q_UNUSED(required);
        b.records.push_back(in.theirs.records[size_t(q - 1)]);
        b.origin.push_back(Origin::Theirs);
        // The size after the append is the new card's position, and its photo is filed under that
        // number, whatever number it had on the other side.
        const qint64 k = qint64(b.records.size());
        if (p.theirsPhotos.contains(q))
            b.photo.insert(k, p.theirsPhotos.value(q));
        ++b.appended;
    }
    // Every card of both sides that no choice replaced must be there (a folded twin is there
    // by its twin, which has the same hash).
    for (qint64 q = 1; q <= p.mineCount; ++q)
        if (!superseded[0].contains(q))
            b.required << in.mine.hashes[size_t(q - 1)];
    // A card that is the same on both sides at one position is stored once. Without this set, 10
    // common cards would be required 20 times and the check would refuse a correct archive.
    QSet<qint64> sameAsMine;
    for (qint64 q = 1; q <= std::min(p.mineCount, p.theirsCount); ++q)
        if (in.mine.hashes[size_t(q - 1)] == in.theirs.hashes[size_t(q - 1)])
            sameAsMine.insert(q);
    if (!p.otherArchive.isEmpty())
        for (qint64 q = 1; q <= p.theirsCount; ++q)
            if (!superseded[1].contains(q) && !sameAsMine.contains(q))
                b.required << in.theirs.hashes[size_t(q - 1)];

    // Documents kept under a new name: the cards of their side name the new one.
    for (const DocumentCopy &d : p.documents) {
        const QString oldName = d.original.mid(int(qstrlen(kDocuments)));
        const QString newName = d.keptAs.mid(int(qstrlen(kDocuments)));
        // The new name is written into the cards only if its encoded form fits the field; File01's
        // capacity is applied to all three file fields.
        if (cp1252::encode(newName).size() > fieldSpec(Field::File01).capacity)
            continue;
        for (size_t i = 0; i < b.records.size(); ++i) {
            // A combined card counts as the other side's here. Cards that are the same on both
            // sides are left out, as they can't tell which of the two files they mean, and go on
            // naming the original.
            const bool theirsSide = b.origin[i] != Origin::Mine;
            const bool mineSide = b.origin[i] == Origin::Mine && qint64(i) < p.mineCount &&
                                  !sameAsMine.contains(qint64(i) + 1);
            if (d.theirs ? !theirsSide : !mineSide)
                continue;
            // Renaming the document changes the card's hash. One matching entry in required is
            // replaced per changed card; otherwise the check would look for the old hash and stop
            // the merge.
            const QByteArray before = cardHash(b.records[i].constData());
            for (Field f : {Field::File01, Field::File02, Field::File03})
                if (decodeField(b.records[i].constData(), f) == oldName)
                    b.records[i] = withField(b.records[i], f, newName);
            // The card is the same card naming its document's new name.
            const QByteArray after = cardHash(b.records[i].constData());
            if (after != before)
                if (const qsizetype at = b.required.indexOf(before); at >= 0)
                    b.required[at] = after;
        }
    }
    return b;
}

// Journal paths are joined to the folder, so they must stay below it. The test for ".." works on
// whole components: "a/../b" is refused, "conto..2.jpg" is not.
bool safeRelative(const QString &rel) {
    return !rel.isEmpty() && !rel.startsWith(QLatin1Char('/')) &&
           !rel.split(QLatin1Char('/')).contains(QStringLiteral("..")) && !rel.contains(QChar(0));
}

// apply() treats both kinds alike, as a move from one path to another; the flag only selects the
// word written in the journal.
struct Op {
    bool place = true; // place a staged file (from is in the stage) or move a folder's file
    QString from, to;  // relative to the folder
};

// One operation per line, its parts separated by tabs. The closing "fine" line is the proof that
// the text is whole.
QByteArray journalText(const QString &id, const QList<Op> &ops) {
    QByteArray text = "cartuvia-unione 1\nid " + id.toUtf8() + "\n";
    for (const Op &op : ops)
        text += (op.place ? "place\t" : "move\t") + op.from.toUtf8() + '\t' + op.to.toUtf8() + '\n';
    text += "fine\n";
    return text;
}

std::optional<std::pair<QString, QList<Op>>> parseJournal(const QByteArray &text) {
    QList<QByteArray> lines = text.split('\n');
    // The text ends with a newline, so splitting leaves an empty last element and "fine" just
    // before it. The shortest valid journal, with no operations, therefore has four elements.
    if (lines.size() < 4 || lines[0] != "cartuvia-unione 1" || !lines[1].startsWith("id ") ||
        !lines.last().isEmpty() || lines[lines.size() - 2] != "fine")
        return std::nullopt;
    QList<Op> ops;
    for (qsizetype i = 2; i < lines.size() - 2; ++i) {
        // One malformed line rejects the whole journal, so a partial list of operations is never
        // carried out.
        const QList<QByteArray> parts = lines[i].split('\t');
        if (parts.size() != 3 || (parts[0] != "place" && parts[0] != "move"))
            return std::nullopt;
        Op op{parts[0] == "place", QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2])};
        if (!safeRelative(op.from) || !safeRelative(op.to))
            return std::nullopt;
        ops << op;
    }
    return std::pair{QString::fromUtf8(lines[1].mid(3)), ops};
}

// Can be run again from the start after an interruption, because an operation whose source is gone
// is skipped. It stops at the first failure and leaves the remaining operations for the next run.
bool apply(const QString &folder, const QList<Op> &ops, QString *error) {
    QSet<QString> folders;
    for (const Op &op : ops) {
        const QString from = folder + op.from, to = folder + op.to;
        if (QFileInfo(from).isSymLink() || !QFileInfo::exists(from))
            continue; // done before an interruption
        const QString parent = QFileInfo(to).absolutePath();
        if (!QDir().mkpath(parent) || !fileio::replace(from, to)) {
            *error = QStringLiteral("%1 non si può spostare in %2: %3")
                         .arg(op.from, op.to, fileio::errorText());
            return false;
        }
        folders.insert(parent);
        if (op.to == QLatin1String(kArchiveName))
            step("archivio-al-suo-posto");
    }
    // The folders are synced once each, after all the moves, so that the new names reach the disk
    // without a sync per file.
    for (const QString &f : std::as_const(folders))
        fileio::syncPath(f);
    return true;
}

QString stageName(const QString &id) {
    return QLatin1String(kStagePrefix) + id;
}

// Hard links (or copies) of the other side's files laid out as a program folder, for its
// backup copy.
bool layOutTheirs(const QString &folder, const QString &target, const Plan &p) {
    const auto put = [&](const QString &rel, const QString &as) {
        const QString to = target + as;
        QDir().mkpath(QFileInfo(to).absolutePath());
        // A link costs no space and is enough for a tree that is only read and then deleted;
        // removing it leaves the original file. Where linking fails, the file is copied.
        if (::link(QFile::encodeName(folder + rel).constData(),
                   QFile::encodeName(to).constData()) == 0)
            return true;
        return QFile::copy(folder + rel, to);
    };
    if (!QDir().mkpath(target))
        return false;
    if (!put(p.otherArchive.isEmpty() ? QString::fromLatin1(kArchiveName) : p.otherArchive,
             QString::fromLatin1(kArchiveName)))
        return false;
    // The sources can have conflict names, but inside the layout each photo gets its card's plain
    // name, so the backup opens as an ordinary folder.
    for (auto it = p.theirsPhotos.constBegin(); it != p.theirsPhotos.constEnd(); ++it)
        if (!put(it.value(), photoName(it.key())))
            return false;
    const QString store = p.storeConflict ? p.storeCopy : QString::fromLatin1(kStoreName);
    if (QFileInfo::exists(folder + store) && !put(store, QString::fromLatin1(kStoreName)))
        return false;
    // Where the other side has its own version of a document, that version takes the original
    // name, and the file now under that name in the folder is left out below.
    QSet<QString> theirsDocs;
    for (const DocumentCopy &d : p.documents)
        if (d.theirs) {
            theirsDocs.insert(d.original);
            if (!put(d.copy, d.original))
                return false;
        }
    const QDir docs(folder + QLatin1String(kDocuments));
    for (const QString &name : docs.entryList(QDir::Files)) {
        const QString rel = QLatin1String(kDocuments) + name;
        if (!theirsDocs.contains(rel) && !parseConflictName(name) &&
            !QFileInfo(folder + rel).isSymLink())
            put(rel, rel);
    }
    return true;
}

} // namespace

// Until the journal is written, a failure removes the stage and the marker and leaves the archive
// as it was. After that, both are kept on failure, because finishInterrupted() needs them to
// complete the moves.
Result merge(const QString &rawFolder, const Choices &choices) {
    const QString folder = slashed(rawFolder);
    Result r;
    // Every check that decides the merge is made under the folder's lock, held to the end.
    folderlock::Writer hold(folder);
    if (!hold.ok()) {
        r.error = hold.errorString();
        return r;
    }
    // An earlier merge must be completed or discarded before the inputs are read, since its moves
    // change those same files. The call takes this folder's lock again while hold is alive.
    finishInterrupted(folder);
    Inputs in;
    if (!readInputs(folder, in, &r.error))
        return r;
    const Plan p = makePlan(folder, in);
    // An empty fingerprint skips the comparison, for callers whose choices don't come from an
    // earlier plan.
    if (!choices.planned.isEmpty() && choices.planned != p.fingerprint) {
        r.error = QStringLiteral("la cartella è cambiata dopo che le copie sono state esaminate: "
                                 "riprovare");
        return r;
    }
    if (p.nothingToDo()) {
        r.ok = true;
        r.cards = in.mine.count();
        return r;
    }
    if (const int n = p.unresolved(choices); n > 0) {
        r.error = unresolvedText(n);
        return r;
    }
    const QDateTime now = appclock::now();
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd-hhmmss"));
    // The time has one-second precision, so a random number in base 36 keeps two stages apart. The
    // result holds no slash, which finishInterrupted() requires.
    const QString id =
        stamp + QLatin1Char('-') + QString::number(QRandomGenerator::global()->generate64(), 36);
    const QString stage = stageName(id) + QLatin1Char('/');

    // 1. A backup copy of each side, before anything else is written.
    const QString backups = backup::backupFolder(folder);
    r.backupMine =
        backups + QStringLiteral("Cartuvia-prima-dell-unione-%1-questa-copia.zip").arg(stamp);
    r.backupTheirs =
        backups + QStringLiteral("Cartuvia-prima-dell-unione-%1-altra-copia.zip").arg(stamp);
    QDir().mkpath(backups);
    const backup::Created mineCopy = backup::create(folder, r.backupMine, {}, now);
    if (!mineCopy.ok) {
        r.error =
            QStringLiteral("la copia di sicurezza non si può scrivere: %1").arg(mineCopy.error);
        return r;
    }
    const QString theirsFolder = folder + stage + QStringLiteral("altra/");
    // This computer's mark of the preparation: a merge killed before its journal leaves it,
    // and the next start removes what was prepared.
    QDir().mkpath(QFileInfo(markerFile(folder)).absolutePath());
    // The marker comes before the stage folder: in the opposite order, an interruption between the
    // two would leave a stage that nothing points to.
    if (!safefile::write(markerFile(folder), id.toUtf8())) {
        r.error = QStringLiteral("l'unione non si può preparare: %1 non si può scrivere")
                      .arg(markerFile(folder));
        return r;
    }
    QDir().mkpath(folder + stage);
    if (!layOutTheirs(folder, theirsFolder, p)) {
        QDir(folder + stage).removeRecursively();
        QFile::remove(markerFile(folder));
        r.error = QStringLiteral("i file dell'altra copia non si possono preparare per la copia "
                                 "di sicurezza");
        return r;
    }
    const backup::Created theirsCopy = backup::create(theirsFolder, r.backupTheirs, {}, now);
    // The layout has served once the zip is written or has failed, and it must not stay among the
    // staged files.
    QDir(theirsFolder).removeRecursively();
    if (!theirsCopy.ok) {
        QDir(folder + stage).removeRecursively();
        QFile::remove(markerFile(folder));
        r.error = QStringLiteral("la copia di sicurezza dell'altra copia non si può scrivere: %1")
                      .arg(theirsCopy.error);
        return r;
    }
    step("copie-scritte");

    // 3. The merged files, prepared beside the folder.
    const Built b = build(p, in, choices);
    QList<Op> ops;
    // Valid only before the moves begin. Later the stage holds files that the journal still has to
    // place, and removing it would lose them.
    const auto fail = [&](const QString &why) {
        QDir(folder + stage).removeRecursively();
        QFile::remove(markerFile(folder));
        r.error = why;
        return r;
    };
    QByteArray merged;
    merged.reserve(qsizetype(b.records.size()) * kRecordSize);
    for (const QByteArray &rec : b.records)
        merged += rec;
    if (!safefile::write(folder + stage + QLatin1String(kArchiveName), merged))
        return fail(QStringLiteral("l'archivio unito non si può scrivere"));
    // The archive is the first operation, so the merged cards are in place before any conflict
    // copy leaves the folder.
    ops << Op{true, stage + QLatin1String(kArchiveName), QString::fromLatin1(kArchiveName)};
    const QString moved = backups + QStringLiteral("conflitti-%1/").arg(stamp);
    // The journal holds relative paths only. Cutting off the folder's length relies on the backup
    // folder lying inside it.
    const QString movedRel = moved.mid(folder.size());
    QHash<qint64, QByteArray> photoHashes;
    const qint64 total = qint64(b.records.size());
    // Photos are copied into the stage rather than renamed directly, because one can be both a
    // source and a target. If both sides added card 11 and the plain "11.jpg" is the other side's,
    // it becomes "12.jpg" while the conflict copy becomes "11.jpg"; direct moves could overwrite
    // one with the other.
    for (qint64 k = 1; k <= total; ++k) {
        const QString target = photoName(k);
        const QString source = b.photo.value(k);
        if (source == target)
            continue;
        if (source.isEmpty()) {
            // A leftover file with this number would pass for the photo of a card that has none,
            // so it is set aside under another name.
            if (QFileInfo::exists(folder + target))
                ops << Op{false, target, movedRel + QStringLiteral("senza-scheda-") + target};
            continue;
        }
        const auto bytes = fileio::readFile(folder + source, kMaxPhotoBytes);
        if (!bytes || !safefile::write(folder + stage + target, *bytes))
            return fail(QStringLiteral("la foto %1 non si può preparare").arg(source));
        photoHashes.insert(k, QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256));
        ops << Op{true, stage + target, target};
    }
    // A repeat left out makes the archive shorter than the other side's: a photo beyond the
    // last card (copied above to its card's new number) would otherwise be taken by the next
    // card stored at that position.
    for (qint64 k = total + 1; k <= std::max(p.mineCount, p.theirsCount); ++k) {
        const QString name = photoName(k);
        const QFileInfo info(folder + name);
        if (info.isFile() && !info.isSymLink())
            ops << Op{false, name, movedRel + QStringLiteral("senza-scheda-") + name};
    }
    // The store changes only on an explicit choice of the other side's. Otherwise its copy is just
    // moved away with the rest of the consumed files.
    if (p.storeConflict && choices.store == Pick::Theirs) {
        const auto bytes = fileio::readFile(folder + p.storeCopy, 1 << 20);
        if (!bytes || !safefile::write(folder + stage + QLatin1String(kStoreName), *bytes))
            return fail(QStringLiteral("la password dell'altra copia non si può preparare"));
        ops << Op{true, stage + QLatin1String(kStoreName), QString::fromLatin1(kStoreName)};
    }
    for (const DocumentCopy &d : p.documents)
        ops << Op{false, d.copy, d.keptAs};
    QSet<QString> documentCopies;
    for (const DocumentCopy &d : p.documents)
        documentCopies.insert(d.copy);
    // Documents already have their own move above. These come last in the list, so the copies
    // still lie in the folder until the merged files have been placed. Only the last part of the
    // path is kept.
    for (const ConflictCopy &c : p.consumed)
        if (!documentCopies.contains(c.path))
            ops << Op{false, c.path, movedRel + c.path.section(QLatin1Char('/'), -1)};
    step("preparato");

    // 4. The check, on what reached the disk: every card of both sides is there as many times
    // as it should be, and every photo is its card's.
    {
        // The limit is doubled because a merged archive can hold the cards of two archives that
        // are each within it.
        const auto written =
            fileio::readFile(folder + stage + QLatin1String(kArchiveName), kMaxArchiveBytes * 2);
        if (!written || written->size() != total * kRecordSize)
            return fail(QStringLiteral("l'archivio unito non si rilegge intero"));
        // Counts are compared, not mere presence: a card required twice and found once fails.
        QHash<QByteArray, int> present;
        for (qint64 k = 0; k < total; ++k)
            ++present[cardHash(written->constData() + k * kRecordSize)];
        QHash<QByteArray, int> needed;
        for (const QByteArray &h : b.required)
            ++needed[h];
        for (auto it = needed.constBegin(); it != needed.constEnd(); ++it)
            if (present.value(it.key()) < it.value())
                return fail(QStringLiteral("l'archivio unito non contiene tutte le schede"));
        // The comparison above finds missing cards but not extra ones, so the number is checked as
        // well.
        if (total != p.mineCount + b.appended)
            return fail(QStringLiteral("l'archivio unito non ha il numero di schede atteso"));
        for (auto it = photoHashes.constBegin(); it != photoHashes.constEnd(); ++it) {
            const auto bytes =
                fileio::readFile(folder + stage + photoName(it.key()), kMaxPhotoBytes);
            if (!bytes ||
                QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256) != it.value())
                return fail(QStringLiteral("la foto della scheda %1 non si rilegge").arg(it.key()));
        }
    }

    // 5. The journal: from here on the merge is done, now or at the next start.
    if (!safefile::write(folder + stage + QLatin1String(kJournalName), journalText(id, ops)) ||
        !fileio::syncPath(folder + stage) || !fileio::syncPath(folder))
        return fail(QStringLiteral("il giornale dell'unione non si può scrivere"));
    // The stage and the folder were both synced, so the journal can be found after a power failure
    // before the first move relies on it.
    step("piano-scritto");

    if (!apply(folder, ops, &r.error))
        return r; // the journal stays: the next start completes the merge
    step("copie-spostate");
    // The merged cards become the new common state. This waits until the moves are done, because a
    // base saved earlier would describe an archive that is not in place yet.
    Base base;
    for (const QByteArray &rec : b.records)
        base.hashes.push_back(cardHash(rec.constData()));
    saveBase(folder, base);
    // The notes matter only for positions beyond the base, and the new base covers every merged
    // card.
    forgetWrittenHere(folder);
    // The stage goes before the marker. If the process dies in between, the next start finds a
    // marker without a stage and just deletes it.
    QDir(folder + stage).removeRecursively();
    QFile::remove(markerFile(folder));
    r.ok = true;
    r.cards = total;
    r.movedTo = moved;
    return r;
}

// Does nothing unless a marker exists, which makes it cheap to call at every start. It reports no
// errors: when the work can't be finished, the marker stays and a later call tries again.
void finishInterrupted(const QString &rawFolder) {
    const QString folder = slashed(rawFolder);
    QFile marker(markerFile(folder));
    if (!marker.open(QIODevice::ReadOnly))
        return;
    folderlock::Writer hold(folder);
    // A marker also exists while another process is still merging. If the lock is refused, the
    // stage must be left alone.
    if (!hold.ok())
        return;
    const QString id = QString::fromUtf8(marker.readAll()).trimmed();
    marker.close();
    const QString stage = folder + stageName(id) + QLatin1Char('/');
    // An empty id or one with a slash would point at something other than a stage. The link test
    // uses the name without the final slash, since with it the path would resolve to the link's
    // target.
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || !QFileInfo(stage).isDir() ||
        QFileInfo(folder + stageName(id)).isSymLink()) {
        QFile::remove(markerFile(folder));
        return;
    }
    QFile journal(stage + QLatin1String(kJournalName));
    std::optional<std::pair<QString, QList<Op>>> parsed;
    if (journal.open(QIODevice::ReadOnly) && journal.size() < (8 << 20))
        parsed = parseJournal(journal.readAll());
    // The journal must carry the marker's id, so a stage is completed only with the operations
    // written for it. An unreadable, incomplete or larger than 8 MiB journal counts as none.
    if (!parsed || parsed->first != id) {
        // Killed before its journal: the folder holds the old state; the preparation goes.
        QDir(stage).removeRecursively();
        QFile::remove(markerFile(folder));
        return;
    }
    QString error;
    if (!apply(folder, parsed->second, &error))
        return;
    // The merged records are not in memory here, so the base is read from the folder after the
    // moves instead of being built from them.
    if (const auto base = readBase(folder))
        saveBase(folder, *base);
    forgetWrittenHere(folder);
    QDir(stage).removeRecursively();
    QFile::remove(markerFile(folder));
}

} // namespace syncing

namespace syncing {

// Uses one position for both archives, so it fits items whose two cards share a number, as changed
// and conflicting ones do. Nothing is returned if either record can't be read.
std::optional<std::pair<TScheda, TScheda>> bothVersions(const QString &rawFolder, const Plan &plan,
                                                        qint64 position) {
    const QString folder = slashed(rawFolder);
    char mine[kRecordSize];
    Archive archive(folder, Archive::Mode::ReadOnly);
    if (!archive.open() || !archive.readRecord(position, mine))
        return std::nullopt;
    const QString other =
        plan.otherArchive.isEmpty() ? QString::fromLatin1(kArchiveName) : plan.otherArchive;
    const int fd = fileio::openNoFollow(folder + other, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    char theirs[kRecordSize];
    // Positions count from 1, so card 1 is read at offset 0 and card 3 at twice kRecordSize. The
    // result is kept in a variable so that the descriptor is closed on failure too.
    const bool read = fileio::readFully(fd, theirs, kRecordSize, (position - 1) * kRecordSize);
    ::close(fd);
    if (!read)
        return std::nullopt;
    return std::pair{TScheda::decode(mine), TScheda::decode(theirs)};
}

} // namespace syncing
