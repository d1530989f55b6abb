#pragma once
#include <QString>
#include <array>
#include <string_view>
#include <utility>

// One card: 25 length-prefixed single-byte (Windows-1252) text fields, 2662 bytes in all.
enum class Field : int {
    Conto, Importo, Intestatario, Causale, CodContratto, CodPod, Esecutore, CodCliente,
    CodMigrazione, TipoBolletta, Fattura, DataFat, Ufficio, Note, DataSca, Preavviso, DataPag,
    Timbro, Pagato, File01, File02, File03, Desc01, Desc02, Desc03
};

struct FieldSpec {
    const char *name; // as in the record table ("Conto", "Importo", ...)
    int offset;       // of the length byte
    int capacity;     // text bytes after the length byte
};

constexpr int kFieldCount = 25;
constexpr int kRecordSize = 2662;

const FieldSpec &fieldSpec(Field f);
inline const FieldSpec &fieldSpec(int i) { return fieldSpec(static_cast<Field>(i)); }

// Paid-flag texts as stored.
inline const QString kPaidYes = QStringLiteral("S\u00ec");
inline const QString kPaidNo = QStringLiteral("No");

// Decodes one field straight from record bytes: the length byte is clamped to the field's
// capacity, the bytes decoded from Windows-1252 and trimmed. Decode only what a job needs.
QString decodeField(const char *record, Field f);
// The untrimmed stored text, for checks that care about stray bytes.
QString decodeFieldRaw(const char *record, Field f);
// The stored bytes of a field as they stand (the length byte clamped to the field's room),
// without decoding them.
std::pair<const char *, int> storedFieldBytes(const char *record, Field f);
// The stored bytes of a field, trimmed, without decoding them. Trimming the bytes is the same
// as trimming the text: Windows-1252 maps exactly the bytes 0-32 to the characters 0-32.
std::pair<const char *, int> trimmedFieldBytes(const char *record, Field f);
// True when the trimmed field is exactly the given ASCII text (plain ASCII bytes stand for
// themselves in Windows-1252), with nothing decoded.
bool fieldEqualsAscii(const char *record, Field f, std::string_view ascii);

struct TScheda {
    std::array<QString, kFieldCount> fields;

    QString &operator[](Field f) { return fields[static_cast<int>(f)]; }
    const QString &operator[](Field f) const { return fields[static_cast<int>(f)]; }

    // Every field trimmed, encoded, cut to capacity; unused bytes are zero.
    void encode(char *record) const;
    static TScheda decode(const char *record);
    // The same as decode into this card, reusing the fields' buffers (for loops over many
    // records).
    void decodeFrom(const char *record);

    bool operator==(const TScheda &) const = default;
};
