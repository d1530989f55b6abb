/*
 * Judges whether a bill's amount is far from its group's usual one, either for a whole group or
 * for one card about to be saved. Both ways share one path: the points are sorted, the period is
 * worked out from their due dates, and a card is weighed against a reference found among those
 * before it. Sorting must come first, as the period and the binary searches rely on that order.
 * The check before saving gathers its group from the archive and looks for duplicates in the same
 * scan.
 */
#include "trend/Unusual.h"

#include "archive/Amount.h"
#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/Duplicates.h"
#include "calendar/Series.h"
#include "lists/Listing.h"
#include "summary/Statement.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace unusual {

void sortGroup(std::vector<Point> &group) {
    std::stable_sort(group.begin(), group.end(), [](const Point &a, const Point &b) {
        if (a.due != b.due)
            return a.due < b.due;
        // A card not stored yet (position 0) comes after the stored cards of its day.
        const qint64 pa = a.position ? a.position : std::numeric_limits<qint64>::max();
        const qint64 pb = b.position ? b.position : std::numeric_limits<qint64>::max();
        return pa < pb;
    });
}

// Compares each date only with the last one kept, so the group must be sorted. Cards of the same
// day count once and add no gap of zero days to the period.
int periodOf(const std::vector<Point> &group) {
    std::vector<QDate> dates;
    dates.reserve(group.size());
    for (const Point &p : group)
        if (dates.empty() || dates.back() != p.due)
            dates.push_back(p.due);
    return series::periodOf(dates);
}

std::optional<Finding> judge(const std::vector<Point> &group, size_t i, int months) {
    const Point &card = group[i];
    auto byDue = [](const Point &p, const QDate &d) { return p.due < d; };
    // Only cards due strictly before count as earlier: a card entered twice is no history.
    const auto begin = group.begin();
    // The search ends at i, so later cards never count, and it stops at the first card of the same
    // day. The result is both the number of earlier cards and the index just past them.
    const size_t earlier =
        size_t(std::lower_bound(begin, begin + qsizetype(i), card.due, byDue) - begin);
    if (earlier < size_t(kEarlierNeeded))
        return std::nullopt;

    const QDate yearAgo = card.due.addYears(-1);
    // Half the period in days, rounded down: for a card due 10 March 2025 with a period of 2
    // months, 10 March to 10 May 2024 is 61 days, so the slack is 30.
    const qint64 slack =
        months > 0 ? yearAgo.daysTo(yearAgo.addMonths(months)) / 2 : kSlackWithoutPeriod;
    const Point *reference = nullptr;
    qint64 bestDistance = 0;
    for (auto it = std::lower_bound(begin, begin + qsizetype(earlier), yearAgo.addDays(-slack),
                                    byDue);
         it != begin + qsizetype(earlier) && it->due <= yearAgo.addDays(slack); ++it) {
        // The walk goes forward in time, so on equal distances the later card replaces the
        // earlier: of cards 3 days before and 3 days after the day, the one after wins.
        const qint64 distance = std::abs(yearAgo.daysTo(it->due));
        // The closest to the day; of two as close, the later card.
        if (!reference || distance <= bestDistance) {
            reference = &*it;
            bestDistance = distance;
        }
    }
    double factor = kYearAgoFactor;
    if (!reference) {
        // At least three earlier cards are sure here, so the indexes hold. Pointers are sorted
        // instead of the points, leaving the group in order: amounts 30, 90, 40 become 30, 40, 90
        // and the reference is 40.
        std::vector<const Point *> last{&group[earlier - 3], &group[earlier - 2],
                                        &group[earlier - 1]};
        std::stable_sort(last.begin(), last.end(),
                         [](const Point *a, const Point *b) { return a->amount < b->amount; });
        reference = last[1];
        factor = kMedianFactor;
    }
    // Nothing is "twice" an amount of nothing or a credit: such a reference judges nothing.
    if (!(reference->amount > 0))
        return std::nullopt;
    // The limits themselves pass: with a reference of 60 and a factor of 2, amounts from 30 to 120
    // are usual. A negative amount falls below the range and is reported.
    if (card.amount >= reference->amount / factor && card.amount <= reference->amount * factor)
        return std::nullopt;
    Finding f;
    f.position = card.position;
    f.due = card.due;
    f.amount = card.amount;
    f.referencePosition = reference->position;
    f.referenceDue = reference->due;
    f.reference = reference->amount;
    // The factor tells which reference was used, so the two factor constants must stay different.
    f.yearAgo = factor == kYearAgoFactor;
    return f;
}

