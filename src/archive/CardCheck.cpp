#include "archive/CardCheck.h"

#include "archive/Amount.h"
#include "archive/DateText.h"
#include "archive/TScheda.h"
#include "archive/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bytes that Windows-1252 leaves without a character.
bool undefinedByte(unsigned char b) {
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

QString quoted(const QString &s) {
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// What is wrong with the stored bytes of each field, whatever the field: a length byte beyond
// the field's room (the reader takes the whole room), control characters inside the text
// (they break the one-line export and the list lines) and bytes the code page has no
// character for.
void checkBytes(const char *record, QStringList &problems) {
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldSpec &layout = fieldSpec(i);
        const int stored = static_cast<unsigned char>(record[layout.offset]);
        if (stored > layout.capacity)
            problems << QStringLiteral("%1: la lunghezza %2 supera lo spazio di %3 byte")
                            .arg(QLatin1String(layout.name))
                            .arg(stored)
                            .arg(layout.capacity);
        const auto [bytes, length] = trimmedFieldBytes(record, static_cast<Field>(i));
        const auto *b = reinterpret_cast<const unsigned char *>(bytes);
        const bool control = std::any_of(b, b + length, [](unsigned char c) { return c < 32; });
        const bool undefined = std::any_of(b, b + length, undefinedByte);
        if (control)
            problems << QStringLiteral("%1: caratteri di controllo nel testo")
                            .arg(QLatin1String(layout.name));
        if (undefined)
            problems << QStringLiteral("%1: byte senza un carattere Windows-1252")
                            .arg(QLatin1String(layout.name));
    }
}

// The rules the editor enforces when it saves a card, and what the lists and the statement
// need to read it.
void checkContent(const char *record, int currentYear, QStringList &problems) {
    const Field required[] = {Field::Conto,   Field::Importo,   Field::Intestatario,
                              Field::Causale, Field::Esecutore, Field::TipoBolletta};
    for (Field f : required)
        if (decodeField(record, f).isEmpty())
            problems << QStringLiteral("%1 è vuoto").arg(QLatin1String(fieldSpec(f).name));

    const QString amountText = decodeField(record, Field::Importo);
    const auto value = amountText.isEmpty() ? std::optional<double>() : amount::read(amountText);
    if (!amountText.isEmpty() && !value)
        problems << QStringLiteral("l'importo non è un numero: %1").arg(quoted(amountText));
    else if (value && std::fabs(*value) > amount::kLargest)
        problems << QStringLiteral("l'importo %1 supera 999999999999,99, il più grande che la "
                                   "casella dell'importo può scrivere: i totali che lo "
                                   "contano non sono affidabili")
                        .arg(quoted(amountText));

    const QString due = decodeField(record, Field::DataSca);
    if (!datetext::isValid(due, currentYear))
        problems
            << QStringLiteral("la data di scadenza non è una data valida: %1").arg(quoted(due));

    const QString paid = decodeField(record, Field::Pagato);
    const QString paidOn = decodeField(record, Field::DataPag);
    if (paid == kPaidYes && paidOn.isEmpty())
        problems << QStringLiteral("pagata senza data di pagamento");
    else if (paid == kPaidNo && !paidOn.isEmpty())
        problems
            << QStringLiteral("data di pagamento %1 su una scheda non pagata").arg(quoted(paidOn));
    else if (paid != kPaidYes && paid != kPaidNo)
        problems << QStringLiteral("Pagato non è né \"S\u00ec\" né \"No\": %1").arg(quoted(paid));
    if (!paidOn.isEmpty() && !datetext::isValid(paidOn, currentYear))
        problems
            << QStringLiteral("la data di pagamento non è una data valida: %1").arg(quoted(paidOn));

    const QString notice = decodeField(record, Field::Preavviso);
    if (!text::allDigits(notice))
        problems << QStringLiteral("i giorni di preavviso non sono cifre: %1").arg(quoted(notice));

    // Attached documents are stored by bare file name in the card's own folder; the program
    // ignores any folder part, so such a name does not point where it seems to.
    for (Field f : {Field::File01, Field::File02, Field::File03}) {
        const QString name = decodeField(record, f);
        if (name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..")
            problems << QStringLiteral(
                            "%1: il nome del file allegato non è un semplice nome di file: %2")
                            .arg(QLatin1String(fieldSpec(f).name), quoted(name));
    }
}

} // namespace

namespace cardcheck {

QStringList problems(const char *record, int currentYear) {
    static const QByteArray blank(kRecordSize, '\0');
    QStringList found;
    if (std::memcmp(record, blank.constData(), kRecordSize) == 0) {
        found << QStringLiteral("tutti i byte sono zero (un buco, non una scheda)");
    } else {
        checkBytes(record, found);
        checkContent(record, currentYear, found);
    }
    return found;
}

} // namespace cardcheck
