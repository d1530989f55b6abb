#include "summary/Statement.h"

#include "base/Clock.h"
#include "archive/Amount.h"
#include "archive/Cp1252.h"
#include "archive/DateText.h"
#include "archive/Text.h"

#include <QStringList>

namespace statement {

int countFilters(const StatementCriteria &criteria) {
    return int(!text::trim(criteria.esecutore).isEmpty()) +
           int(!text::trim(criteria.tipo).isEmpty());
}

bool filterOccurs(const QString &filter, const QString &field) {
    if (text::trim(filter).isEmpty())
        return false;
    return text::lowerAscii(field).contains(text::lowerAscii(filter));
}

std::optional<double> amountOf(const char *record) {
    // One text per thread, reused: no card makes a text of its own.
    thread_local QString amountText;
    const auto [amountBytes, amountLength] = trimmedFieldBytes(record, Field::Importo);
    cp1252::decodeInto(amountBytes, amountLength, amountText);
    return amount::read(amountText);
}

Statement compute(const QString &folder, const StatementCriteria &criteria, Archive::Mode mode,
                  bool keepCards) {
    Statement st;
    st.filterCount = countFilters(criteria);
    const auto from = datetext::parse(criteria.from);
    const auto to = datetext::parse(criteria.to);
    Archive archive(folder, mode);
    if (!from || !to || !archive.open()) {
        st.complete = false;
        return st;
    }
    // Read once: asking for today's date looks up the time zone on every call.
    const int currentYear = appclock::today().year();
    const bool byPayer = !text::trim(criteria.esecutore).isEmpty();
    const bool byType = !text::trim(criteria.tipo).isEmpty();
    // Each run of neighbouring cards is read by its own thread; the runs are joined in file
    // order and the amounts added in that order, so the total is the one a single pass gives.
    struct Part {
        QList<StatementEntry> entries;
        lists::LineSet lines;
        std::vector<double> values;
        QList<qint64> leftOut;
        QHash<qint64, TScheda> cards;
    };
    const auto count = archive.count();
    std::vector<Part> parts(size_t(Archive::partsFor(count.value_or(0))));
    const bool read = count && archive.forEachInParts(int(parts.size()), [&](int p,
                                                                             const char *record,
                                                                             qint64 position) {
        Part &part = parts[size_t(p)];
        // A blank filter never matches, so its field is not even decoded.
        const int matches =
            int(byPayer && filterOccurs(criteria.esecutore, decodeField(record, Field::Esecutore))) +
            int(byType && filterOccurs(criteria.tipo, decodeField(record, Field::TipoBolletta)));
        if (matches < st.filterCount)
            return;
        // The paid flag is compared undecoded ("S\u00ec" is the bytes S, 0xEC); the text of
        // the date is reused by each thread, so no card makes a text.
        if (!fieldEqualsAscii(record, Field::Pagato, "S\xEC"))
            return;
        thread_local QString paidText;
        const auto [paidBytes, paidLength] = trimmedFieldBytes(record, Field::DataPag);
        cp1252::decodeInto(paidBytes, paidLength, paidText);
        const auto paid = datetext::parse(paidText, currentYear);
        if (!paid) {
            part.leftOut.append(position);
            return;
        }
        if (*paid < *from || *paid > *to)
            return;
        const auto value = amountOf(record);
        if (!value) {
            part.leftOut.append(position);
            return;
        }
        part.entries.append(StatementEntry{position});
        part.lines.add(record, position);
        part.values.push_back(*value);
        if (keepCards)
            part.cards.insert(position, TScheda::decode(record));
    });
    archive.close();
    std::vector<lists::LineSet> lines;
    for (Part &part : parts) {
        st.entries += part.entries;
        lines.push_back(std::move(part.lines));
        for (double v : part.values)
            st.sum += v;
        st.leftOut += part.leftOut;
        st.cards.insert(part.cards);
    }
    st.lines = lists::LineSet::sortedJoin(std::move(lines));
    if (!read) {
        st.complete = false;
        return st;
    }
    st.total = amount::sumText(st.sum);
    st.interval = QStringLiteral("Dal   ") + text::trim(criteria.from) +
                  QStringLiteral("   al   ") + text::trim(criteria.to);
    return st;
}

std::vector<lists::ListEntry> sortedLines(const Statement &st) {
    return st.lines.entries();
}

QString leftOutMessage(const QList<qint64> &positions) {
    if (positions.isEmpty())
        return {};
    constexpr int kNamed = 20;
    QStringList named;
    for (int i = 0; i < positions.size() && i < kNamed; ++i)
        named << QString::number(positions[i]);
    QString list = named.join(QStringLiteral(", "));
    if (positions.size() > kNamed)
        list += QStringLiteral(" e altre %1").arg(positions.size() - kNamed);
    return QStringLiteral("Attenzione: alcune schede pagate non sono state incluse nel riepilogo "
                          "perch\u00e9 l'importo o la data di pagamento non sono leggibili.\n\r\n\r"
                          "Schede escluse (posizione in archivio): ") +
           list +
           QStringLiteral(".\n\r\n\rCorreggere queste schede nell'archivio e ripetere il "
                          "riepilogo.");
}

} // namespace statement
