#pragma once
#include "archive/TScheda.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

// The same bill entered twice: two cards with the same account, amount, due date and account
// holder. Texts are compared trimmed with the letters a-z folded; the amount is compared as a
// number ("12,5" and "12,50" are one amount) and the due date as a date, whenever they read.
namespace duplicates {

// The four fields that make a bill, folded into one key of bytes; empty for a card that lacks
// an account, a holder or a due date (such a card is not a bill to compare). currentYear places
// a due date written without a year, as the lists do.
QByteArray keyOf(const char *record, int currentYear);

// The first stored card (lowest position) that repeats the card as it would be stored, found
// in one pass over the archive in the folder. position is empty when no card repeats it or
// there is no archive; ok is false when the archive could not be read.
struct Found {
    bool ok = true;
    QString error;
    std::optional<qint64> position;
};
Found findStored(const QString &folder, const TScheda &card, int currentYear);

// The work of findStored on the records of a pass that someone else runs, so that a job which
// reads the archive anyway (the checks before a save) finds the repeated card in the same read.
// start() is told the number of runs of the pass; add() may be called by one thread per run.
class StoredFinder {
public:
    StoredFinder(const TScheda &card, int currentYear);
    // False for a card that is not a bill to compare (no account, holder or due date).
    bool comparable() const { return !m_key.isEmpty(); }
    void start(int parts);
    void add(int part, const char *record, qint64 position);
    // The first stored card that repeats the card, once the pass is over.
    std::optional<qint64> first() const;

private:
    int m_year;
    QByteArray m_key, m_conto, m_holder, m_due;
    bool m_duePicked = false;
    std::vector<qint64> m_firstOfPart;
};

// "schede 3, 7: stesso conto corrente, ...": one group of repeated cards, as the archive's
// checks list it.
QString describeGroup(const QList<qint64> &group);

// Collects the cards of one pass and groups those that repeat each other.
class GroupFinder {
public:
    explicit GroupFinder(int currentYear) : m_year(currentYear) {}
    void add(const char *record, qint64 position);
    // Every group of two or more cards, each in file order, groups ordered by their first card.
    std::vector<QList<qint64>> groups() const;

private:
    int m_year;
    QHash<QByteArray, QList<qint64>> m_byKey;
};

// The question the editor asks before it stores a new card that repeats stored card position.
QString question(qint64 position);

} // namespace duplicates
