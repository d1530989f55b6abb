#pragma once
#include <QString>
#include <array>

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
