#include "lists/Listing.h"

#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/ProgramFolder.h"
#include "archive/Text.h"

namespace lists {

const std::array<Field, kFilterCount> kFilterFields = {
    Field::Conto,        Field::Importo, Field::Intestatario, Field::Esecutore, Field::Causale,
    Field::TipoBolletta, Field::DataSca, Field::DataPag,      Field::Timbro,    Field::Note};

Verdict select(Deadline list, const char *record, const QDate &today) {
    if (decodeField(record, Field::Pagato) != kPaidNo)
        return Verdict::NotListed;
    const auto due = datetext::parse(decodeField(record, Field::DataSca), today.year());
    if (!due)
        return Verdict::Unreadable;
    if (list == Deadline::Overdue)
        return today > *due ? Verdict::Listed : Verdict::NotListed;
    bool ok = false;
    const int notice = decodeField(record, Field::Preavviso).toInt(&ok);
    if (!ok)
        return Verdict::Unreadable;
    return due->addDays(-notice) <= today ? Verdict::Listed : Verdict::NotListed;
}

int requiredCount(const Filters &filters) {
    int n = 0;
    for (const QString &f : filters)
        if (!text::trim(f).isEmpty())
            ++n;
    return n;
}

bool matches(const Filters &filters, const char *record) {
    for (int i = 0; i < kFilterCount; ++i) {
        const QString &f = filters[i];
        if (text::trim(f).isEmpty())
            continue;
        if (!text::containsFolded(decodeFieldRaw(record, kFilterFields[i]), f))
            return false;
    }
    return true;
}

namespace {

template <typename Test> Listing collect(bool readOnly, Test test) {
    Listing out;
    Archive archive(programfolder::path(),
                    readOnly ? Archive::Mode::ReadOnly : Archive::Mode::ReadWrite);
    if (!archive.open()) {
        out.ok = false;
        out.error = archive.errorString();
        return out;
    }
    out.ok = archive.forEach([&](const char *record, qint64 position) {
        switch (test(record)) {
        case Verdict::Listed:
            out.entries.push_back({cardLine(record), position});
            break;
        case Verdict::Unreadable:
            out.unreadable.append(position);
            break;
        case Verdict::NotListed:
            break;
        }
        return true;
    });
    if (!out.ok)
        out.error = archive.errorString();
    archive.close();
    sortEntries(out.entries);
    return out;
}

} // namespace

Listing listDeadlines(Deadline list, const QDate &today, bool readOnly) {
    return collect(readOnly, [&](const char *r) { return select(list, r, today); });
}

Listing search(const Filters &filters, bool readOnly) {
    return collect(readOnly, [&](const char *r) {
        return matches(filters, r) ? Verdict::Listed : Verdict::NotListed;
    });
}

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
