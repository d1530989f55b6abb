#include "search/TextIndex.h"

#include "app/Modules.h"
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
#include <QStandardPaths>

#include <sys/stat.h>

namespace search {

namespace {

// Raised whenever what is stored changes meaning (the layout, the folding, the text read from
// a kind of source): an index of another format is built again.
const QString kFormat = QStringLiteral("cartuvia-indice 2");
const QString kDocumentsFolder = QStringLiteral("Documenti_Allegati/");
constexpr int kCardBatch = 500;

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
    return QStringLiteral("%1:%2.%3")
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec));
}

qint64 sizeOf(const QString &stamp) {
    return stamp.section(u':', 0, 0).toLongLong();
}

QString cardName(qint64 position) {
    return u'#' + QString::number(position);
}

QString recordHash(const char *record) {
    return QString::number(qHash(QByteArrayView(record, kRecordSize), 0x5eed), 16);
}

// An SQLite file whose header says it is shorter than it is, or which is no SQLite file at
// all, is damaged: SQLite may read it without an error and give wrong answers.
bool looksDamaged(const QString &path) {
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const qint64 size = file.size();
    if (size == 0)
        return false; // a new file: SQLite writes its header with the first table
    const QByteArray head = file.read(100);
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return true;
    auto be = [&](int at, int n) {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | quint8(head[at + i]);
        return v;
    };
    quint64 pageSize = be(16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const quint64 pages = be(28, 4);
    const bool countValid = be(24, 4) == be(92, 4);
    if (pageSize < 512 || (pageSize & (pageSize - 1)))
        return true;
    return countValid && quint64(size) < pages * pageSize;
}

} // namespace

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

TextIndex::TextIndex(const QString &programFolder)
    : m_folder(programFolder.isEmpty() ? programfolder::path() : programFolder) {
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
    m_path = pathFor(m_folder);
}

TextIndex::~TextIndex() = default;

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

void TextIndex::wipe() {
    m_db.reset();
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_path + QLatin1String(suffix));
}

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

bool TextIndex::open(QString *error) {
    if (m_db)
        return true;
    const QString canonicalFolder = QFileInfo(m_folder).canonicalFilePath();
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!canonicalFolder.isEmpty() && (dir + u'/').startsWith(canonicalFolder + u'/')) {
        *error = QStringLiteral("la cartella della cache %1 è dentro la cartella del programma")
                     .arg(dir);
        return false;
    }
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("non si può creare la cartella %1").arg(dir);
        return false;
    }
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (QFileInfo(m_path).isSymLink() || looksDamaged(m_path)) {
            wipe();
            m_startedAfresh = true;
        }
        m_db.reset(openDatabase(m_path, error));
        if (!m_db)
            return false;
        // A file without our format mark is someone else's, or a start that never finished
        // its first table: never trusted.
        int tables = -1;
        QString format, folder;
        const bool read = m_db->run("SELECT count(*) FROM sqlite_master", {}, [&](const Row &r) {
            tables = r.value(0).toInt();
            return false;
        });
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
        wipe();
        m_startedAfresh = true;
    }
    if (error->isEmpty())
        *error = QStringLiteral("indice illeggibile");
    return false;
}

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
    wipe();
    return update(scope, progress, cancel);
}

