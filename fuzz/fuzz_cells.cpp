// needs: export/SpreadsheetWriter.cpp
// Spreadsheet cell escaping: a card of any bytes, and any text typed over its cells, give one
// row in which no cell text can open or close markup, with every & written as a reference.
#include "archive/TScheda.h"
#include "export/ExportTable.h"
#include "export/SpreadsheetWriter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char record[kRecordSize] = {};
    const size_t stored = std::min<size_t>(size, kRecordSize);
    std::memcpy(record, data, stored);
    ExportTable table;
    table.appendRecord(record);
    table.appendRecord(record);
    // What follows the record is typed over a few cells of the second row.
    const QString typed = QString::fromUtf8(reinterpret_cast<const char *>(data) + stored,
                                            qsizetype(size - stored));
    if (!typed.isEmpty())
        for (int c = 0; c < ExportTable::kColumns; c += 5)
            table.setCell(1, c, typed);

    // The command-line export writes rows straight from the record: the same bytes as the
    // table's untouched row.
    QByteArray streamed, fromTable;
    spreadsheet::appendRecordRow(streamed, record);
    spreadsheet::appendRow(fromTable, table, 0);
    if (streamed != fromTable)
        std::abort();

    for (qint64 r = 0; r < 2; ++r) {
        QByteArray row;
        spreadsheet::appendRow(row, table, r);
        // Between the row's own tags only text: every < and > belongs to a tag, every & starts
        // one of the three references.
        if (!row.startsWith("<tr") || !row.endsWith("</tr>"))
            std::abort();
        qsizetype tags = 0, closes = 0;
        for (qsizetype i = 0; i < row.size(); ++i) {
            tags += row[i] == '<';
            closes += row[i] == '>';
            const QByteArrayView rest = QByteArrayView(row).sliced(i);
            if (row[i] == '&' && !rest.startsWith("&amp;") && !rest.startsWith("&lt;") &&
                !rest.startsWith("&gt;"))
                std::abort();
        }
        if (tags != 2 + 2 * ExportTable::kColumns || closes != tags)
            std::abort();
    }
    return 0;
}
