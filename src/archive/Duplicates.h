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
