/*
 * Turns the reading of a bill into an offer to fill the empty boxes of a card. offerFor pairs each
 * such field with its read value and words the question, leaving the card itself unchanged.
 * addsToCode compares that offer with a payment code's values, and paidQuestion words the question
 * about marking the bill paid.
 */
#include "reading/PageOffer.h"

#include "archive/Text.h"

namespace reading {

namespace {

struct Named {
    Field field;
    const char *name;
};

// The fields a page may fill, with their names in the question, in the editor's order.
constexpr Named kOffered[] = {
    {Field::Importo, "importo"},
    {Field::DataSca, "scadenza"},
    {Field::Intestatario, "intestatario"},
    {Field::Esecutore, "esecutore"},
    {Field::Conto, "conto"},
    {Field::Causale, "causale"},
    {Field::Fattura, "fattura"},
    {Field::DataFat, "data fattura"},
    {Field::CodCliente, "codice cliente"},
    {Field::CodPod, "POD/PDR"},
    {Field::CodContratto, "contratto"},
    {Field::DataPag, "pagata il"},
    {Field::Timbro, "timbro"},
    {Field::Ufficio, "ufficio"},
    {Field::Note, "note"},
};

// An amount of "0,00" counts as empty, so a read "45,10" can be offered over it.
bool isEmptyBox(const TScheda &card, Field f) {
    const QString now = text::trim(card[f]);
    return now.isEmpty() || (f == Field::Importo && now == QLatin1String("0,00"));
}

} // namespace

PageOffer offerFor(const BillReading &reading, const TScheda &card) {
    PageOffer offer;
    if (reading.cards.isEmpty())
        return offer;
    // Further cards are not offered: of three instalments, the first one's amount and due date are
    // used.
    const TScheda &read = reading.cards.first().card;
    QStringList said;
    for (const Named &n : kOffered) {
        const QString value = text::trim(read[n.field]);
        if (value.isEmpty() || !isEmptyBox(card, n.field))
            continue;
        offer.values.append({n.field, text::leftPart(value, fieldSpec(n.field).capacity)});
        said << QStringLiteral("%1 %2").arg(QLatin1String(n.name), value);
    }
    if (offer.values.isEmpty())
        return offer;
    // Set from the page even when the card already has a payment date, provided another box can be
    // filled.
    offer.paid = !read[Field::DataPag].isEmpty();
    offer.question = QStringLiteral("Dalla pagina: %1.\r\n\r\nCompilare le caselle vuote?")
                         .arg(said.join(QStringLiteral(", ")));
    return offer;
}

bool addsToCode(const PageOffer &offer, const scan::PaymentCode &code) {
    const QList<QPair<Field, QString>> fromCode = scan::cardValues(code);
    // Field and text must both match, so the same amount written differently counts as new.
    for (const auto &[field, value] : offer.values)
        if (!fromCode.contains(QPair<Field, QString>{field, value}))
            return true;
    return false;
}

QString paidQuestion(const QString &date) {
    return QStringLiteral("La ricevuta dice che la bolletta è stata pagata il %1.\r\n\r\n"
                          "Segnare la bolletta come pagata?")
        .arg(date);
}

} // namespace reading
