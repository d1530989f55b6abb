#include "export/ExportTable.h"

#include "archive/Archive.h"
#include "archive/Cp1252.h"
#include "archive/Text.h"

#include <cstring>

const std::array<Field, ExportTable::kColumns> &ExportTable::fields() {
    static const std::array<Field, kColumns> f = {
        Field::Conto,         Field::Importo,      Field::Intestatario, Field::Causale,
        Field::CodContratto,  Field::CodPod,       Field::Esecutore,    Field::CodCliente,
        Field::CodMigrazione, Field::TipoBolletta, Field::Fattura,      Field::DataFat,
        Field::Ufficio,       Field::Note,         Field::DataSca,      Field::DataPag,
        Field::Timbro,        Field::Pagato};
    return f;
}

bool ExportTable::load(const QString &folder) {
    clear();
    Archive archive(folder);
    if (!archive.open())
        return false;
    if (const auto n = archive.count())
        m_rows.reserve(size_t(*n));
    return archive.forEach([this](const char *record, qint64) {
        appendRecord(record);
        return true;
    });
}

void ExportTable::appendRecord(const char *record) {
    char *row = m_bytes.room(kColumns + kColumns * 255);
    char *data = row + kColumns;
    for (int c = 0; c < kColumns; ++c) {
        const auto [bytes, length] = trimmedFieldBytes(record, fields()[c]);
        row[c] = char(quint8(length));
        std::memcpy(data, bytes, size_t(length));
        data += length;
    }
    m_bytes.commit(size_t(data - row));
    m_rows.push_back(row);
}

void ExportTable::clear() {
    m_rows.clear();
    m_bytes.clear();
    m_edits.clear();
}

QString ExportTable::cell(qint64 row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns)
        return {};
    const auto edit = m_edits.constFind(key(row, column));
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
    const auto *lengths = reinterpret_cast<const quint8 *>(r);
    qsizetype at = kColumns;
    for (int c = 0; c < column; ++c)
        at += lengths[c];
    return QByteArrayView(r + at, lengths[column]);
}
