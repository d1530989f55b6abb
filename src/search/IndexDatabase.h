#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>

namespace reading {
class PageReader;
struct Limits;
} // namespace reading

// The seam between the programs and the loadable module that keeps the full-text index in an
// SQLite file with its FTS5 tables (cartuvia_index.so). The programs load it on first use only:
// starting the desktop program, and every command that searches no text, costs nothing of
// SQLite. The module knows nothing of cards or documents; the index's layout and its queries
// are the program's (search/TextIndex.cpp).
namespace search {

using Row = QList<QVariant>;

class Database {
public:
    virtual ~Database() = default;
    // Runs one statement, kept prepared for the next call with the same text, with params
    // bound to ?1, ?2 ... (QByteArray as a blob, integers, strings, null). Each result row goes
    // to take, which returns false to stop. False on error, with error() set.
    virtual bool run(const char *sql, const QVariantList &params = {},
                     const std::function<bool(const Row &)> &take = {}) = 0;
    // Several statements without parameters.
    virtual bool script(const char *sql) = 0;
    virtual QString error() const = 0;
    // An error said the file is damaged or no index at all: the caller starts afresh.
    virtual bool damaged() const = 0;
};

// Raised whenever Database changes: a module built for another version serves nothing.
constexpr int kDatabaseApi = 1;
inline constexpr char kIndexModuleName[] = "cartuvia_index.so";
inline constexpr char kIndexEntry[] = "cartuvia_index_open";
// Opens (creating) the database file at path; null with the reason in *error, or null without
// an error for another interface version. The caller owns the database.
using IndexEntry = Database *(*)(int api, const QString &path, QString *error);

// The text of each page of a PDF or picture, read by the reading module's reader: the pages
// that reader hands over carry pictures, so they are made into text here, and the tool that
// links Qt Core only never holds one. Each page's text goes to pages, its number to numbers.
inline constexpr char kPageTextEntry[] = "cartuvia_index_pagetexts";
using PageTextEntry = void (*)(int api, const reading::PageReader *reader, const QString &path,
                               const reading::Limits &limits, const std::atomic_bool *cancel,
                               QStringList *pages, QList<int> *numbers, QString *error);

// The module's database, loaded on first use; null with the reason in *error.
Database *openDatabase(const QString &path, QString *error);

} // namespace search
