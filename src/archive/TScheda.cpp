/*
 * Converts cards between their texts and the fixed-size stored record, with one table of offsets
 * and capacities serving both directions. Reading clamps the length byte, trims the bytes and only
 * then decodes them; encode() trims, converts and writes the length last. The functions take a
 * bare pointer, so the caller must supply kRecordSize bytes. The byte ranges handed out point into
 * that record and last no longer than it does.
 */
#include "archive/TScheda.h"

#include "archive/Cp1252.h"
#include "archive/Text.h"

#include <cstring>
#include <utility>

namespace {

// Entries follow the order of Field, whose value is the index. Each offset is the previous offset
// plus its capacity plus one for the length byte: 0 + 30 + 1 = 31, then 31 + 12 + 1 = 44.
constexpr FieldSpec kSpecs[kFieldCount] = {
    {"Conto", 0, 30},          {"Importo", 31, 12},    {"Intestatario", 44, 120},
    {"Causale", 165, 250},     {"CodContratto", 416, 50}, {"CodPod", 467, 30},
    {"Esecutore", 498, 120},   {"CodCliente", 619, 30},  {"CodMigrazione", 650, 30},
    {"TipoBolletta", 681, 50}, {"Fattura", 732, 30},    {"DataFat", 763, 10},
    {"Ufficio", 774, 50},      {"Note", 825, 250},      {"DataSca", 1076, 10},
    {"Preavviso", 1087, 3},    {"DataPag", 1091, 10},   {"Timbro", 1102, 50},
    {"Pagato", 1153, 2},       {"File01", 1156, 250},   {"File02", 1407, 250},
    {"File03", 1658, 250},     {"Desc01", 1909, 250},   {"Desc02", 2160, 250},
    {"Desc03", 2411, 250},
};

// The last field ends the record: 2411 + 250 + 1 = 2662.
static_assert(kSpecs[kFieldCount - 1].offset + kSpecs[kFieldCount - 1].capacity + 1 == kRecordSize);

} // namespace

const FieldSpec &fieldSpec(Field f) { return kSpecs[static_cast<int>(f)]; }

std::pair<const char *, int> storedFieldBytes(const char *record, Field f)
{
    const FieldSpec &s = fieldSpec(f);
    // Without the unsigned cast a length byte of 200 could read as -56. Clamped, it gives 30 for
    // Conto, so a bad length never reaches into the next field.
    return {record + s.offset + 1,
            std::min<int>(static_cast<unsigned char>(record[s.offset]), s.capacity)};
}

QString decodeFieldRaw(const char *record, Field f)
{
    const auto [bytes, length] = storedFieldBytes(record, f);
    return cp1252::decode(bytes, length);
}

std::pair<const char *, int> trimmedFieldBytes(const char *record, Field f)
{
    const auto [text, stored] = storedFieldBytes(record, f);
    // Compared as signed chars, bytes from 128 up would be negative and pass for blanks, cutting
    // accented letters off the ends.
    const auto *b = reinterpret_cast<const unsigned char *>(text);
    int e = stored;
    int i = 0;
    while (i < e && b[i] <= 32)
        ++i;
    while (e > i && b[e - 1] <= 32)
        --e;
    return {text + i, e - i};
}

bool fieldEqualsAscii(const char *record, Field f, std::string_view ascii)
{
    const auto [bytes, length] = trimmedFieldBytes(record, f);
    return std::string_view(bytes, size_t(length)) == ascii;
}

QString decodeField(const char *record, Field f)
{
    const auto [bytes, length] = trimmedFieldBytes(record, f);
    return cp1252::decode(bytes, length);
}

void TScheda::encode(char *record) const
{
    // Clearing first keeps remains of the buffer's former content from staying behind shorter
    // texts.
    std::memset(record, 0, kRecordSize);
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldSpec &s = kSpecs[i];
        const int n = cp1252::encodeInto(text::trim(fields[i]), record + s.offset + 1, s.capacity);
        // The largest capacity is 250, so the length fits in one byte.
        record[s.offset] = static_cast<char>(n);
    }
}

TScheda TScheda::decode(const char *record)
{
    TScheda c;
    for (int i = 0; i < kFieldCount; ++i)
        c.fields[i] = decodeField(record, static_cast<Field>(i));
    return c;
}

void TScheda::decodeFrom(const char *record)
{
    for (int i = 0; i < kFieldCount; ++i) {
        const auto [bytes, length] = trimmedFieldBytes(record, static_cast<Field>(i));
        cp1252::decodeInto(bytes, length, fields[i]);
    }
}
