/*
 * Keeps a full-text index of the program's cards, their photos and their attached documents in an
 * SQLite file under the user's cache folder, and answers searches from it. An update compares
 * stored sizes, times and hashes with what is on disk, reads again the sources that differ, and
 * commits their text together with its word and code entries. A search turns the typed words into
 * one query over those entries, maps the pages found to card positions and cuts snippets from the
 * stored text. It does not refresh anything, so an update has to run first for new content to be
 * found. Both open the database on demand, and when it proves damaged they wipe it and try once
 * more.
 */
#include "search/TextIndex.h"

#include "base/Modules.h"
#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "media/Attachments.h"
#include "search/IndexDatabase.h"
#include "search/TextSources.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace search {

namespace {

// Raised whenever what is stored changes meaning (the layout, the folding, the text read from
// a kind of source): an index of another format is built again.
const QString kFormat = QStringLiteral("cartuvia-indice 2");
// The final slash matters: the constant is used as a folder path, as the front part of stored
// names, and as the test that tells documents from photos.
const QString kDocumentsFolder = QStringLiteral("Documenti_Allegati/");
// Cards written per transaction, and so between two looks at the cancel flag: 1200 changed cards
// go in as 500, 500 and 200.
constexpr int kCardBatch = 500;

// The rowid in words and codes is the page's id in pages, which is how a hit leads back to its
// text. SQLite may give a freed id to a later page, so an entry left behind in either table would
// answer for the wrong page. The unicode61 table finds words whatever their accents; the trigram
// table finds a piece inside a code. links holds file names as sources does, and a search joins
// the two on them.
const char kSchema[] = R"(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sources(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, stamp TEXT);
CREATE TABLE IF NOT EXISTS links(position INTEGER NOT NULL, name TEXT NOT NULL,
                                 PRIMARY KEY(position, name)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS links_name ON links(name);
CREATE TABLE IF NOT EXISTS pages(id INTEGER PRIMARY KEY, source INTEGER NOT NULL,
                                 page INTEGER NOT NULL, body BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS pages_source ON pages(source);
CREATE VIRTUAL TABLE IF NOT EXISTS words USING fts5(body, content='', detail=none,
                                                    tokenize='unicode61 remove_diacritics 2');
CREATE VIRTUAL TABLE IF NOT EXISTS codes USING fts5(body, content='', tokenize='trigram');
)";

// The size and modification time of a file, without following a link; empty when there is
// no regular file (a link out of the folder is no source).
QString stampOf(const QString &path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // Compared as a whole for equality, so the unpadded nanoseconds do no harm: 1024 bytes at
    // 1700000000 s and 5 ns gives "1024:1700000000.5".
    return QStringLiteral("%1:%2.%3")
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec));
}

// A file's size and modification time; size -1 for no regular file there (none, or a link,
// which is never followed out of the folder).
struct FileStamp {
    // Three kinds of value are in use: 0 or more for a file that was seen, -1 for one looked for
    // and absent, -2 for one not yet read.
    qint64 size = -1;
    // Nanoseconds since the epoch: 2 s and 500000000 ns is held as 2500000000.
    qint64 mtime = 0;
    bool operator==(const FileStamp &) const = default;
};

