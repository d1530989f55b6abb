// needs: lists/CardLine.cpp
// Card line building: a card of any bytes gives a line whose fixed pieces stand in their
// columns, the same whether built from the record or from the decoded card; the list order
// never calls a line less than itself, and of two different lines exactly one comes first.
#include "archive/TScheda.h"
#include "lists/CardLine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char record[kRecordSize] = {};
    std::memcpy(record, data, std::min<size_t>(size, kRecordSize));
    const TScheda card = TScheda::decode(record);
    const QString line = lists::cardLine(record);
    if (line != lists::cardLine(card) || line.size() < lists::kFixedWidth)
        std::abort();
    if (line.mid(25, 4) != QStringLiteral("  \u20AC ") || line.mid(41, 8) != QStringLiteral("  Scad. ") ||
        line.mid(59, 2) != QStringLiteral("  ") || line.mid(91, 5) != QStringLiteral("  A: ") ||
        line.mid(126, 5) != QStringLiteral(" Da: "))
        std::abort();
    if (line.mid(131) != card[Field::Esecutore])
        std::abort();

    // A second line from the bytes after the record, as text.
    const QString other = size > kRecordSize
        ? QString::fromUtf8(reinterpret_cast<const char *>(data) + kRecordSize, qsizetype(size - kRecordSize))
        : QString();
    if (lists::lineLess(line, line) || lists::lineLess(other, other))
        std::abort();
    if (lists::lineLess(line, other) && lists::lineLess(other, line))
        std::abort();
    if (line != other && !lists::lineLess(line, other) && !lists::lineLess(other, line) &&
        line.compare(other, Qt::CaseSensitive) != 0) {
        // Lines that differ only in the case of a-z compare equal; nothing else may.
        if (line.toUpper() != other.toUpper())
            std::abort();
    }
    return 0;
}
