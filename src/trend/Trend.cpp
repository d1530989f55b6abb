/*
 * Adds up card amounts by bill type and by month of the due date, and derives totals, slices and
 * comparisons from that grid. compute fills a Table: the runs of one archive pass gather into
 * separate parts, which are then joined, their type spellings folded together and, on request, the
 * amounts judged for being unusual. The other functions work on the finished Table without going
 * back to the archive. Months travel as plain integers and types as positions in Table::types, so
 * a type index holds for its own table and not for a slice of it.
 */
#include "trend/Trend.h"

#include "archive/Amount.h"
#include "archive/Cp1252.h"
#include "archive/Text.h"
#include "calendar/Series.h"
#include "lists/Listing.h"
#include "summary/Statement.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cmath>

namespace trend {

// March 2026 gives 2026 * 12 + 2 = 24314; monthStart turns it back with 24314 / 12 = 2026 and
// 24314 % 12 + 1 = 3. Consecutive months differ by one, even across a new year.
int monthIndex(const QDate &date) {
    return date.year() * 12 + date.month() - 1;
}

QDate monthStart(int index) {
    return QDate(index / 12, index % 12 + 1, 1);
}

QString monthKey(int index) {
    return QStringLiteral("%1-%2")
        .arg(index / 12, 4, 10, QLatin1Char('0'))
        .arg(index % 12 + 1, 2, 10, QLatin1Char('0'));
}

QString monthLabel(int index) {
    return QStringLiteral("%1/%2")
        .arg(index % 12 + 1, 2, 10, QLatin1Char('0'))
        .arg(index / 12, 4, 10, QLatin1Char('0'));
}

QString monthName(int month) {
    static const char *const names[] = {"Gennaio",   "Febbraio", "Marzo",    "Aprile",
                                        "Maggio",    "Giugno",   "Luglio",   "Agosto",
                                        "Settembre", "Ottobre",  "Novembre", "Dicembre"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QString shortMonthName(int month) {
    return monthName(month).left(3);
}

// An n below 1 counts as 1. For a day in March 2026 and n = 12 the range runs from 24303 (April
// 2025) to 24314, twelve months with both ends included.
Criteria lastMonths(const QDate &today, int n) {
    Criteria c;
    c.toMonth = monthIndex(today);
    c.fromMonth = c.toMonth - std::max(n, 1) + 1;
    return c;
}

// Anything outside the grid reads as an empty cell. yearOf and compareMonths rely on this when
// they walk whole calendar years that the range covers only in part.
Cell Table::at(int type, int month) const {
    if (type < 0 || type >= int(cells.size()) || month < firstMonth || month > lastMonth)
        return {};
    return cells[size_t(type)][size_t(month - firstMonth)];
}

namespace {
void addTo(Cell &total, const Cell &c) {
    total.sum += c.sum;
    total.cards += c.cards;
}
} // namespace

Cell Table::monthTotal(int month) const {
    Cell c;
    for (int t = 0; t < int(types.size()); ++t)
        addTo(c, at(t, month));
    return c;
}

Cell Table::typeTotal(int type) const {
    Cell c;
    for (int m = firstMonth; m <= lastMonth; ++m)
        addTo(c, at(type, m));
    return c;
}

// A year cut by the range counts with its months inside the range alone.
Cell Table::yearOf(int type, int year) const {
    Cell c;
    for (int m = year * 12; m < year * 12 + 12; ++m)
        addTo(c, at(type, m));
    return c;
}

Cell Table::yearTotal(int year) const {
    Cell c;
    for (int t = 0; t < int(types.size()); ++t)
        addTo(c, yearOf(t, year));
    return c;
}

Cell Table::total() const {
    Cell c;
    for (int t = 0; t < int(types.size()); ++t)
        addTo(c, typeTotal(t));
    return c;
}

QList<int> Table::years() const {
    QList<int> out;
    // The range test has to stand beside the year test: in a default Table (firstMonth 0,
    // lastMonth -1) the division gives -1 / 12 = 0, and without it year 0 would be listed.
    for (int y = firstMonth / 12; lastMonth >= firstMonth && y <= lastMonth / 12; ++y)
        out << y;
    return out;
}

Table Table::sliced(int from, int to) const {
    Table out;
    out.ok = ok;
    out.error = error;
    // The asked range is clamped to this table's own, so a slice never claims months that were not
    // summed.
    out.firstMonth = std::max(from, firstMonth);
    out.lastMonth = std::min(to, lastMonth);
    // Maps old type positions to new ones, since dropping types without cards shifts those after
    // them. With types 0, 1, 2 and no cards for 1, type 2 becomes 1.
    std::vector<int> newIndex(types.size(), -1);
    for (int t = 0; t < int(types.size()); ++t) {
        std::vector<Cell> kept;
        qint64 cards = 0;
        for (int m = out.firstMonth; m <= out.lastMonth; ++m) {
            kept.push_back(at(t, m));
            cards += kept.back().cards;
        }
        // The test is on cards and not on the sum, so a type whose amounts add up to zero is still
        // kept.
        if (cards == 0)
            continue;
        newIndex[size_t(t)] = int(out.types.size());
        out.types << types[t];
        out.cells.push_back(std::move(kept));
    }
    for (const Marked &m : unusual) {
        const int month = monthIndex(m.finding.due);
        // The check on m.type must come before newIndex is read with it, as -1 marks a finding
        // without a type.
        if (month >= out.firstMonth && month <= out.lastMonth && m.type >= 0)
            out.unusual.push_back(Marked{m.finding, newIndex[size_t(m.type)]});
    }
    return out;
}

namespace {

// A card as the unusual-amount rule keeps it while the archive is read.
struct Kept {
    unusual::Point point;
    bool listed = false; // in the range and through the filters
};

// What one run of the pass gathers; runs are joined in file order afterwards.
struct Part {
    // Types by their trimmed stored bytes, so that a card costs one look-up and no text.
    QHash<QByteArray, int> spellingOf;
    std::vector<QByteArray> spellings;
    std::vector<qint64> spellingCards;
    std::vector<std::vector<Cell>> cells; // [spelling][month - first]
    // Groups of holder and type by their trimmed stored bytes (withUnusual only).
    QHash<QByteArray, int> groupOf;
    std::vector<QByteArray> groupHolder, groupType;
    std::vector<std::vector<Kept>> groups;
};

// Gives keys dense numbers in order of arrival: the first gets 0, the next 1. When added comes
// back true the caller must append one entry to every vector indexed by that number, or the later
// look-ups point past the end.
int lookUp(QHash<QByteArray, int> &index, const char *bytes, int length, bool *added) {
    // Looked up through the record's own bytes; copied only for a new key.
    const auto it = index.constFind(QByteArray::fromRawData(bytes, length));
    if (it != index.cend()) {
        *added = false;
        return it.value();
    }
    const int n = int(index.size());
    index.insert(QByteArray(bytes, length), n);
    *added = true;
    return n;
}

} // namespace

Table compute(const QString &folder, const Criteria &criteria, int currentYear) {
    Table table;
    table.firstMonth = criteria.fromMonth;
    // A range given backwards ends one month before it starts, so monthCount is 0 and not
    // negative: from 24314 to 24310 gives lastMonth 24313. The count is used as a vector size
    // further down.
    table.lastMonth = std::max(criteria.toMonth, criteria.fromMonth - 1);
    const int months = table.monthCount();
    if (!QFileInfo::exists(folder + QLatin1String(Archive::kFileName)))
        return table; // no archive yet: nothing was spent

    lists::Filters filters;
    filters[2] = criteria.intestatario; // kFilterFields: Intestatario
    filters[3] = criteria.esecutore;    // Esecutore
    filters[5] = criteria.tipo;         // TipoBolletta
    const lists::Matcher matcher(filters);
    const bool filtered = lists::requiredCount(filters) > 0;

    std::vector<Part> parts;
    // The first callback sizes parts to the number of runs; the second writes to the part of its
    // own run p, so the runs share no counters and need no lock for them.
    table.ok = Archive::scanInParts(
        folder, Archive::Mode::ReadOnly, [&](int n) { parts.resize(size_t(n)); },
        [&](int p, const char *record, qint64 position) {
            Part &part = parts[size_t(p)];
            // A card without a usable due date or amount is left out of everything, the history
            // for unusual amounts included.
            const auto due = lists::dueDate(record, currentYear);
            if (!due)
                return;
            const auto value = statement::amountOf(record);
            if (!value)
                return;
            const int month = monthIndex(*due) - table.firstMonth;
            // Being listed decides whether a card is summed and reported. It does not keep the
            // card out of the groups below, because an amount is judged against cards that may
            // fall outside the range or the filters.
            const bool listed =
                month >= 0 && month < months &&
                (!criteria.paidOnly || fieldEqualsAscii(record, Field::Pagato, "S\xEC")) &&
                (!filtered || matcher(record));
            bool added = false;
            if (criteria.withUnusual) {
                const auto [holder, holderLength] = trimmedFieldBytes(record, Field::Intestatario);
                const auto [type, typeLength] = trimmedFieldBytes(record, Field::TipoBolletta);
                // A card lacking holder or type joins no group, so it is never judged, though it
                // can still be summed.
                if (holderLength > 0 && typeLength > 0) {
                    // One buffer per thread is reused from card to card to spare an allocation.
                    // lookUp copies the bytes of a new key, so overwriting the buffer leaves the
                    // stored keys as they are.
                    thread_local QByteArray key;
                    key.resize(holderLength + 1 + typeLength);
                    std::copy(holder, holder + holderLength, key.data());
                    // The separator keeps pairs apart that would otherwise join into the same
                    // bytes, such as holder "AB" with type "C" and holder "A" with type "BC".
                    key[holderLength] = '\x1F';
                    std::copy(type, type + typeLength, key.data() + holderLength + 1);
                    const int g = lookUp(part.groupOf, key.constData(), int(key.size()), &added);
                    if (added) {
                        part.groupHolder.emplace_back(holder, holderLength);
                        part.groupType.emplace_back(type, typeLength);
                        part.groups.emplace_back();
                    }
                    part.groups[size_t(g)].push_back(Kept{{*due, *value, position}, listed});
                }
            }
            if (!listed)
                return;
            // A blank type is counted too, under an empty spelling that gets its shown name after
            // the pass.
            const auto [type, typeLength] = trimmedFieldBytes(record, Field::TipoBolletta);
            const int s = lookUp(part.spellingOf, type, typeLength, &added);
            if (added) {
                part.spellings.emplace_back(type, typeLength);
                part.spellingCards.push_back(0);
                part.cells.emplace_back(size_t(months));
            }
            ++part.spellingCards[size_t(s)];
            // The month is a valid offset here, since listed required it to lie from 0 up to
            // months.
            Cell &cell = part.cells[size_t(s)][size_t(month)];
            cell.sum += *value;
            ++cell.cards;
        },
        &table.error);
    // On a failed scan the caller gets the error and no types or cells; the partial sums are
    // dropped.
    if (!table.ok)
        return table;

    // Types: the spellings folded into one, shown as the most frequent.
    struct Type {
        QString shown;
        QHash<QString, qint64> spellings;
        std::vector<Cell> cells;
    };
    QHash<QString, Type> byKey;
    for (const Part &part : parts) {
        for (size_t s = 0; s < part.spellings.size(); ++s) {
            const QString spelling = cp1252::decode(part.spellings[s]);
            // Spellings that fold alike meet in one entry: "Luce" on 30 cards and "LUCE" on 12
            // become one type with 42 cards, shown as "Luce".
            Type &t = byKey[series::fold(spelling)];
            t.spellings[spelling] += part.spellingCards[s];
            if (t.cells.empty())
                t.cells.resize(size_t(months));
            // Runs are joined in file order, as the statement adds its amounts.
            for (int m = 0; m < months; ++m)
                addTo(t.cells[size_t(m)], part.cells[s][size_t(m)]);
        }
    }
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
        Type &t = it.value();
        // Starting below zero makes the first spelling win over the still empty t.shown. The tie
        // rules matter because a QHash has no fixed order: without them the shown name could
        // change between runs on the same data.
        qint64 best = -1;
        for (auto s = t.spellings.cbegin(); s != t.spellings.cend(); ++s) {
            // Of two spellings as frequent, the one first in list order, then by code.
            if (s.value() > best ||
                (s.value() == best &&
                 (text::compareFolded(s.key(), t.shown) < 0 ||
                  (text::compareFolded(s.key(), t.shown) == 0 && s.key() < t.shown)))) {
                best = s.value();
                t.shown = s.key();
            }
        }
        if (t.shown.isEmpty())
            t.shown = QStringLiteral("(senza tipo)");
    }
    QStringList keys = byKey.keys();
    // Equal shown names fall back to the folded key, which is unique, so the order of types is
    // fully determined.
    std::sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) {
        const int c = text::compareFolded(byKey[a].shown, byKey[b].shown);
        return c != 0 ? c < 0 : a < b;
    });
    // Remembers where each folded key ended up, so that findings can be tied to their type after
    // the sort.
    QHash<QString, int> typeIndex;
    for (const QString &k : keys) {
        typeIndex.insert(k, int(table.types.size()));
        table.types << byKey[k].shown;
        table.cells.push_back(std::move(byKey[k].cells));
    }