// Every file the cards name, with what was last seen of it.
class FileStamps {
public:
    // Each entry is the name's bytes, a 0 byte, then size and time as 8 bytes each.
    static FileStamps decode(const QByteArray &bytes) {
        FileStamps out;
        walk(bytes, [&](const char *name, qsizetype length, const FileStamp &stamp) {
            out.m_map.insert(QByteArray(name, length), stamp);
            return true;
        });
        return out;
    }
    // "12.jpg" takes 6 + 1 + 16 = 23 bytes, the numbers in the machine's own byte order. A file
    // name cannot hold a 0 byte, so the first one found ends the name. QHash promises no order, so
    // equal maps may encode to different bytes.
    QByteArray encode() const {
        QByteArray bytes;
        for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
            bytes += it.key();
            bytes += '\0';
            const qint64 numbers[2] = {it.value().size, it.value().mtime};
            bytes.append(reinterpret_cast<const char *>(numbers), sizeof numbers);
        }
        return bytes;
    }
    // True when every file stands as it was seen, looked at straight from the stored bytes
    // (the search's common case: nothing to decode, nothing to keep).
    static bool allUnchanged(const QByteArray &bytes, int folderFd) {
        // The name is followed by its 0 byte in the stored data, so the pointer goes to fstatat as
        // it is, without a copy. With no entries the answer is true; a damaged entry makes it
        // false, which sends the update down the full path.
        return walk(bytes, [&](const char *name, qsizetype, const FileStamp &seen) {
            return seen == now(folderFd, name);
        });
    }
    // Names are relative to the open program folder. A link or a folder under that name counts as
    // absent, since the link itself is examined and not its target.
    static FileStamp now(int folderFd, const char *name) {
        struct stat st;
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return {};
        return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    FileStamp value(const QByteArray &name) const {
        // A name never seen differs from every state, an absent file's too.
        return m_map.value(name, FileStamp{-2, 0});
    }
    void insert(const QByteArray &name, const FileStamp &stamp) { m_map.insert(name, stamp); }
    QSet<QByteArray> names() const {
        QSet<QByteArray> out;
        out.reserve(m_map.size());
        for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
            out.insert(it.key());
        return out;
    }
    using Map = QHash<QByteArray, FileStamp>;
    Map::const_iterator cbegin() const { return m_map.cbegin(); }
    Map::const_iterator cend() const { return m_map.cend(); }

private:
    // Hands each entry to fn until it returns false; false then, or on a damaged entry.
    template <typename Fn> static bool walk(const QByteArray &bytes, Fn fn) {
        const char *p = bytes.constData();
        const char *end = p + bytes.size();
        while (p < end) {
            const char *zero = static_cast<const char *>(memchr(p, 0, size_t(end - p)));
            // An entry needs its 0 byte and 16 bytes after it; anything shorter is a cut-off tail
            // and must not be read.
            if (!zero || end - zero - 1 < 16)
                return false;
            qint64 numbers[2];
            // Copied out because the numbers follow a name of any length and so may lie at an
            // unaligned address.
            memcpy(numbers, zero + 1, sizeof numbers);
            if (!fn(p, zero - p, FileStamp{numbers[0], numbers[1]}))
                return false;
            p = zero + 1 + sizeof numbers;
        }
        return true;
    }

    Map m_map;
};

// A folder's modification time; empty when there is no such folder.
QString dirStamp(const QString &path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return QStringLiteral("%1.%2").arg(qint64(st.st_mtim.tv_sec)).arg(qint64(st.st_mtim.tv_nsec));
}

// The leading # marks a source as a card: search relies on it to tell "#12" from the photo
// "12.jpg" and to read the position back.
QString cardName(qint64 position) {
    return u'#' + QString::number(position);
}

// Setting the lowest bit keeps 0 free for the slots that resize fills in for positions not yet
// hashed; hashes 8 and 9 both become 9.
quint64 recordHash(const char *record) {
    return quint64(qHash(QByteArrayView(record, kRecordSize), 0x5eed)) | 1; // never 0: unknown
}

// An SQLite file whose header says it is shorter than it is, or which is no SQLite file at
// all, is damaged: SQLite may read it without an error and give wrong answers.
bool looksDamaged(const QString &path) {
    QFile file(path);
    if (!file.exists())
        return false;
    // A file that is there but cannot be read counts as damaged too, and open then replaces it.
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const qint64 size = file.size();
    if (size == 0)
        return false; // a new file: SQLite writes its header with the first table
    const QByteArray head = file.read(100);
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return true;
    // SQLite keeps its header numbers big-endian: bytes 0x10 0x00 give 4096.
    auto be = [&](int at, int n) {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | quint8(head[at + i]);
        return v;
    };
    // The page size has two bytes, too few for 65536, so the format writes that size as 1.
    quint64 pageSize = be(16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const quint64 pages = be(28, 4);
    // The page count in the header holds good only when the change counter at 24 equals the copy
    // at 92; otherwise the size test is left out.
    const bool countValid = be(24, 4) == be(92, 4);
    if (pageSize < 512 || (pageSize & (pageSize - 1)))
        return true;
    // Damaged means shorter than the header promises: 10 pages of 4096 need 40960 bytes, so a file
    // of 36864 has lost its end. A longer file passes.
    return countValid && quint64(size) < pages * pageSize;
}

} // namespace

// The database code sits in a module of its own, reached through one entry function. A null
// database without a reason is reported as a module of another version. The caller owns what is
// returned; open hands it to m_db.
Database *openDatabase(const QString &path, QString *error) {
    static const modules::Module module{kIndexModuleName, kIndexEntry, "dell'indice dei testi"};
    const auto entry = modules::entry<IndexEntry>(module, error);
    if (!entry)
        return nullptr;
    QString why;
    Database *db = entry(kDatabaseApi, path, &why);
    if (!db && error)
        *error = why.isEmpty() ? modules::otherVersion(module) : why;
    return db;
}