UpdateResult TextIndex::updateOnce(Scope scope, const Progress &progress,
                                   const std::atomic_bool *cancel) {
    UpdateResult result;
    auto fail = [&](const QString &why) {
        if (m_db)
            m_db->script("ROLLBACK");
        result.ok = false;
        result.complete = false;
        result.error = why;
        return result;
    };
    auto dbFail = [&]() { return fail(m_db->error()); };
    auto stopped = [&]() { return cancel && cancel->load(); };
    QString error;
    if (!open(&error))
        return fail(error);
    result.rebuilt = m_startedAfresh;
    m_startedAfresh = false;

    // The cards: the archive's size and time first, then each record's hash.
    const QString archivePath = m_folder + QStringLiteral("Bollette.pro");
    const QString archiveStamp = stampOf(archivePath);
    QString storedArchive;
    if (!metaValue("archive", &storedArchive))
        return dbFail();
    if (archiveStamp.isEmpty() || archiveStamp != storedArchive) {
        QHash<qint64, QString> hashes;
        if (!m_db->run(
                "SELECT name, stamp FROM sources WHERE name LIKE '#%'", {}, [&](const Row &r) {
                    hashes.insert(r.value(0).toString().mid(1).toLongLong(), r.value(1).toString());
                    return true;
                }))
            return dbFail();
        struct Changed {
            qint64 position;
            QString hash;
            TScheda card;
        };
        std::vector<Changed> changed;
        qint64 count = 0;
        if (!archiveStamp.isEmpty()) {
            QString why;
            if (!Archive::scan(
                    m_folder, Archive::Mode::ReadOnly,
                    [&](const char *record, qint64 position) {
                        count = position;
                        const QString hash = recordHash(record);
                        if (hashes.value(position) != hash)
                            changed.push_back({position, hash, TScheda::decode(record)});
                        return true;
                    },
                    &why))
                return fail(why);
        }
        QList<qint64> gone;
        for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
            if (it.key() > count)
                gone << it.key();
        for (size_t i = 0; i < changed.size(); i += kCardBatch) {
            if (stopped())
                return result.complete = false, result;
            if (!m_db->script("BEGIN IMMEDIATE"))
                return dbFail();
            for (size_t j = i; j < std::min(changed.size(), i + kCardBatch); ++j) {
                const Changed &c = changed[j];
                if (!replaceSource(cardName(c.position), c.hash, {cardText(c.card)}) ||
                    !m_db->run("DELETE FROM links WHERE position = ?1", {c.position}))
                    return dbFail();
                QStringList names{QString::number(c.position) + QStringLiteral(".jpg")};
                for (Field f : {Field::File01, Field::File02, Field::File03}) {
                    const QString bare = attachments::bareName(c.card[f]);
                    if (!bare.isEmpty())
                        names << kDocumentsFolder + bare;
                }
                for (const QString &n : names)
                    if (!m_db->run("INSERT OR IGNORE INTO links(position, name) VALUES(?1, ?2)",
                                   {c.position, n}))
                        return dbFail();
            }
            if (!m_db->script("COMMIT"))
                return dbFail();
        }
        if (!m_db->script("BEGIN IMMEDIATE"))
            return dbFail();
        for (qint64 p : gone) {
            qint64 id = -1;
            if (!m_db->run("SELECT id FROM sources WHERE name = ?1", {cardName(p)},
                           [&](const Row &r) {
                               id = r.value(0).toLongLong();
                               return false;
                           }) ||
                (id >= 0 && !removeSource(id)) ||
                !m_db->run("DELETE FROM links WHERE position = ?1", {p}))
                return dbFail();
        }
        if (!setMeta("archive", archiveStamp) || !m_db->script("COMMIT"))
            return dbFail();
        result.read += qint64(changed.size());
    }

    // The photos and documents the cards name.
    QSet<QString> named;
    if (!m_db->run("SELECT DISTINCT name FROM links", {}, [&](const Row &r) {
            named.insert(r.value(0).toString());
            return true;
        }))
        return dbFail();
    struct Stored {
        qint64 id;
        QString stamp;
    };
    QHash<QString, Stored> stored;
    if (!m_db->run("SELECT name, id, stamp FROM sources WHERE name NOT LIKE '#%'", {},
                   [&](const Row &r) {
                       stored.insert(r.value(0).toString(),
                                     {r.value(1).toLongLong(), r.value(2).toString()});
                       return true;
                   }))
        return dbFail();
    struct Pending {
        QString name;
        QString stamp;
        Kind kind;
    };
    QList<Pending> pending;
    QList<qint64> drop;
    bool leftForLater = false;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!named.contains(it.key()))
            drop << it->id;
    for (const QString &name : std::as_const(named)) {
        const QString stamp = stampOf(m_folder + name);
        const auto old = stored.constFind(name);
        if (stamp.isEmpty()) {
            if (old != stored.cend())
                drop << old->id;
            continue;
        }
        if (old != stored.cend() && old->stamp == stamp)
            continue;
        const Kind kind = name.startsWith(kDocumentsFolder) ? kindOf(name) : Kind::Photo;
        if (scope == Scope::TextOnly && needsOcr(kind)) {
            leftForLater = true;
            continue;
        }
        pending.append({name, stamp, kind});
    }
    if (!drop.isEmpty()) {
        if (!m_db->script("BEGIN IMMEDIATE"))
            return dbFail();
        for (qint64 id : std::as_const(drop))
            if (!removeSource(id))
                return dbFail();
        if (!m_db->script("COMMIT"))
            return dbFail();
    }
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
        PageTexts texts;
        if (sizeOf(p.stamp) <= kMaxSourceSize)
            texts = readSource(m_folder + p.name, p.kind, cancel);
        if (stopped()) {
            result.complete = false;
            break;
        }
        if (!m_db->script("BEGIN IMMEDIATE") ||
            !replaceSource(p.name, p.stamp, texts.pages, texts.numbers) || !m_db->script("COMMIT"))
            return dbFail();
        ++result.read;
        if (progress)
            progress(i + 1, total);
    }
    if (leftForLater)
        result.complete = false;
    if (!setMeta("complete", result.complete ? QStringLiteral("1") : QStringLiteral("0")))
        return dbFail();
    return result;
}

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
        selects << QStringLiteral("SELECT id FROM (%1)").arg(one);
    }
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
            const qint64 position =
                name.startsWith(u'#') ? name.mid(1).toLongLong() : row.value(3).toLongLong();
            if (position <= 0 || (only && !only->contains(position)))
                return true;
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
                    const auto [field, value] = cardLine(line);
                    const Snippet s = snippet(value, terms);
                    if (s.found()) {
                        m.field = field;
                        m.snippet = s;
                        break;
                    }
                }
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
