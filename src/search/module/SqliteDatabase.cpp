// The module that keeps the full-text index in SQLite (search/IndexDatabase.h), loaded by the
// programs when they first search or index text.
#include "search/IndexDatabase.h"

#include "reading/ReaderModule.h"

#include <QByteArray>
#include <QHash>
#include <sqlite3.h>

namespace {

// Owns one SQLite connection and the statements prepared on it, kept by their SQL text for reuse.
// run and script return false on failure, with the details left in error() and damaged().
class SqliteDatabase : public search::Database {
public:
    explicit SqliteDatabase(sqlite3 *db) : m_db(db) {}
    ~SqliteDatabase() override {
        // Statements go first: sqlite3_close refuses a connection with unfinalized ones and leaves
        // it open.
        for (sqlite3_stmt *s : std::as_const(m_statements))
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }

    // params fill the placeholders in order. take gets the rows one by one until it returns false,
    // which still counts as success. It must not call run on this object: the nested call could
    // reset or finalize the statement being stepped.
    bool run(const char *sql, const QVariantList &params,
             const std::function<bool(const search::Row &)> &take) override {
        const QByteArray key(sql);
        sqlite3_stmt *statement = m_statements.value(key);
        if (!statement) {
            // Queries built from the typed words differ each time: keep a bounded number.
            if (m_statements.size() >= 64) {
                for (sqlite3_stmt *s : std::as_const(m_statements))
                    sqlite3_finalize(s);
                m_statements.clear();
            }
            if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
                SQLITE_OK)
                return fail();
            m_statements.insert(key, statement);
        }
        // SQLite keeps bindings across a reset, so without the clear a placeholder given no
        // parameter this time would reuse the last call's value instead of being NULL.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (int i = 0; i < params.size(); ++i) {
            const QVariant &v = params[i];
            int rc = SQLITE_OK;
            switch (v.typeId()) {
            case QMetaType::UnknownType:
                rc = sqlite3_bind_null(statement, i + 1);
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(statement, i + 1, v.toLongLong());
                break;
            case QMetaType::QByteArray: {
                // SQLITE_TRANSIENT makes SQLite copy the bytes, because b is gone before the
                // statement is stepped.
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob64(statement, i + 1, b.constData(), sqlite3_uint64(b.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            // Other types, doubles included, are bound as text. An empty or null QString becomes
            // empty text; only an invalid QVariant gives NULL.
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text64(statement, i + 1, t.constData(), sqlite3_uint64(t.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            }
            if (rc != SQLITE_OK)
                return fail();
        }
        const int columns = sqlite3_column_count(statement);
        search::Row row;
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                // The reset sets the failed step's error on the connection again, so fail() still
                // reads the right one.
                sqlite3_reset(statement);
                return fail();
            }
            if (!take)
                continue;
            row.clear();
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    row << QVariant(qint64(sqlite3_column_int64(statement, c)));
                    break;
                case SQLITE_BLOB:
                    // Copied, since SQLite's own buffer lasts only until the next step or reset.
                    row << QVariant(
                        QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, c)),
                                   sqlite3_column_bytes(statement, c)));
                    break;
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                default:
                    row << QVariant(QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(statement, c)),
                        sqlite3_column_bytes(statement, c)));
                }
            }
            if (!take(row))
                break;
        }
        // After an early stop the statement would otherwise stay active and keep its read lock on
        // the file.
        sqlite3_reset(statement);
        return true;
    }

    bool script(const char *sql) override {
        char *message = nullptr;
        // Execution stops at the first statement that fails. The message is freed unused because
        // fail() asks the connection for it.
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            sqlite3_free(message);
            return fail();
        }
        return true;
    }

    QString error() const override { return m_error; }
    bool damaged() const override { return m_damaged; }

private:
    bool fail() {
        // The low byte is the primary code: SQLITE_CORRUPT_VTAB, 267, becomes 11, SQLITE_CORRUPT.
        // Schema, mismatch and range errors count as damage too, while a busy database or a full
        // disk does not.
        const int code = sqlite3_extended_errcode(m_db) & 0xff;
        // Once seen, damage stays: a later statement that fails otherwise (a rollback with no
        // transaction left) must not hide it.
        m_damaged = m_damaged || code == SQLITE_CORRUPT || code == SQLITE_NOTADB ||
                    code == SQLITE_FORMAT || code == SQLITE_SCHEMA || code == SQLITE_MISMATCH ||
                    code == SQLITE_RANGE;
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }

    sqlite3 *m_db;
    QHash<QByteArray, sqlite3_stmt *> m_statements;
    QString m_error;
    bool m_damaged = false;
};

} // namespace

// A different api number gives null with error left untouched. The caller owns the object
// returned.
extern "C" Q_DECL_EXPORT search::Database *cartuvia_index_open(int api, const QString &path,
                                                               QString *error) {
    if (api != search::kDatabaseApi)
        return nullptr;
    sqlite3 *db = nullptr;
    // Opening does not yet check the content: a file that is no database fails only at the first
    // statement that reads it. SQLITE_OPEN_NOFOLLOW refuses a symbolic link.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle; it holds the message, so it is closed only
        // after that is read.
        if (error)
            *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    // A lock held by another connection is waited for up to ten seconds before a statement fails
    // as busy.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_extended_result_codes(db, 1);
    return new SqliteDatabase(db);
}

namespace {

// A page's words as lines of text: a word whose box starts below the previous one's middle, or
// left of it, begins a new line, so that a snippet reads as the page does.
QString pageText(const reading::Page &page) {
    // After a word with top 10 and bottom 20 the middle is 15: a word to its right with top 12
    // stays on the line, one with top 18 begins a new line.
    QString out;
    qreal lastMiddle = -1;
    qreal lastLeft = -1;
    for (const reading::Word &w : page.words) {
        if (!out.isEmpty())
            out += w.box.top() > lastMiddle || w.box.left() < lastLeft ? u'\n' : u' ';
        out += w.text;
        lastMiddle = w.box.center().y();
        lastLeft = w.box.left();
    }
    return out;
}

} // namespace

extern "C" Q_DECL_EXPORT void
cartuvia_index_pagetexts(int api, const reading::PageReader *reader, const QString &path,
                         const reading::Limits &limits, const std::atomic_bool *cancel,
                         QStringList *pages, QList<int> *numbers, QString *error) {
    if (api != search::kDatabaseApi || !reader)
        return;
    const reading::Document doc = reader->readFile(path, limits, cancel);
    // error is written only when there is one, and pages that came with it are still appended, so
    // one pair of lists can gather several files.
    if (!doc.error.isEmpty())
        *error = doc.error;
    for (const reading::Page &page : doc.pages) {
        *pages << pageText(page);
        *numbers << page.number;
    }
}
