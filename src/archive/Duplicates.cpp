#include "archive/Duplicates.h"

#include "archive/Amount.h"
#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/Text.h"

#include <QFileInfo>
#include <algorithm>

namespace duplicates {

namespace {

inline unsigned char foldByte(unsigned char b) {
    return (b >= 'a' && b <= 'z') ? b - 32 : b;
}

// Trimmed stored bytes equal with a-z folded; nothing decoded.
bool sameFolded(const char *record, Field f, const QByteArray &folded) {
    const auto [bytes, length] = trimmedFieldBytes(record, f);
    if (length != folded.size())
        return false;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    for (int i = 0; i < length; ++i)
        if (foldByte(b[i]) != static_cast<unsigned char>(folded[i]))
            return false;
    return true;
}

QByteArray foldedBytes(const char *record, Field f) {
    const auto [bytes, length] = trimmedFieldBytes(record, f);
    QByteArray out(bytes, length);
    for (char &c : out)
        c = char(foldByte(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

QString keyOf(const char *record, int currentYear) {
    const QString conto = text::upperAscii(decodeField(record, Field::Conto));
    const QString holder = text::upperAscii(decodeField(record, Field::Intestatario));
    const QString dueText = decodeField(record, Field::DataSca);
    if (conto.isEmpty() || holder.isEmpty() || dueText.isEmpty())
        return {};
    const QString amountText = decodeField(record, Field::Importo);
    const auto value = amount::read(amountText);
    // A readable amount is keyed by its value (so -0 and 0 agree), otherwise by its text; the
    // marks keep a text from ever standing for a number.
    const QString amountKey = value ? QStringLiteral("=") + QString::number(*value + 0.0, 'g', 17)
                                    : QStringLiteral("~") + text::upperAscii(amountText);
    const auto due = datetext::parse(dueText, currentYear);
    const QString dueKey = due ? QStringLiteral("=") + due->toString(Qt::ISODate)
                               : QStringLiteral("~") + text::upperAscii(dueText);
    const QChar sep(0x1F);
    return conto + sep + amountKey + sep + dueKey + sep + holder;
}

Found findStored(const QString &folder, const TScheda &card, int currentYear) {
    Found out;
    // Compare the card as it would be written: trimmed, in the code page, cut to its room.
    QByteArray candidate(kRecordSize, '\0');
    card.encode(candidate.data());
    const QString key = keyOf(candidate.constData(), currentYear);
    if (key.isEmpty())
        return out;
    if (!QFileInfo::exists(folder + QLatin1String(Archive::kFileName)))
        return out;
    Archive archive(folder, Archive::Mode::ReadOnly);
    const auto count = archive.open() ? archive.count() : std::nullopt;
    if (!count) {
        out.ok = false;
        out.error = archive.errorString();
        return out;
    }
    // The account is compared on the stored bytes first, so almost every card is passed over
    // without decoding anything; the few with the same account are keyed in full.
    const QByteArray conto = foldedBytes(candidate.constData(), Field::Conto);
    const int parts = Archive::partsFor(*count);
    std::vector<qint64> firstOfPart(size_t(parts), 0);
    out.ok = archive.forEachInParts(parts, [&](int part, const char *record, qint64 position) {
        qint64 &first = firstOfPart[size_t(part)];
        if (first != 0 || !sameFolded(record, Field::Conto, conto))
            return;
        if (keyOf(record, currentYear) == key)
            first = position;
    });
    if (!out.ok) {
        out.error = archive.errorString();
        return out;
    }
    for (qint64 p : firstOfPart) {
        if (p != 0) {
            out.position = p;
            break;
        }
    }
    return out;
}

void GroupFinder::add(const char *record, qint64 position) {
    const QString key = keyOf(record, m_year);
    if (!key.isEmpty())
        m_byKey[key].append(position);
}

std::vector<QList<qint64>> GroupFinder::groups() const {
    std::vector<QList<qint64>> out;
    for (auto it = m_byKey.cbegin(); it != m_byKey.cend(); ++it)
        if (it.value().size() > 1)
            out.push_back(it.value());
    std::sort(out.begin(), out.end(),
              [](const QList<qint64> &a, const QList<qint64> &b) { return a.first() < b.first(); });
    return out;
}

QString question(qint64 position) {
    return QStringLiteral(
               "Attenzione: in archivio esiste gi\u00e0 la scheda %1 con lo stesso conto "
               "corrente, importo, intestatario e data di scadenza.\r\n\r\n"
               "Salvare comunque la scheda corrente?")
        .arg(position);
}

} // namespace duplicates
