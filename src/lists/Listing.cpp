/*
 * Chooses cards from the archive, either by deadline or by search filters, and returns their lines
 * in list order. Both ways supply a test on the raw record to collect(), which runs it over the
 * archive in parallel runs and joins the results. Cards whose dates cannot be judged are reported
 * by position instead of being dropped silently. The LineListing functions keep compact bytes; the
 * Listing ones convert them to texts for a window.
 */
#include "lists/Listing.h"

#include "archive/Archive.h"
#include "archive/Cp1252.h"
#include "archive/DateText.h"
#include "archive/ProgramFolder.h"
#include "archive/Text.h"

#include <algorithm>

namespace lists {

// Filter i is searched in field i of this table, so its order must match the order in which
// callers fill Filters.
const std::array<Field, kFilterCount> kFilterFields = {
    Field::Conto,        Field::Importo, Field::Intestatario, Field::Esecutore, Field::Causale,
    Field::TipoBolletta, Field::DataSca, Field::DataPag,      Field::Timbro,    Field::Note};

// Any other content counts as not unpaid and keeps the card out of both deadline lists.
bool isUnpaid(const char *record) {
    return fieldEqualsAscii(record, Field::Pagato, "No"); // kPaidNo, compared undecoded
}

std::optional<QDate> dueDate(const char *record, int currentYear) {
    // One text per thread is reused for the date, so a list makes no text per unpaid card.
    thread_local QString dueText;
    const auto [dueBytes, dueLength] = trimmedFieldBytes(record, Field::DataSca);
    cp1252::decodeInto(dueBytes, dueLength, dueText);
    return datetext::parse(dueText, currentYear);
}

// Nine digits at most keep the sum within an int (999999999), and "15" builds up as 1, then 15.
// Longer, signed or empty values go through toInt; an empty one fails there and gives no value.
std::optional<int> noticeDays(const char *record) {
    // Plain digits are read from the bytes; anything else is read as a text would be.
    const auto [days, length] = trimmedFieldBytes(record, Field::Preavviso);
    int notice = 0;
    bool ok = length > 0 && length <= 9;
    for (int i = 0; ok && i < length; ++i) {
        ok = days[i] >= '0' && days[i] <= '9';
        notice = notice * 10 + (days[i] - '0');
    }
    if (!ok)
        notice = decodeField(record, Field::Preavviso).toInt(&ok);
    return ok ? std::optional<int>(notice) : std::nullopt;
}

// Payment is tested first, so a paid card with a bad date is not reported as unreadable. The
// overdue list starts the day after the due date and does not look at the notice days, so a bad
// notice matters just for the other list.
Verdict select(Deadline list, const char *record, const QDate &today) {
    if (!isUnpaid(record))
        return Verdict::NotListed;
    const auto due = dueDate(record, today.year());
    if (!due)
        return Verdict::Unreadable;
    if (list == Deadline::Overdue)
        return today > *due ? Verdict::Listed : Verdict::NotListed;
    const auto notice = noticeDays(record);
    if (!notice)
        return Verdict::Unreadable;
    // A card due on 20 March with 5 days' notice is listed from 15 March, and stays listed after
    // the due date until it is paid.
    return due->addDays(-*notice) <= today ? Verdict::Listed : Verdict::NotListed;
}

// Filters of blanks alone do not count, by the same test with which Matcher skips them.
int requiredCount(const Filters &filters) {
    int n = 0;
    for (const QString &f : filters)
        if (!text::trim(f).isEmpty())
            ++n;
    return n;
}

bool matches(const Filters &filters, const char *record) { return Matcher(filters)(record); }

namespace {

// Only a-z is folded, so accented letters must match in their case: "è" does not find "È".
inline unsigned char foldByte(unsigned char b) { return (b >= 'a' && b <= 'z') ? b - 32 : b; }

} // namespace

// Converts the filters once into folded bytes, so that no record needs decoding. Trimming serves
// just to detect blank filters; spaces around a real search text remain part of it.
Matcher::Matcher(const Filters &filters) {
    for (int i = 0; i < kFilterCount; ++i) {
        const QString &f = filters[i];
        if (text::trim(f).isEmpty())
            continue;
        Needle n{kFilterFields[i], QByteArray(f.size(), Qt::Uninitialized), true};
        // Decoding maps every byte to its own character, so a character without a byte of
        // its own (NUL is byte 0) is never in a stored field.
        for (qsizetype j = 0; j < f.size(); ++j) {
            const char16_t ch = f.at(j).unicode();
            const unsigned char b = cp1252::byteFor(ch);
            if (b == 0 && ch != 0)
                n.possible = false;
            n.bytes[j] = char(foldByte(b));
        }
        m_needles.push_back(std::move(n));
    }
}

// All needles must be found, each in its own field, and with no needles each card matches. Nothing
// is modified, so the scanning threads can share one Matcher.
bool Matcher::operator()(const char *record) const {
    for (const Needle &n : m_needles) {
        if (!n.possible)
            return false;
        const auto [stored, h] = storedFieldBytes(record, n.field);
        const auto *hay = reinterpret_cast<const unsigned char *>(stored);
        const auto *needle = reinterpret_cast<const unsigned char *>(n.bytes.constData());
        const int len = int(n.bytes.size());
        bool found = false;
        // A needle longer than the field never enters the loop. "ROSSI" in the 11 bytes of "Mario
        // Rossi" is found at the last start tried, 6, as 6 + 5 = 11.
        for (int i = 0; i + len <= h && !found; ++i) {
            int j = 0;
            while (j < len && foldByte(hay[i + j]) == needle[j])
                ++j;
            found = j == len;
        }
        if (!found)
            return false;
    }
    return true;
}

namespace {

// The test is called from several threads at once, so it may only read what it shares. An archive
// that cannot be opened or counted ends the work here with its error text and no lines.
template <typename Test> LineListing collect(bool readOnly, Test test) {
    LineListing out;
    Archive archive(programfolder::path(),
                    readOnly ? Archive::Mode::ReadOnly : Archive::Mode::ReadWrite);
    const auto count = archive.open() ? archive.count() : std::nullopt;
    if (!count) {
        out.ok = false;
        out.error = archive.errorString();
        return out;
    }
    // Each run of neighbouring cards is listed by its own thread; the runs are sorted by their
    // threads too and merged, so the result is the one a single pass gives.
    struct Part {
        LineSet lines;
        QList<qint64> unreadable;
    };
    // Must be sized by the first callback before a record arrives, since the second one indexes it
    // by run. Each run then writes to its own element, which is why no lock is needed.
    std::vector<Part> parts;
    out.ok = Archive::scanInParts(
        programfolder::path(), readOnly ? Archive::Mode::ReadOnly : Archive::Mode::ReadWrite,
        [&](int n) { parts.resize(size_t(n)); },
        [&](int p, const char *record, qint64 position) {
            switch (test(record)) {
            case Verdict::Listed:
                parts[size_t(p)].lines.add(record, position);
                break;
            case Verdict::Unreadable:
                parts[size_t(p)].unreadable.append(position);
                break;
            case Verdict::NotListed:
                break;
            }
        },
        &out.error);
    // A scan that fails midway still passes on the lines gathered so far, with ok false.
    std::vector<LineSet> lines;
    for (Part &p : parts) {
        lines.push_back(std::move(p.lines));
        out.unreadable += p.unreadable;
    }
    out.lines = LineSet::sortedJoin(std::move(lines));
    return out;
}

Listing toListing(LineListing found) {
    Listing out;
    out.ok = found.ok;
    out.error = found.error;
    out.entries = found.lines.entries();
    out.unreadable = found.unreadable;
    return out;
}

} // namespace

LineListing deadlineLines(Deadline list, const QDate &today, bool readOnly) {
    return collect(readOnly, [&](const char *r) { return select(list, r, today); });
}

// This test never answers Unreadable, so a search leaves the unreadable positions empty.
LineListing searchLines(const Filters &filters, bool readOnly) {
    const Matcher matcher(filters);
    return collect(readOnly, [&](const char *r) {
        return matcher(r) ? Verdict::Listed : Verdict::NotListed;
    });
}

Listing listDeadlines(Deadline list, const QDate &today, bool readOnly) {
    return toListing(deadlineLines(list, today, readOnly));
}

Listing search(const Filters &filters, bool readOnly) {
    return toListing(searchLines(filters, readOnly));
}

// Keeps the message short: 23 positions show the first 20 followed by " e altre 3", while exactly
// 20 get no suffix.
QString unreadableWarning(const QList<qint64> &positions) {
    constexpr int kShown = 20;
    QStringList shown;
    for (int i = 0; i < positions.size() && i < kShown; ++i)
        shown << QString::number(positions[i]);
    QString list = shown.join(QStringLiteral(", "));
    if (positions.size() > kShown)
        list += QStringLiteral(" e altre %1").arg(positions.size() - kShown);
    return QStringLiteral(
               "Attenzione: alcune schede non sono state elencate perch\u00e9 la data di "
               "scadenza o i giorni di preavviso non sono leggibili.\n\r\n\r"
               "Posizioni delle schede: %1.")
        .arg(list);
}

} // namespace lists
