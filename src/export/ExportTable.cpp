#include "export/ExportTable.h"

#include "archive/Archive.h"
#include "archive/Cp1252.h"
#include "archive/Text.h"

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
    Row row;
    int total = 0;
    std::array<std::pair<const char *, int>, kColumns> parts;
    for (int c = 0; c < kColumns; ++c) {
        parts[c] = trimmedFieldBytes(record, fields()[c]);
        total += parts[c].second;
    }
    row.bytes.reserve(total);
    for (int c = 0; c < kColumns; ++c) {
        row.start[c] = quint16(row.bytes.size());
        row.bytes.append(parts[c].first, parts[c].second);
    }
    row.start[kColumns] = quint16(row.bytes.size());
    m_rows.push_back(std::move(row));
}

void ExportTable::clear() {
    m_rows.clear();
    m_edits.clear();
}

QString ExportTable::cell(qint64 row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns)
        return {};
    const auto edit = m_edits.constFind(key(row, column));
    if (edit != m_edits.cend())
        return *edit;
    const Row &r = m_rows[size_t(row)];
    return cp1252::decode(r.bytes.constData() + r.start[column],
                          r.start[column + 1] - r.start[column]);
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
    const Row &r = m_rows[size_t(row)];
    return QByteArrayView(r.bytes.constData() + r.start[column],
                          r.start[column + 1] - r.start[column]);
}