// m_folder must end in a slash before anything uses it, because file names are appended to it
// directly.
TextIndex::TextIndex(const QString &programFolder)
    : m_folder(programFolder.isEmpty() ? programfolder::path() : programFolder) {
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
    m_path = pathFor(m_folder);
}

TextIndex::~TextIndex() = default;

// Works from the canonical path, so a folder reached through a link shares its index with the real
// one; a folder that does not exist has no canonical path and falls back to the cleaned one. The
// name is the first 24 hex digits, 12 bytes, of the path's SHA-256, giving each folder its own
// file.
QString TextIndex::pathFor(const QString &programFolder) {
    const QString folder = QFileInfo(programFolder).canonicalFilePath().isEmpty()
                               ? QDir::cleanPath(programFolder)
                               : QFileInfo(programFolder).canonicalFilePath();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          QStringLiteral("/Cartuvia/indice");
    const QByteArray id =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return cache + u'/' + QString::fromLatin1(id) + QStringLiteral(".sqlite");
}

void TextIndex::close() {
    m_db.reset();
}

// The database is closed before its files go. SQLite's side files go with it, so that no old log
// is left beside a new database of the same name.
void TextIndex::wipe() {
    m_db.reset();
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_path + QLatin1String(suffix));
}

// False means the query failed. A key not stored yet gives true and an empty value, which
// updateOnce counts on at the first run, when no stamps are there.
bool TextIndex::metaValue(const char *key, QString *value) {
    value->clear();
    return m_db->run("SELECT value FROM meta WHERE key = ?1", {QString::fromLatin1(key)},
                     [&](const Row &r) {
                         *value = r.value(0).toString();
                         return false;
                     });
}

bool TextIndex::setMeta(const char *key, const QString &value) {
    return m_db->run("INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)",
                     {QString::fromLatin1(key), value});
}

// Leaves m_db ready for use, or returns false with a text in error. An index that cannot be used
// is wiped and the second attempt builds an empty one; if that fails too, the caller gets the
// error.
bool TextIndex::open(QString *error) {
    if (m_db)
        return true;
    const QString canonicalFolder = QFileInfo(m_folder).canonicalFilePath();
    const QString dir = QFileInfo(m_path).absolutePath();
    // The slash on both sides keeps a mere common beginning from matching: "/a/prog" does not
    // contain "/a/prog2".
    if (!canonicalFolder.isEmpty() && (dir + u'/').startsWith(canonicalFolder + u'/')) {
        *error = QStringLiteral("la cartella della cache %1 è dentro la cartella del programma")
                     .arg(dir);
        return false;
    }
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("non si può creare la cartella %1").arg(dir);
        return false;
    }
    // The index holds the text of the cards and documents, so its folder is opened to its owner
    // alone.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (QFileInfo(m_path).isSymLink() || looksDamaged(m_path)) {
            wipe();
            // Kept until the next updateOnce, which reports it as rebuilt and clears it. Creating
            // an index where there was none does not set it.
            m_startedAfresh = true;
        }
        m_db.reset(openDatabase(m_path, error));
        if (!m_db)
            return false;
        // A file without our format mark is someone else's, or a start that never finished
        // its first table: never trusted.
        int tables = -1;
        QString format, folder;
        // Asked before the schema is run: a count of 0 is what tells a new file from one that must
        // show its marks. A failed query leaves the file to be wiped below.
        const bool read = m_db->run("SELECT count(*) FROM sqlite_master", {}, [&](const Row &r) {
            tables = r.value(0).toInt();
            return false;
        });
        // The schema runs before BEGIN because SQLite cannot switch to WAL inside a transaction.
        // The three marks are committed together, so tables without marks mean a start cut short.
        // An existing file gets the schema as well: its tables stay as they are, but synchronous
        // holds for one connection and has to be set at each opening.
        if (read && tables == 0) {
            if (m_db->script(kSchema) && m_db->script("BEGIN") && setMeta("format", kFormat) &&
                setMeta("folder", canonicalFolder) && setMeta("complete", QStringLiteral("0")) &&
                m_db->script("COMMIT"))
                return true;
        } else if (read && metaValue("format", &format) && format == kFormat &&
                   metaValue("folder", &folder) && folder == canonicalFolder &&
                   m_db->script(kSchema)) {
            return true;
        }
        *error = m_db->error();
        // Closes the database, so its error has to be fetched before this.
        wipe();
        m_startedAfresh = true;
    }
    // An index refused for its format or folder leaves no database error behind, and the caller
    // still needs a text.
    if (error->isEmpty())
        *error = QStringLiteral("indice illeggibile");
    return false;
}

