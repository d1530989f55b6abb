#include "summary/Statement.h"

#include "archive/Amount.h"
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
    const int currentYear = QDate::currentDate().year();
    const bool byPayer = !text::trim(criteria.esecutore).isEmpty();
    const bool byType = !text::trim(criteria.tipo).isEmpty();
    const bool read = archive.forEach([&](const char *record, qint64 position) {
        // A blank filter never matches, so its field is not even decoded.
        const int matches =
            int(byPayer && filterOccurs(criteria.esecutore, decodeField(record, Field::Esecutore))) +
            int(byType && filterOccurs(criteria.tipo, decodeField(record, Field::TipoBolletta)));
        if (matches < st.filterCount)
            return true;
        if (decodeField(record, Field::Pagato) != kPaidYes)
            return true;
        const auto paid = datetext::parse(decodeField(record, Field::DataPag), currentYear);
        if (!paid) {
            st.leftOut.append(position);
            return true;
        }
        if (*paid < *from || *paid > *to)
            return true;
        const auto value = amount::read(decodeField(record, Field::Importo));
        if (!value) {
            st.leftOut.append(position);
            return true;
        }
        st.entries.append({position, lists::cardLine(record)});
        if (keepCards)
            st.cards.insert(position, TScheda::decode(record));
        st.sum += *value;
        return true;
    });
    archive.close();
    if (!read) {
        st.complete = false;
        return st;
    }
    st.total = amount::normalise(amount::writeNumber(st.sum));
    st.interval = QStringLiteral("Dal   ") + text::trim(criteria.from) +
                  QStringLiteral("   al   ") + text::trim(criteria.to);
    return st;
}

std::vector<lists::ListEntry> sortedLines(const Statement &st)
{
    std::vector<lists::ListEntry> entries;
    entries.reserve(size_t(st.entries.size()));
    for (const StatementEntry &e : st.entries)
        entries.push_back({e.line, e.position});
    lists::sortEntries(entries);
    return entries;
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
