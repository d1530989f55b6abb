/*
 * Finds bills that repeat and works out when the next one should come. The two scans turn card
 * records into Bills with billOf(); find() groups them by folded holder and type, sorts each group
 * by due date, lets periodOf() look for a rhythm and derives the expected date and the estimate.
 * scanArchive() returns every series found, scanExpected() only those isExpected() accepts for the
 * day. The grouping key also feeds the calendar's event UIDs, so a change to the folding reaches
 * beyond this code.
 */
#include "calendar/Series.h"

#include "archive/Amount.h"
#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/TScheda.h"
#include "archive/Text.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace series {

namespace {

// Takes its own copy because it sorts. Three amounts give the middle one, so a single unusual bill
// doesn't move the estimate; two give their mean, 40 and 50 making 45; none gives no value.
std::optional<double> median(std::vector<double> v) {
    if (v.empty())
        return std::nullopt;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

} // namespace

// A blank is only remembered when met and written before the next visible character, which drops
// leading and trailing blanks and turns a run into one space. Everything up to code 32 counts as
// blank, control characters included. Only a-z change: accented letters stay as they are, so "à"
// and "À" remain different.
QString fold(const QString &text) {
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (QChar c : text) {
        if (c.unicode() <= 32) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += QLatin1Char(' ');
        blank = false;
        const char16_t u = c.unicode();
        out += (u >= 'a' && u <= 'z') ? QChar(u - 32) : c;
    }
    return out;
}

QByteArray foldBytes(const char *bytes, int length) {
    QByteArray out;
    out.reserve(length);
    bool blank = false;
    for (int i = 0; i < length; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the test for blanks and
        // vanish from the result; the cast keeps accented letters.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b <= 32) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += ' ';
        blank = false;
        out += char((b >= 'a' && b <= 'z') ? b - 32 : b);
    }
    return out;
}

// fold() leaves no character below the space, so 0x1F can't occur in either half. Holder "A B"
// with type "C" and holder "A" with type "B C" therefore get different keys.
QString groupKey(const QString &holder, const QString &type) {
    return fold(holder) + QChar(0x1F) + fold(type);
}

// A gap keeps a period when it is within a fifth of that period counted from its first date,
// so month lengths and the end of a month are taken as the calendar has them.
int periodOf(const std::vector<QDate> &dates) {
    // The dates must be sorted and distinct. For 15 January, 14 February and 17 March 2026 one
    // month fits: the targets are 15 February and 14 March, missed by 1 and 3 days where 6.2 and
    // 5.6 are allowed. Two months fails at the first gap, 29 days off with 11.8 allowed.
    if (dates.size() < 2)
        return 0;
    int best = 0;
    double bestDeviation = 0;
    for (int months : kPeriods) {
        double deviation = 0;
        bool keeps = true;
        for (size_t i = 1; i < dates.size() && keeps; ++i) {
            const QDate target = dates[i - 1].addMonths(months);
            const double room = double(dates[i - 1].daysTo(target)) / 5.0;
            const double off = std::abs(double(target.daysTo(dates[i])));
            keeps = off <= room;
            // Counted as a share of the period, not in days, so that short and long periods
            // compare fairly. A gap from 1 January to 16 April 2026 is 15 days off both three and
            // four months, but 15/90 is more than 15/120, so four months wins.
            deviation += off / double(dates[i - 1].daysTo(target));
        }
        // The strict comparison keeps the shorter period on an exact tie, because kPeriods is in
        // ascending order.
        if (keeps && (best == 0 || deviation < bestDeviation)) {
            best = months;
            bestDeviation = deviation;
        }
    }
    return best;
}

namespace {

// The spelling most of the group's cards use ("Luce" over one card's "luce"); on a tie the
// latest card's. The group is in due-date order.
QString mostFrequent(const std::vector<Bill> &group, QString Bill::*member) {
    QHash<QString, int> counts;
    QString best;
    int bestCount = 0;
    for (const Bill &b : group) {
        // The test below is >= so that a later spelling reaching the same count takes over; this
        // is what gives the tie to the latest card, and it needs the group sorted.
        const int n = ++counts[b.*member];
        if (n >= bestCount) {
            best = b.*member;
            bestCount = n;
        }
    }
    return best;
}

} // namespace

// Takes the bills by value because their contents are moved into the groups.
std::vector<Series> find(std::vector<Bill> bills) {
    QHash<QString, std::vector<Bill>> groups;
    for (Bill &b : bills) {
        b.holder = text::trim(b.holder);
        b.type = text::trim(b.type);
        // Without a holder or a type a bill can't be told apart from unrelated ones, so it joins
        // no group.
        if (b.holder.isEmpty() || b.type.isEmpty() || !b.due.isValid())
            continue;
        groups[groupKey(b.holder, b.type)].push_back(std::move(b));
    }
    std::vector<Series> out;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        std::vector<Bill> &g = it.value();
        // Date order is needed by mostFrequent(), by the merging of equal dates and by periodOf().
        // Within one date the position decides, so the later card comes last.
        std::stable_sort(g.begin(), g.end(), [](const Bill &a, const Bill &b) {
            return a.due != b.due ? a.due < b.due : a.position < b.position;
        });
        // Both spellings must be chosen before the loop below moves the bills out of g. Duplicate
        // cards still count here.
        const QString holder = mostFrequent(g, &Bill::holder);
        const QString type = mostFrequent(g, &Bill::type);
        // A bill entered twice keeps one date: the later card of the file stands for it.
        std::vector<Bill> distinct;
        for (Bill &b : g) {
            if (!distinct.empty() && distinct.back().due == b.due)
                distinct.back() = std::move(b);
            else
                distinct.push_back(std::move(b));
        }
        // Two dates make a single gap, which is no proof of a rhythm; three make two gaps that
        // have to agree.
        if (distinct.size() < 3)
            continue;
        std::vector<QDate> dates;
        dates.reserve(distinct.size());
        for (const Bill &b : distinct)
            dates.push_back(b.due);
        const int months = periodOf(dates);
        if (months == 0)
            continue;
        Series s;
        const Bill &last = distinct.back();
        s.holder = holder;
        s.type = type;
        s.months = months;
        s.last = last.due;
        // addMonths keeps to the calendar: a monthly series last due on 31 January is expected on
        // the last day of February.
        s.expected = last.due.addMonths(months);
        std::vector<double> amounts;
        // Going back three is valid because shorter groups were skipped above. All three positions
        // are kept, while amounts that don't read are left out of the median.
        for (auto b = distinct.end() - 3; b != distinct.end(); ++b) {
            s.positions.append(b->position);
            if (b->amount)
                amounts.push_back(*b->amount);
        }
        s.estimate = median(amounts);
        out.push_back(std::move(s));
    }
    // QHash has no defined order, so without this sort the list could differ from run to run.
    // Callers also rely on it to show the nearest expected bills first.
    std::sort(out.begin(), out.end(), [](const Series &a, const Series &b) {
        if (a.expected != b.expected)
            return a.expected < b.expected;
        if (const int c = text::compareFolded(a.holder, b.holder))
            return c < 0;
        return text::compareFolded(a.type, b.type) < 0;
    });
    return out;
}