std::vector<Finding> judgeAll(std::vector<Point> group) {
    std::vector<Finding> out;
    // The first three cards can't have three before them, so the loop starts at the fourth. The
    // judging still counts again, since some of those before may share the card's day.
    if (group.size() <= size_t(kEarlierNeeded))
        return out;
    sortGroup(group);
    const int months = periodOf(group);
    for (size_t i = size_t(kEarlierNeeded); i < group.size(); ++i)
        if (auto f = judge(group, i, months))
            out.push_back(*f);
    return out;
}

QString amountText(double value) {
    return amount::sumText(value);
}

QString question(const Finding &f) {
    return QStringLiteral("Attenzione: l'importo di \u20ac %1 \u00e8 molto diverso da quello "
                          "abituale di questa bolletta (\u20ac %2, scheda %3 del %4).\r\n\r\n"
                          "Salvare comunque la scheda corrente?")
        .arg(amountText(f.amount), amountText(f.reference), QString::number(f.referencePosition),
             datetext::write(f.referenceDue));
}

namespace {

// True when the stored bytes, folded as the series fold them, are exactly folded; nothing is
// allocated, so the cards of other bills are passed over at the cost of a compare.
bool foldedEquals(const char *record, Field field, const QByteArray &folded) {
    const auto [bytes, length] = trimmedFieldBytes(record, field);
    qsizetype at = 0;
    bool blank = false;
    for (int i = 0; i < length; ++i) {
        // Read as unsigned, or accented bytes above 127 could turn negative and pass for blanks.
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b <= 32) {
            blank = true;
            continue;
        }
        // A run of blanks counts as one space, and only once another character follows: "Gas
        // casa" matches "GAS CASA".
        if (blank) {
            if (at >= folded.size() || folded[at] != ' ')
                return false;
            ++at;
            blank = false;
        }
        if (b >= 'a' && b <= 'z')
            b -= 32;
        if (at >= folded.size() || static_cast<unsigned char>(folded[at]) != b)
            return false;
        ++at;
    }
    // A field that ends early, such as "GAS" against "GAS CASA", is no match.
    return at == folded.size();
}

QByteArray foldedField(const char *record, Field field) {
    const auto [bytes, length] = trimmedFieldBytes(record, field);
    return series::foldBytes(bytes, length);
}

} // namespace

SaveCheck beforeSave(const QString &folder, const TScheda &card, std::optional<qint64> rewrites,
                     bool lookForDuplicate, int currentYear) {
    SaveCheck out;
    QByteArray candidate(kRecordSize, '\0');
    // The card is encoded as a record first, so its fields, date and amount are read by the same
    // functions as the stored ones.
    card.encode(candidate.data());
    const QByteArray holder = foldedField(candidate.constData(), Field::Intestatario);
    const QByteArray type = foldedField(candidate.constData(), Field::TipoBolletta);
    const auto due = lists::dueDate(candidate.constData(), currentYear);
    const auto value = statement::amountOf(candidate.constData());
    const bool judged = !holder.isEmpty() && !type.isEmpty() && due && value;

    duplicates::StoredFinder finder(card, currentYear);
    const bool duplicates = lookForDuplicate && finder.comparable();
    if ((!judged && !duplicates) || !QFileInfo::exists(folder + QLatin1String(Archive::kFileName)))
        return out;

    std::vector<std::vector<Point>> parts;
    out.ok = Archive::scanInParts(
        folder, Archive::Mode::ReadOnly,
        [&](int n) {
            // Each part fills its own vector, sized here before any record is added.
            parts.resize(size_t(n));
            finder.start(n);
        },
        [&](int part, const char *record, qint64 position) {
            // Comes before the filter below, which returns early for the cards of other bills.
            if (duplicates)
                finder.add(part, record, position);
            if (!judged || (rewrites && position == *rewrites) ||
                !foldedEquals(record, Field::Intestatario, holder) ||
                !foldedEquals(record, Field::TipoBolletta, type))
                return;
            const auto d = lists::dueDate(record, currentYear);
            const auto v = statement::amountOf(record);
            if (d && v)
                parts[size_t(part)].push_back(Point{*d, *v, position});
        },
        &out.error);
    if (!out.ok)
        return out;
    if (duplicates)
        out.duplicate = finder.first();
    if (!judged)
        return out;
    // The parts may be joined in any order, since the sort settles it.
    std::vector<Point> group;
    for (auto &p : parts)
        group.insert(group.end(), p.begin(), p.end());
    // The card keeps its place when it rewrites one; a new card is not stored yet (position 0).
    group.push_back(Point{*due, *value, rewrites.value_or(0)});
    sortGroup(group);
    // Sorting moves the card: with an old due date it lands among the stored ones, and those due
    // later shape the period but not its reference.
    const auto at = std::find_if(group.begin(), group.end(), [&](const Point &p) {
        return p.position == rewrites.value_or(0) && p.due == *due && p.amount == *value;
    });
    out.unusual = judge(group, size_t(at - group.begin()), periodOf(group));
    return out;
}

} // namespace unusual