// Must run inside the caller's transaction: a stop halfway would leave pages whose entries are
// already gone. The pages are collected first, so nothing is changed while the query is still
// reading them.
bool TextIndex::dropPages(qint64 id) {
    QList<std::pair<qint64, QString>> pages;
    if (!m_db->run("SELECT id, body FROM pages WHERE source = ?1", {id}, [&](const Row &r) {
            pages.append({r.value(0).toLongLong(),
                          QString::fromUtf8(qUncompress(r.value(1).toByteArray()))});
            return true;
        }))
        return false;
    // The word tables keep no text of their own: a page is taken out of them with the very
    // text it was put in with.
    for (const auto &[pageId, text] : pages) {
        if (!m_db->run("INSERT INTO words(words, rowid, body) VALUES('delete', ?1, ?2)",
                       {pageId, text}))
            return false;
        // Has to give the same codes as when the page was stored, or the wrong entries are taken
        // out. A change to codesOf therefore needs a new kFormat. Pages without codes were never
        // put in this table, hence the same test as in replaceSource.
        const QString codes = codesOf(text);
        if (!codes.isEmpty() &&
            !m_db->run("INSERT INTO codes(codes, rowid, body) VALUES('delete', ?1, ?2)",
                       {pageId, codes}))
            return false;
    }
    return m_db->run("DELETE FROM pages WHERE source = ?1", {id});
}

bool TextIndex::removeSource(qint64 id) {
    return dropPages(id) && m_db->run("DELETE FROM sources WHERE id = ?1", {id});
}

// Puts a source's new text in place of the old, keeping its id. Runs in the caller's transaction,
// like dropPages. Cards pass their hash as the stamp; files pass an empty one, their state being
// kept in the "files" value.
bool TextIndex::replaceSource(const QString &name, const QString &stamp, const QStringList &pages,
                              const QList<int> &numbers) {
    qint64 id = -1;
    if (!m_db->run("SELECT id FROM sources WHERE name = ?1", {name}, [&](const Row &r) {
            id = r.value(0).toLongLong();
            return false;
        }))
        return false;
    if (id >= 0) {
        if (!dropPages(id) ||
            !m_db->run("UPDATE sources SET stamp = ?2 WHERE id = ?1", {id, stamp}))
            return false;
    } else if (!m_db->run("INSERT INTO sources(name, stamp) VALUES(?1, ?2) RETURNING id",
                          {name, stamp}, [&](const Row &r) {
                              id = r.value(0).toLongLong();
                              return false;
                          })) {
        return false;
    }
    // Blank pages get no row but keep their number: of pages 1, 2 and 3 with 2 blank, rows 1 and 3
    // are stored. A source with no text at all still has its row in sources. Where numbers is
    // shorter than pages, as for cards, the page number is 0.
    for (int i = 0; i < pages.size(); ++i) {
        const QString &text = pages[i];
        if (text.trimmed().isEmpty())
            continue;
        qint64 pageId = -1;
        if (!m_db->run("INSERT INTO pages(source, page, body) VALUES(?1, ?2, ?3) RETURNING id",
                       {id, numbers.value(i), qCompress(text.toUtf8(), 6)}, [&](const Row &r) {
                           pageId = r.value(0).toLongLong();
                           return false;
                       }))
            return false;
        if (!m_db->run("INSERT INTO words(rowid, body) VALUES(?1, ?2)", {pageId, text}))
            return false;
        const QString codes = codesOf(text);
        if (!codes.isEmpty() &&
            !m_db->run("INSERT INTO codes(rowid, body) VALUES(?1, ?2)", {pageId, codes}))
            return false;
    }
    return true;
}

// Only damage earns the second attempt; any other failure is returned at once, as is one where the
// database could not be opened.
UpdateResult TextIndex::update(Scope scope, const Progress &progress,
                               const std::atomic_bool *cancel) {
    UpdateResult r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        r = updateOnce(scope, progress, cancel);
        if (r.ok || !m_db || !m_db->damaged())
            break;
        // Damage found on the way: start afresh, once.
        wipe();
        m_startedAfresh = true;
    }
    return r;
}

UpdateResult TextIndex::rebuild(Scope scope, const Progress &progress,
                                const std::atomic_bool *cancel) {
    // The stored stamps and hashes go too, so the update that follows finds each card and file
    // new.
    wipe();
    return update(scope, progress, cancel);
}

// Like metaValue, but the bytes are not turned into text, which would not survive the zeros and
// raw numbers in them.
bool TextIndex::blobValue(const char *key, QByteArray *value) {
    value->clear();
    return m_db->run("SELECT value FROM meta WHERE key = ?1", {QString::fromLatin1(key)},
                     [&](const Row &r) {
                         *value = r.value(0).toByteArray();
                         return false;
                     });
}

