/*
 * Packs the cards' exported fields into byte rows and reads them back by cell. Loading hands each
 * record to appendRecord, where header() decides which texts are kept once per column and which go
 * into the row. Typed text lies in a separate map that cell() and cellBytes() consult before the
 * stored bytes. Row pointers and shared views both point into m_bytes, so they are valid only
 * until clear().
 */
#include "export/ExportTable.h"

#include "archive/Archive.h"
#include "archive/Cp1252.h"
#include "archive/Text.h"

#include <cstring>

const std::array<Field, ExportTable::kColumns> &ExportTable::fields() {
    static const std::array<Field, kColumns> f = [] {
        std::array<Field, kColumns> out{};
        for (int c = 0; c < kColumns; ++c)
            out[size_t(c)] = exportcolumns::kColumns[size_t(c)].field;
        return out;
    }();
    return f;
}

bool ExportTable::load(const QString &folder) {
    clear();
    Archive archive(folder);
    if (!archive.open())
        return false;
    // The count only sizes the row list in advance: without it loading goes on.
    if (const auto n = archive.count())
        m_rows.reserve(size_t(*n));
    return archive.forEach([this](const char *record, qint64) {
        appendRecord(record);
        return true;
    });
}

quint16 ExportTable::header(int column, const char *bytes, int length) {
    Column &col = m_columns[size_t(column)];
    // A slot remembers the last text kept for its hash. When two texts fall on one slot, the newer
    // takes it; the older stays in shared, because rows refer to its number, but its next repeat
    // is kept anew.
    quint16 &slot = col.slot[qHashBits(bytes, size_t(length)) % kSharedMax];
    if (slot != 0) {
        const QByteArrayView kept = col.shared[slot - 1u];
        if (kept.size() == length && std::memcmp(kept.data(), bytes, size_t(length)) == 0)
            return quint16(kShared | (slot - 1u));
    }
    // An empty text, or a new one once the column has kept 4096, gets its plain length as header.
    // Lengths up to 255 cannot touch the kShared bit.
    if (length == 0 || col.shared.size() >= size_t(kSharedMax))
        return quint16(length);
    char *kept = m_bytes.room(size_t(length));
    std::memcpy(kept, bytes, size_t(length));
    m_bytes.commit(size_t(length));
    col.shared.emplace_back(kept, length);
    // The size after adding is the text's number plus 1, leaving 0 for a free slot: the third text
    // has number 2, slot 3 and header 0x8002.
    slot = quint16(col.shared.size());
    return quint16(kShared | (slot - 1u));
}

void ExportTable::appendRecord(const char *record) {
    std::array<quint16, kColumns> headers;
    std::array<std::pair<const char *, int>, kColumns> cells;
    for (int c = 0; c < kColumns; ++c) {
        cells[c] = trimmedFieldBytes(record, fields()[c]);
        headers[c] = header(c, cells[c].first, cells[c].second);
    }
    // Room is taken after all the headers are made, because header() stores shared texts in
    // m_bytes too. It covers the worst case, 36 bytes of headers and 18 * 255 of text; only what
    // is used gets committed.
    char *row = m_bytes.room(sizeof headers + kColumns * 255);
    std::memcpy(row, headers.data(), sizeof headers);
    char *data = row + sizeof headers;
    for (int c = 0; c < kColumns; ++c) {
        if (headers[c] & kShared)
            continue;
        std::memcpy(data, cells[c].first, size_t(cells[c].second));
        data += cells[c].second;
    }
    m_bytes.commit(size_t(data - row));
    m_rows.push_back(row);
}

void ExportTable::clear() {
    m_rows.clear();
    m_columns = {};
    m_bytes.clear();
    // Edits are keyed by row number, so any left over would show up on the next cards loaded.
    m_edits.clear();
}

QString ExportTable::cell(qint64 row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns)
        return {};
    const auto edit = m_edits.constFind(key(row, column));
    // A cell typed empty counts as edited and hides its stored text.
    if (edit != m_edits.cend())
        return *edit;
    const QByteArrayView bytes = storedBytes(row, column);
    return cp1252::decode(bytes.data(), int(bytes.size()));
}

void ExportTable::setCell(qint64 row, int column, const QString &text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns)
        return;
    m_edits.insert(key(row, column), text);
}

bool ExportTable::isEdited(qint64 row, int column) const {
    // The column must be in range: column 18 of row 0 would share its key with column 0 of row 1.
    return m_edits.contains(key(row, column));
}

QByteArray ExportTable::cellBytes(qint64 row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns)
        return {};
    const auto edit = m_edits.constFind(key(row, column));
    if (edit != m_edits.cend())
        return cp1252::encode(text::trim(*edit));
    return storedBytes(row, column).toByteArray();
}

QByteArrayView ExportTable::storedBytes(qint64 row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns)
        return {};
    const char *r = m_rows[size_t(row)];
    quint16 headers[kColumns];
    std::memcpy(headers, r, sizeof headers);
    if (headers[column] & kShared)
        return m_columns[size_t(column)].shared[headers[column] & ~kShared];
    // Only unshared cells take space in the row: with headers 0x8002, 5 and 3, column 2 starts at
    // 36 + 5 = 41.
    qsizetype at = sizeof headers;
    for (int c = 0; c < column; ++c)
        if (!(headers[c] & kShared))
            at += headers[c];
    return QByteArrayView(r + at, headers[column]);
}