// For a monthly series expected on 15 March 2026 this holds from 14 January, 60 days before, to 14
// April; on 15 April a whole period has passed and the series counts as ended.
bool isExpected(const Series &s, const QDate &today) {
    return s.expected <= today.addDays(kAheadDays) && today < s.expected.addMonths(s.months);
}

std::vector<Series> expected(const std::vector<Series> &all, const QDate &today) {
    std::vector<Series> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [&](const Series &s) { return isExpected(s, today); });
    return out;
}

// Whether the card is paid isn't looked at: paid bills show the rhythm as well as open ones. An
// unreadable amount only leaves amount empty, and trimming is left to find().
std::optional<Bill> billOf(const char *record, qint64 position, int currentYear) {
    const auto due = datetext::parse(decodeField(record, Field::DataSca), currentYear);
    if (!due)
        return std::nullopt;
    return Bill{decodeField(record, Field::Intestatario), decodeField(record, Field::TipoBolletta),
                *due, amount::read(decodeField(record, Field::Importo)), position};
}

QString keyOf(const Series &s) {
    return groupKey(s.holder, s.type);
}

Scan scanExpected(const QString &folder, bool readOnly, const QDate &today,
                  const std::function<void(const char *record, qint64 position)> &fn) {
    Scan out;
    std::vector<Bill> bills;
    out.ok = Archive::scan(
        folder, readOnly ? Archive::Mode::ReadOnly : Archive::Mode::ReadWrite,
        [&](const char *record, qint64 position) {
            // fn gets every card, also those whose due date doesn't read and which make no Bill.
            // It runs during the pass, so it may have seen some cards even when the scan then
            // fails and series stays empty.
            fn(record, position);
            if (auto b = billOf(record, position, today.year()))
                bills.push_back(std::move(*b));
            return true;
        },
        &out.error);
    if (out.ok)
        out.series = expected(find(std::move(bills)), today);
    return out;
}

