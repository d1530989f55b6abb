#pragma once
#include "archive/ByteBlocks.h"
#include "archive/TScheda.h"
#include "export/ExportColumns.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <vector>

// The archive as the export sees it: one row per card, the eighteen exported fields trimmed,
// plus the cells the user has typed over. Rows keep the stored Windows-1252 bytes so that a
// large archive stays small in memory and writes out without a round trip through wide text;
// typed cells live beside them and never reach the archive.
class ExportTable {
public:
    static constexpr int kColumns = exportcolumns::kCount;
    // The exported fields, in column order.
    static const std::array<Field, kColumns> &fields();

    // Reads every card of the archive in folder (created empty when missing). On a failure the
    // rows read so far stay and false is returned.
    bool load(const QString &folder);
    // Adds one card from its record bytes.
    void appendRecord(const char *record);
    void clear();

    qint64 rowCount() const { return qint64(m_rows.size()); }
    QString cell(qint64 row, int column) const;
    void setCell(qint64 row, int column, const QString &text);
    bool isEdited(qint64 row, int column) const;
    // The cell as Windows-1252 bytes, trimmed.
    QByteArray cellBytes(qint64 row, int column) const;
    // The stored bytes of a cell nobody typed over (no copy; valid while the table is).
    QByteArrayView storedBytes(qint64 row, int column) const;
    bool hasEdits() const { return !m_edits.isEmpty(); }

private:
    static quint64 key(qint64 row, int column) { return quint64(row) * kColumns + quint64(column); }

    // Each row: eighteen cell headers, then the bytes of the cells kept in the row, one after
    // the other, in blocks shared by many rows. A header is either the length of the cell's
    // bytes in the row (no field holds more than 255 bytes) or, with kShared set, the number
    // of a text of that column kept once for all the rows that repeat it (bill types, holders,
    // payers, dates...), so a large archive takes a fraction of its size in memory.
    static constexpr quint16 kShared = 0x8000;
    static constexpr int kSharedMax = 4096; // texts kept once, per column
    struct Column {
        std::vector<QByteArrayView> shared;
        std::array<quint16, kSharedMax> slot{}; // by hash: 1 + a number in shared, 0 = none
    };
    quint16 header(int column, const char *bytes, int length);

    std::vector<const char *> m_rows;
    std::array<Column, kColumns> m_columns;
    ByteBlocks m_bytes;
    QHash<quint64, QString> m_edits;
};