bool TextIndex::setBlob(const char *key, const QByteArray &value) {
    return m_db->run("INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)",
                     {QString::fromLatin1(key), value});
}

UpdateResult TextIndex::updateOnce(Scope scope, const Progress &progress,
                                   const std::atomic_bool *cancel) {
    UpdateResult result;
    // Rolls back whatever transaction is open, so a failed step leaves the last commit standing.
    // With none open the ROLLBACK merely fails, and its result is ignored.
    auto fail = [&](const QString &why) {
        if (m_db)
            m_db->script("ROLLBACK");
        result.ok = false;
        result.complete = false;
        result.error = why;
        return result;
    };
    // The message is fetched before fail runs its ROLLBACK, which could replace it.
    auto dbFail = [&]() { return fail(m_db->error()); };
    auto stopped = [&]() { return cancel && cancel->load(); };
    QString error;
    if (!open(&error))
        return fail(error);
    result.rebuilt = m_startedAfresh;
    m_startedAfresh = false;

    // What was last seen of every file the cards name (absent ones too), and the hash of each
    // card, each kept whole in one value: a search that finds nothing changed reads two
    // values and looks at each file once.
    QByteArray filesBlob, blob;
    if (!blobValue("files", &filesBlob))
        return dbFail();
    // File names are looked up relative to this descriptor, which spares building a full path for
    // each.
    const int folderFd =
        ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return fail(QStringLiteral("cartella del programma illeggibile"));
    const auto closeFolder = qScopeGuard([folderFd] { ::close(folderFd); });
    // Taken before the scan as well: an archive written during it keeps a differing stamp and is
    // scanned again next time.
    const QString archiveStamp = stampOf(m_folder + QStringLiteral("Bollette.pro"));
    // The folders' own times, taken before anything is looked at: what changes from here on
    // is seen by the next update.
    const QString photosStamp = dirStamp(m_folder);
    const QString documentsStamp = dirStamp(m_folder + kDocumentsFolder);
    QString storedArchive, wasComplete, storedPhotos, storedDocuments;
    if (!metaValue("archive", &storedArchive) || !metaValue("complete", &wasComplete) ||
        !metaValue("photos", &storedPhotos) || !metaValue("documents", &storedDocuments))
        return dbFail();
    const bool photosSame = photosStamp == storedPhotos;
    const bool documentsSame = documentsStamp == storedDocuments;
    // Called at the very end, so a run that fails earlier leaves the old times in place and the
    // files are not taken as unchanged on the strength of the new ones.
    auto saveFolderStamps = [&]() {
        return (photosSame || setMeta("photos", photosStamp)) &&
               (documentsSame || setMeta("documents", documentsStamp));
    };
    // Nothing changed: every file looked at straight from the stored bytes.
    if (!archiveStamp.isEmpty() && archiveStamp == storedArchive &&
        wasComplete == QLatin1String("1") && FileStamps::allUnchanged(filesBlob, folderFd))
        return result;
    FileStamps files = FileStamps::decode(filesBlob);
    if (!blobValue("cards", &blob))
        return dbFail();
    // One hash per card, in position order, positions starting at 1: card 3 is hashes[2].
    std::vector<quint64> hashes(size_t(blob.size()) / sizeof(quint64));
    memcpy(hashes.data(), blob.constData(), hashes.size() * sizeof(quint64));
    // Starts from the names of the last run; changed cards add theirs and names no card holds are
    // taken out. Unchanged cards thus need no look at their links.
    QSet<QByteArray> named = files.names();

    // The cards: the archive's size and time first, then each record's hash.
    const bool cardsChanged = archiveStamp.isEmpty() || archiveStamp != storedArchive;
    if (cardsChanged) {
        struct Changed {
            qint64 position;
            quint64 hash;
            TScheda card;
        };
        std::vector<Changed> changed;
        qint64 count = 0;
        // Without an archive the scan is skipped and count stays 0, so the loop over the positions
        // past the end removes every card.
        if (!archiveStamp.isEmpty()) {
            QString why;
            if (!Archive::scan(
                    m_folder, Archive::Mode::ReadOnly,
                    [&](const char *record, qint64 position) {
                        // The last position handed over is taken as the number of cards.
                        count = position;
                        const quint64 hash = recordHash(record);
                        // The size is tested first, since a new card has no slot to compare with
                        // yet. Only records whose hash differs are decoded.
                        if (size_t(position) > hashes.size() || hashes[position - 1] != hash)
                            changed.push_back({position, hash, TScheda::decode(record)});
                        return true;
                    },
                    &why))
                return fail(why);
        }
        QSet<QByteArray> unlinked; // names a changed or gone card named before
        // Takes away a card's links and remembers their names. Whether another card still holds
        // them is settled after all batches, when the links are final.
        auto forget = [&](qint64 position) {
            return m_db->run("SELECT name FROM links WHERE position = ?1", {position},
                             [&](const Row &r) {
                                 unlinked.insert(r.value(0).toString().toUtf8());
                                 return true;
                             }) &&
                   m_db->run("DELETE FROM links WHERE position = ?1", {position});
        };
        auto saveHashes = [&]() {
            return setBlob("cards", QByteArray(reinterpret_cast<const char *>(hashes.data()),
                                               qsizetype(hashes.size() * sizeof(quint64))));
        };
        for (size_t i = 0; i < changed.size(); i += kCardBatch) {
            if (stopped()) {
                result.complete = false;
                return result;
            }
            if (!m_db->script("BEGIN IMMEDIATE"))
                return dbFail();
            for (size_t j = i; j < std::min(changed.size(), i + kCardBatch); ++j) {
                const Changed &c = changed[j];
                if (!replaceSource(cardName(c.position), QString::number(c.hash, 16),
                                   {cardText(c.card)}) ||
                    !forget(c.position))
                    return dbFail();
                // The photo is linked whether or not it exists. An absent one is kept with size
                // -1, so its arrival later shows as a change.
                QStringList names{QString::number(c.position) + QStringLiteral(".jpg")};
                for (Field f : {Field::File01, Field::File02, Field::File03}) {
                    const QString bare = attachments::bareName(c.card[f]);
                    if (!bare.isEmpty())
                        names << kDocumentsFolder + bare;
                }
                for (const QString &n : names) {
                    if (!m_db->run("INSERT OR IGNORE INTO links(position, name) VALUES(?1, ?2)",
                                   {c.position, n}))
                        return dbFail();
                    named.insert(n.toUtf8());
                }
                // Slots skipped over get 0, which no record hashes to, so they count as changed.
                if (hashes.size() < size_t(c.position))
                    hashes.resize(size_t(c.position), 0);
                hashes[c.position - 1] = c.hash;
            }
            // The hashes are committed with the texts they stand for, so a stored hash never
            // vouches for a card whose text was lost.
            if (!saveHashes() || !m_db->script("COMMIT"))
                return dbFail();
        }
        if (!m_db->script("BEGIN IMMEDIATE"))
            return dbFail();
        // Cards past the archive's end (a restore of a shorter archive).
        for (qint64 p = count + 1; p <= qint64(hashes.size()); ++p) {
            qint64 id = -1;
            if (!m_db->run("SELECT id FROM sources WHERE name = ?1", {cardName(p)},
                           [&](const Row &r) {
                               id = r.value(0).toLongLong();
                               return false;
                           }) ||
                (id >= 0 && !removeSource(id)) || !forget(p))
                return dbFail();
        }
        hashes.resize(size_t(count));
        // A name the changed cards no longer hold may still be another card's.
        for (const QByteArray &name : std::as_const(unlinked)) {
            bool still = false;
            if (!m_db->run("SELECT 1 FROM links WHERE name = ?1 LIMIT 1", {QString::fromUtf8(name)},
                           [&](const Row &) {
                               still = true;
                               return false;
                           }))
                return dbFail();
            // The name is still in files, so the loop over files below puts it among those to
            // drop.
            if (!still)
                named.remove(name);
        }
        // The archive's stamp is written after all batches: a run stopped between them leaves the
        // old one, and the next update scans again.
        if (!saveHashes() || !setMeta("archive", archiveStamp) || !m_db->script("COMMIT"))
            return dbFail();
        result.read += qint64(changed.size());
    }

    // The photos and documents the cards name: each one's size and time against what was seen.
    struct Pending {
        QByteArray name;
        FileStamp stamp;
        Kind kind;
    };
    QList<Pending> pending;
    QList<QByteArray> drop;
    bool leftForLater = false;
    // The state to be stored next. A file waiting to be read stays here with its old stamp until
    // its text is in, so an interruption leaves it looking changed.
    FileStamps seen;
    for (const QByteArray &name : std::as_const(named)) {
        const FileStamp old = files.value(name);
        // When cards changed, a file already seen in a folder whose time has not moved is
        // taken as it was (the program replaces files by renaming, which moves the folder's
        // time); one changed in place meanwhile keeps its old stamp, so the next update, which
        // looks at every file, reads it.
        const bool inDocuments = name.startsWith(kDocumentsFolder.toUtf8());
        // Size -2 means there is no earlier state to take over, so such a file is looked at even
        // if its folder has not moved.
        if (cardsChanged && old.size != -2 && (inDocuments ? documentsSame : photosSame)) {
            seen.insert(name, old);
            continue;
        }
        const FileStamp now = FileStamps::now(folderFd, name.constData());
        if (now == old) {
            seen.insert(name, now);
            continue;
        }
        // Only a file seen before can have text to remove; one that was never there is just noted
        // as absent.
        if (now.size < 0) { // gone
            if (old.size >= 0)
                drop << name;
            seen.insert(name, now);
            continue;
        }
        const QString text = QString::fromUtf8(name);
        const Kind kind = text.startsWith(kDocumentsFolder) ? kindOf(text) : Kind::Photo;
        // Any text already stored for it stays searchable meanwhile. The old stamp never equals
        // the present one, so the next update comes back to it.
        if (scope == Scope::TextOnly && needsOcr(kind)) {
            leftForLater = true;
            seen.insert(name, old); // still to be read
            continue;
        }
        seen.insert(name, old);
        pending.append({name, now, kind});
    }
    // Names no card holds any longer.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (!named.contains(it.key()) && it.value().size >= 0)
            drop << it.key();
    // Removals and the new list of stamps are committed together, so no stamp stays behind for a
    // text that is gone.
    if (!m_db->script("BEGIN IMMEDIATE"))
        return dbFail();
    for (const QByteArray &name : std::as_const(drop)) {
        qint64 id = -1;
        if (!m_db->run("SELECT id FROM sources WHERE name = ?1", {QString::fromUtf8(name)},
                       [&](const Row &r) {
                           id = r.value(0).toLongLong();
                           return false;
                       }) ||
            (id >= 0 && !removeSource(id)))
            return dbFail();
    }
    const QByteArray seenBlob = seen.encode();
    if ((seenBlob != filesBlob && !setBlob("files", seenBlob)) || !m_db->script("COMMIT"))
        return dbFail();

    // Text sources first, the pictures OCR reads after them; in name order within each.
    std::sort(pending.begin(), pending.end(), [](const Pending &a, const Pending &b) {
        return std::pair(needsOcr(a.kind), a.name) < std::pair(needsOcr(b.kind), b.name);
    });
    const qint64 total = pending.size();
    if (progress && total > 0)
        progress(0, total);
    for (qint64 i = 0; i < total; ++i) {
        if (stopped()) {
            result.complete = false;
            break;
        }
        const Pending &p = pending[i];
        const QString name = QString::fromUtf8(p.name);
        PageTexts texts;
        // A larger file is not read: it gets a source without pages, and its stamp is still
        // recorded, so it is not tried again until it changes.
        if (p.stamp.size <= kMaxSourceSize)
            texts = readSource(m_folder + name, p.kind, cancel);
        // Asked again because readSource gets the flag too and may have stopped midway; a partial
        // text must not be stored as the whole.
        if (stopped()) {
            result.complete = false;
            break;
        }
        // The file's stamp is kept with its text, in the same transaction: an interrupted
        // build reads it again only if it was not stored.
        seen.insert(p.name, p.stamp);
        // The stamps are written with every 64th file and the last: for 150 files, after 64, 128
        // and 150. If the process dies after file 100, files 65 to 100 are read again, and
        // replaceSource overwrites their pages instead of doubling them.
        if (!m_db->script("BEGIN IMMEDIATE") ||
            !replaceSource(name, QString(), texts.pages, texts.numbers) ||
            ((i + 1) % 64 == 0 || i + 1 == total ? !setBlob("files", seen.encode()) : false) ||
            !m_db->script("COMMIT"))
            return dbFail();
        ++result.read;
        if (progress)
            progress(i + 1, total);
    }
    // A stop falls between two of those writes, so the stamps of the files already stored are
    // saved here.
    if (!result.complete && !setBlob("files", seen.encode()))
        return dbFail();
    // Marking the index incomplete closes the quick way out at the start of the next update, so
    // the pictures left aside are considered again.
    if (leftForLater)
        result.complete = false;
    const QString nowComplete = result.complete ? QStringLiteral("1") : QStringLiteral("0");
    if ((wasComplete != nowComplete && !setMeta("complete", nowComplete)) || !saveFolderStamps())
        return dbFail();
    return result;
}

