#include "archive/Duplicates.h"

#include "archive/Amount.h"
#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/Text.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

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

// "dd/mm/yyyy" exactly, as the date picker writes it. Two such texts that differ are never the
// same day, so most due dates are told apart without reading them.
bool writtenAsPicked(const char *bytes, int length) {
    if (length != 10 || bytes[2] != '/' || bytes[5] != '/')
        return false;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
    return true;
}

// Appends a part of the key with its length in front, so that no part can run into the next.
void appendPart(QByteArray &key, const char *bytes, int length) {
    key.append(char(length));
    key.append(bytes, length);
}

template <typename T> void appendValue(QByteArray &key, char mark, T value) {
    key.append(mark);
    key.append(reinterpret_cast<const char *>(&value), sizeof value);
}

} // namespace

QByteArray keyOf(const char *record, int currentYear) {
    const QByteArray conto = foldedBytes(record, Field::Conto);
    const QByteArray holder = foldedBytes(record, Field::Intestatario);
    const auto [dueBytes, dueLength] = trimmedFieldBytes(record, Field::DataSca);
    if (conto.isEmpty() || holder.isEmpty() || dueLength == 0)
        return {};
    QByteArray key;
    key.reserve(conto.size() + holder.size() + 24);
    appendPart(key, conto.constData(), int(conto.size()));
    appendPart(key, holder.constData(), int(holder.size()));
    // A readable amount is keyed by its value (so 84,5 and 84,50 agree, and -0 is 0), a date by
    // its day; what does not read is keyed by its folded text, under another mark.
    if (const auto value = amount::read(decodeField(record, Field::Importo)))
        appendValue(key, '=', *value + 0.0);
    else
        key.append('~').append(foldedBytes(record, Field::Importo));
    if (const auto due = datetext::parse(decodeField(record, Field::DataSca), currentYear))
        appendValue(key, '=', due->toJulianDay());
    else
        key.append('~').append(foldedBytes(record, Field::DataSca));
    return key;
}

StoredFinder::StoredFinder(const TScheda &card, int currentYear) : m_year(currentYear) {
    // Compare the card as it would be written: trimmed, in the code page, cut to its room.
    QByteArray candidate(kRecordSize, '\0');
    card.encode(candidate.data());
    m_key = keyOf(candidate.constData(), currentYear);
    // The account and the holder are compared on the stored bytes first, so almost every card
    // is passed over without decoding anything; the few left are keyed in full.
    m_conto = foldedBytes(candidate.constData(), Field::Conto);
    m_holder = foldedBytes(candidate.constData(), Field::Intestatario);
    const auto [dueBytes, dueLength] = trimmedFieldBytes(candidate.constData(), Field::DataSca);
    m_due = QByteArray(dueBytes, dueLength);
    m_duePicked = writtenAsPicked(dueBytes, dueLength);
}

void StoredFinder::start(int parts) {
    m_firstOfPart.assign(size_t(parts), 0);
}

void StoredFinder::add(int part, const char *record, qint64 position) {
    qint64 &first = m_firstOfPart[size_t(part)];
    if (first != 0 || m_key.isEmpty() || !sameFolded(record, Field::Conto, m_conto) ||
        !sameFolded(record, Field::Intestatario, m_holder))
        return;
    const auto [bytes, length] = trimmedFieldBytes(record, Field::DataSca);
    if (m_duePicked && writtenAsPicked(bytes, length) &&
        std::memcmp(bytes, m_due.constData(), 10) != 0)
        return;
    if (keyOf(record, m_year) == m_key)
        first = position;
}

std::optional<qint64> StoredFinder::first() const {
    for (qint64 p : m_firstOfPart)
        if (p != 0)
            return p;
    return std::nullopt;
}

Found findStored(const QString &folder, const TScheda &card, int currentYear) {
    Found out;
    StoredFinder finder(card, currentYear);
    if (!finder.comparable())
        return out;
    if (!QFileInfo::exists(folder + QLatin1String(Archive::kFileName)))
        return out;
    out.ok = Archive::scanInParts(
        folder, Archive::Mode::ReadOnly, [&](int parts) { finder.start(parts); },
        [&](int part, const char *record, qint64 position) { finder.add(part, record, position); },
        &out.error);
    if (out.ok)
        out.position = finder.first();
    return out;
}

void GroupFinder::add(const char *record, qint64 position) {
    const QByteArray key = keyOf(record, m_year);
    if (!key.isEmpty())
        m_byKey[key].append(position);
}

QString describeGroup(const QList<qint64> &group) {
    QStringList positions;
    for (qint64 p : group)
        positions << QString::number(p);
    return QStringLiteral("schede %1: stesso conto corrente, importo, intestatario e data di "
                          "scadenza")
        .arg(positions.join(QStringLiteral(", ")));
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
