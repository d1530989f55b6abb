#pragma once
#include "search/Words.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// The full-text index of a program folder: every card's fields, its receipt photo and the
// documents it names, each page's text kept with its words. It lives in the user's cache
// folder, one per program folder, never inside the folder: the folder stays the one truth, and
// the index can be deleted at any time and is built again. A damaged, truncated or foreign
// index file is never trusted: it is deleted and built again.
//
// Only what changed since the last update is read again: the archive by its size and time and
// then each card by a hash of its record, every document and photo by its size and time. Each
// source is stored whole in its own transaction, so an interrupted first build goes on from
// where it stopped. One TextIndex per thread; several may share one index file.
namespace search {

class Database;

struct Match {
    QString file;  // "Documenti_Allegati/name" or "12.jpg"; empty for the card's own fields
    int page = 0;  // 1-based page of a document; 0 for the fields and single pictures
    QString field; // the card's field that matched, for the card's own fields
    Snippet snippet;
};

struct SearchResult {
    bool ok = true;
    QString error;
    bool complete = true;             // false: some sources are not indexed yet
    QMap<qint64, QList<Match>> cards; // by position
};

struct UpdateResult {
    bool ok = true;
    QString error;
    bool complete = true; // every source read (false when interrupted or OCR left for later)
    bool rebuilt = false; // the index file was unusable and was started afresh
    qint64 read = 0;      // sources read again
};

// Progress of an update: sources read of those to read.
using Progress = std::function<void(qint64 done, qint64 total)>;

class TextIndex {
public:
    // The index of the program folder (ends with "/"); the program's folder when empty.
    explicit TextIndex(const QString &programFolder = QString());
    ~TextIndex();
    TextIndex(const TextIndex &) = delete;
    TextIndex &operator=(const TextIndex &) = delete;

    // Where the index of a program folder lives: in the cache folder of the desktop program
    // (the tool shares it), named by the folder's path.
    static QString pathFor(const QString &programFolder);
    QString path() const { return m_path; }

    enum class Scope {
        TextOnly,  // every source but the pictures only OCR reads
        Everything // the pictures too, read by OCR (slow: once per picture)
    };
    // Brings the index up to date; cancel stops it between two sources, keeping what is done.
    UpdateResult update(Scope scope = Scope::Everything, const Progress &progress = {},
                        const std::atomic_bool *cancel = nullptr);
    // Deletes the index and builds it again.
    UpdateResult rebuild(Scope scope = Scope::Everything, const Progress &progress = {},
                         const std::atomic_bool *cancel = nullptr);

    // The cards with a page holding every typed word, at most perCard matches each, only
    // among the positions of `only` when given. Searches what is indexed now.
    SearchResult search(const QString &typed, int perCard = 3, const QSet<qint64> *only = nullptr);

    // Drops the open index file, as when another program replaced it.
    void close();

private:
    bool open(QString *error);
    void wipe();
    UpdateResult updateOnce(Scope scope, const Progress &progress, const std::atomic_bool *cancel);
    SearchResult searchOnce(const QString &typed, int perCard, const QSet<qint64> *only);
    bool replaceSource(const QString &name, const QString &stamp, const QStringList &pages,
                       const QList<int> &numbers = {});
    bool removeSource(qint64 id);
    bool dropPages(qint64 id);
    bool metaValue(const char *key, QString *value);
    bool setMeta(const char *key, const QString &value);
    bool blobValue(const char *key, QByteArray *value);
    bool setBlob(const char *key, const QByteArray &value);

    QString m_folder;
    QString m_path;
    std::unique_ptr<Database> m_db;
    bool m_startedAfresh = false; // the file found was unusable and was deleted
};

} // namespace search