    if (!criteria.withUnusual)
        return table;
    // Groups: holder and type folded; each judged whole, its listed cards reported.
    struct Group {
        QString typeKey;
        std::vector<Kept> cards;
    };
    QHash<QString, Group> groups;
    for (Part &part : parts) {
        for (size_t g = 0; g < part.groups.size(); ++g) {
            const QString holder = series::fold(cp1252::decode(part.groupHolder[g]));
            const QString type = series::fold(cp1252::decode(part.groupType[g]));
            // Groups from different runs and spellings are joined under the folded holder and
            // type. The type is folded as it was for the sums, which lets typeKey be found in
            // typeIndex.
            Group &group = groups[holder + QChar(0x1F) + type];
            group.typeKey = type;
            std::move(part.groups[g].begin(), part.groups[g].end(),
                      std::back_inserter(group.cards));
        }
    }
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        std::vector<Kept> &cards = it.value().cards;
        // The first kEarlierNeeded cards are not judged, so a group with no more than that many
        // has nothing to report.
        if (cards.size() <= size_t(unusual::kEarlierNeeded))
            continue;
        if (std::none_of(cards.begin(), cards.end(), [](const Kept &k) { return k.listed; }))
            continue;
        // The order must be set before points is built: judge takes a position in the group's
        // history, and points[i] and cards[i] have to stay the same card. Cards due the same day
        // follow their place in the archive.
        std::stable_sort(cards.begin(), cards.end(), [](const Kept &a, const Kept &b) {
            return a.point.due != b.point.due ? a.point.due < b.point.due
                                              : a.point.position < b.point.position;
        });
        std::vector<unusual::Point> points;
        points.reserve(cards.size());
        for (const Kept &k : cards)
            points.push_back(k.point);
        // Worked out once from the group's whole history, unlisted cards included.
        const int period = unusual::periodOf(points);
        for (size_t i = size_t(unusual::kEarlierNeeded); i < points.size(); ++i) {
            // An unlisted card gets no finding of its own but stays in points for judging the
            // others.
            if (!cards[i].listed)
                continue;
            if (auto f = unusual::judge(points, i, period))
                table.unusual.push_back(Marked{*f, typeIndex.value(it.value().typeKey, -1)});
        }
    }
    // The groups come out of the hash in no fixed order, so the findings are sorted once all are
    // collected.
    std::sort(table.unusual.begin(), table.unusual.end(), [](const Marked &a, const Marked &b) {
        return a.finding.due != b.finding.due ? a.finding.due < b.finding.due
                                              : a.finding.position < b.finding.position;
    });
    return table;
}