Scan scanArchive(const QString &folder, int currentYear) {
    Scan out;
    std::vector<std::vector<Bill>> parts;
    // The first callback sizes parts before any card arrives, and the second writes only to the
    // vector of its own part, so the parts share no list while they are read.
    out.ok = Archive::scanInParts(
        folder, Archive::Mode::ReadOnly, [&](int n) { parts.resize(size_t(n)); },
        [&](int p, const char *record, qint64 position) {
            if (auto b = billOf(record, position, currentYear))
                parts[size_t(p)].push_back(std::move(*b));
        },
        &out.error);
    if (!out.ok)
        return out;
    std::vector<Bill> bills;
    for (auto &p : parts)
        std::move(p.begin(), p.end(), std::back_inserter(bills));
    // find() sorts each group by date and position, so the way the archive was split doesn't
    // affect the series.
    out.series = find(std::move(bills));
    return out;
}

// Starts from a full copy, so a field not named here is carried over. A new field that describes a
// single bill must be added to the list below, or the next card would inherit it.
TScheda nextCard(const TScheda &last, const Series &s) {
    TScheda card = last;
    card[Field::Importo] = QStringLiteral("0,00");
    card[Field::DataSca] = datetext::write(s.expected);
    card[Field::Pagato] = kPaidNo;
    for (Field f : {Field::Causale, Field::Note, Field::DataPag, Field::Timbro, Field::Fattura,
                    Field::DataFat, Field::File01, Field::File02, Field::File03, Field::Desc01,
                    Field::Desc02, Field::Desc03})
        card[f].clear();
    return card;
}

QString estimateText(const Series &s) {
    if (!s.estimate)
        return QStringLiteral("?");
    // The mean of two amounts can have a third decimal, so it is rounded to cents before it is
    // written.
    return amount::normalise(amount::writeNumber(amount::roundTo(*s.estimate, 2)));
}

QString positionsText(const Series &s) {
    QStringList p;
    for (qint64 n : s.positions)
        p << QString::number(n);
    return p.join(QStringLiteral(", "));
}

QString periodText(int months) {
    switch (months) {
    case 1:
        return QStringLiteral("1 mese");
    case 12:
        return QStringLiteral("1 anno");
    default:
        return QStringLiteral("%1 mesi").arg(months);
    }
}

QString describe(const Series &s) {
    // One arg() call with all the values fills the markers in a single pass, so a "%2" inside a
    // holder's name isn't taken for a marker.
    return QStringLiteral("%1  %2  attesa il %3  stima \u20ac %4  schede %5")
        .arg(s.holder, s.type, datetext::write(s.expected), estimateText(s), positionsText(s));
}

} // namespace series