// After damage the second attempt runs on a new, empty index, so it finds nothing and reports
// itself incomplete until an update fills it.
SearchResult TextIndex::search(const QString &typed, int perCard, const QSet<qint64> *only) {
    SearchResult r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        r = searchOnce(typed, perCard, only);
        if (r.ok || !m_db || !m_db->damaged())
            break;
        wipe();
    }
    return r;
}

SearchResult TextIndex::searchOnce(const QString &typed, int perCard, const QSet<qint64> *only) {
    SearchResult result;
    QString error;
    if (!open(&error)) {
        result.ok = false;
        result.error = error;
        return result;
    }
    QString complete;
    if (!metaValue("complete", &complete)) {
        result.ok = false;
        result.error = m_db->error();
        return result;
    }
    // Set before the typed text is parsed, so a search with no usable words still tells whether
    // the index is complete.
    result.complete = complete == QLatin1String("1");
    const QList<Term> terms = parseTerms(typed);
    if (terms.isEmpty())
        return result;
    // Each word: the pages with words starting as it does, or with a code holding it.
    QStringList selects;
    QVariantList params;
    for (const Term &t : terms) {
        params << wordQuery(t);
        QString one = QStringLiteral("SELECT rowid AS id FROM words WHERE words MATCH ?%1")
                          .arg(params.size());
        if (!t.code.isEmpty()) {
            params << codeQuery(t);
            one += QStringLiteral(" UNION SELECT rowid FROM codes WHERE codes MATCH ?%1")
                       .arg(params.size());
        }
        // Wrapped in a SELECT of its own because SQLite gives UNION and INTERSECT equal rank,
        // working from left to right: a UNION b INTERSECT c UNION d would let in all of d. Joined
        // by INTERSECT, the terms must all be on the same page.
        selects << QStringLiteral("SELECT id FROM (%1)").arg(one);
    }
    // A card's own page has no link, hence the LEFT JOIN; a file named by several cards gives a
    // row for each. Card pages sort first, since NOT LIKE is 0 for them, so perCard cuts off file
    // matches before the card's own.
    const QByteArray sql =
        QStringLiteral("WITH hits(id) AS (%1) "
                       "SELECT p.id, p.page, s.name, l.position FROM hits "
                       "JOIN pages p ON p.id = hits.id JOIN sources s ON s.id = p.source "
                       "LEFT JOIN links l ON l.name = s.name "
                       "ORDER BY s.name NOT LIKE '#%', s.name, p.page")
            .arg(selects.join(QStringLiteral(" INTERSECT ")))
            .toUtf8();
    struct Hit {
        qint64 page;
        int number;
        QString name;
    };
    QMap<qint64, QList<Hit>> hits;
    if (!m_db->run(sql.constData(), params, [&](const Row &row) {
            const QString name = row.value(2).toString();
            // A file no card links to has a null position, read as 0, and is passed over.
            const qint64 position =
                name.startsWith(u'#') ? name.mid(1).toLongLong() : row.value(3).toLongLong();
            if (position <= 0 || (only && !only->contains(position)))
                return true;
            // The entry is made even when no hit is added, so perCard 0 gives the matching cards
            // with empty match lists.
            QList<Hit> &list = hits[position];
            if (list.size() < perCard)
                list.append({row.value(0).toLongLong(), int(row.value(1).toLongLong()), name});
            return true;
        })) {
        result.ok = false;
        result.error = m_db->error();
        return result;
    }
    for (auto it = hits.cbegin(); it != hits.cend(); ++it) {
        QList<Match> &matches = result.cards[it.key()];
        for (const Hit &h : it.value()) {
            QString text;
            // Texts are fetched after the query and for the kept hits alone, so pages beyond
            // perCard are never unpacked.
            if (!m_db->run("SELECT body FROM pages WHERE id = ?1", {h.page}, [&](const Row &row) {
                    text = QString::fromUtf8(qUncompress(row.value(0).toByteArray()));
                    return false;
                })) {
                result.ok = false;
                result.error = m_db->error();
                return result;
            }
            Match m;
            if (h.name.startsWith(u'#')) {
                // The card's own fields: the field whose line holds the word.
                for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
                    // The snippet is looked for in the value, so a term that fits just the field's
                    // label does not pick that field. The first field that holds one wins.
                    const auto [field, value] = cardLine(line);
                    const Snippet s = snippet(value, terms);
                    if (s.found()) {
                        m.field = field;
                        m.snippet = s;
                        break;
                    }
                }
                // When no single value gives a snippet it is cut from the whole text, and the
                // match names no field.
                if (!m.snippet.found())
                    m.snippet = snippet(text, terms);
            } else {
                m.file = h.name;
                m.page = h.number;
                m.snippet = snippet(text, terms);
            }
            matches << m;
        }
    }
    return result;
}

} // namespace search