std::optional<double> changePercent(double before, double now) {
    // Written as a negation so that a NaN base is turned away along with zero and negative ones.
    // From 200 to 250 the result is 50 / 200 * 100 = 25.
    if (!(before > 0))
        return std::nullopt;
    return (now - before) / before * 100.0;
}

QString percentText(double percent) {
    // Rounding comes before the sign is chosen, so 0.04 becomes 0 and gets no plus.
    const double rounded = amount::roundTo(percent, 1);
    QString t = amount::writeNumber(rounded);
    if (rounded > 0)
        t.prepend(QLatin1Char('+'));
    return t + QLatin1Char('%');
}

std::vector<Row> rows(const Table &table, By by) {
    std::vector<Row> out;
    if (by == By::Month) {
        for (int m = table.firstMonth; m <= table.lastMonth; ++m)
            for (int t = 0; t < int(table.types.size()); ++t)
                if (const Cell c = table.at(t, m); c.cards > 0)
                    out.push_back(Row{monthKey(m), t, c});
    } else {
        for (int y : table.years())
            for (int t = 0; t < int(table.types.size()); ++t)
                if (const Cell c = table.yearOf(t, y); c.cards > 0)
                    out.push_back(Row{QString::number(y), t, c});
    }
    return out;
}

YearTable compareYears(const Table &table) {
    YearTable out;
    out.years = table.years();
    out.rows = table.types;
    out.rows << QStringLiteral("Totale");
    const int types = int(table.types.size());
    // One pass more than there are types: the last, r == types, fills the "Totale" row that was
    // appended to out.rows.
    for (int r = 0; r <= types; ++r) {
        std::vector<Cell> cells;
        std::vector<std::optional<double>> changes;
        for (int i = 0; i < out.years.size(); ++i) {
            cells.push_back(r == types ? table.yearTotal(out.years[i])
                                       : table.yearOf(r, out.years[i]));
            // The current year's cell is already pushed, so the base is the one at i - 1. A year
            // only partly in the range is compared as it stands.
            changes.push_back(i == 0 ? std::nullopt
                                     : changePercent(cells[size_t(i) - 1].sum, cells.back().sum));
        }
        out.cells.push_back(std::move(cells));
        out.changes.push_back(std::move(changes));
    }
    return out;
}

MonthsAgainst compareMonths(const Table &table, int thisYear) {
    MonthsAgainst out;
    out.thisYear = thisYear;
    out.lastYear = thisYear - 1;
    for (int m = 0; m < 12; ++m) {
        for (int t = 0; t < int(table.types.size()); ++t) {
            // Months outside the table add nothing, so a range that starts in April leaves January
            // to March of that year at zero, and their change has no value.
            addTo(out.before[size_t(m)], table.at(t, out.lastYear * 12 + m));
            addTo(out.now[size_t(m)], table.at(t, thisYear * 12 + m));
        }
        // Slot 12 gathers the twelve months as they are finished, which is why this follows the
        // loop over types.
        addTo(out.before[12], out.before[size_t(m)]);
        addTo(out.now[12], out.now[size_t(m)]);
    }
    for (size_t m = 0; m < 13; ++m)
        out.change[m] = changePercent(out.before[m].sum, out.now[m].sum);
    return out;
}

int lastYearOf(const Table &table, int fallback) {
    const QList<int> years = table.years();
    // An empty range has no years, and the fallback is returned unchanged.
    return years.isEmpty() ? fallback : years.last();
}

} // namespace trend
