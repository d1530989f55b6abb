#pragma once
#include "archive/TScheda.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

// An amount far from what the same bill usually costs: most often a slip of the comma
// ("1234" for "12,34"), which would otherwise go silently into every total.
//
// Cards are grouped by holder and bill type as the series of repeating bills group them. A
// card with fewer than three earlier cards (by due date) in its group is never unusual. When
// the group has a card due about a year earlier (within half the group's period of the same
// day a year before, or within 31 days when the group keeps no period), that card is the
// reference and the amount is unusual below half or above twice the reference's. Otherwise
// the reference is the card whose amount is the median of the three due just before, and only
// a gap of five times counts. So seasons (a winter gas bill three times the summer ones) pass,
// in the first year because they differ less than fivefold, later because last winter's was
// alike.
namespace unusual {

// What the rule needs of one card of a group.
struct Point {
    QDate due;
    double amount = 0;
    qint64 position = 0; // 0 for a card not stored yet
};

struct Finding {
    qint64 position = 0;
    QDate due;
    double amount = 0;
    // The card the amount is compared with (the year-ago card, or the one of the median).
    qint64 referencePosition = 0;
    QDate referenceDue;
    double reference = 0;
    bool yearAgo = false;
};

inline constexpr int kEarlierNeeded = 3;
inline constexpr int kSlackWithoutPeriod = 31; // days
inline constexpr double kYearAgoFactor = 2;
inline constexpr double kMedianFactor = 5;

// Orders a group as the rule reads it: by due date, then position (a card not stored yet
// after the stored ones of its day).
void sortGroup(std::vector<Point> &group);
// The period of a sorted group (series::periodOf over its distinct due dates), 0 for none.
int periodOf(const std::vector<Point> &group);
// Judges group[i] of a sorted group whose period is months (0 for none).
std::optional<Finding> judge(const std::vector<Point> &group, size_t i, int months);
// Every unusual card of a group, in the group's order.
std::vector<Finding> judgeAll(std::vector<Point> group);

// The amount as the program writes a total: "1234,00", "12,34".
QString amountText(double value);

// The editor's question before it stores a card with an unusual amount.
QString question(const Finding &f);

// The checks the editor makes before it stores a card, in one pass over the archive: the first
// stored card that repeats it (only when lookForDuplicate, for a new card), and whether its
// amount is unusual in its group (the stored card it replaces, when it rewrites one, left out).
struct SaveCheck {
    bool ok = true;
    QString error;
    std::optional<qint64> duplicate;
    std::optional<Finding> unusual;
};
SaveCheck beforeSave(const QString &folder, const TScheda &card, std::optional<qint64> rewrites,
                     bool lookForDuplicate, int currentYear);

} // namespace unusual
