/*
 * Decides whether a card is complete enough to be stored and puts what it lacks into Italian
 * words. One table of required fields drives both firstFailure(), which stops at the first check
 * that fails, and missingRequired(), which goes on and collects the gaps. The two must agree on
 * checks 1 to 9, so a change to one of those belongs in both functions. The card is only read and
 * no state is kept between calls.
 */
#include "archive/SaveRules.h"

#include "archive/DateText.h"
#include "archive/Text.h"

#include <QStringList>

namespace saverules {

namespace {

// `what` ends the sentence that requiredMessage() begins, so it carries its own article and the
// full stop.
struct Required {
    Field field;
    const char *what;
};

// Checks 1-7 and 9: a field that must not be empty, with the end of its warning.
constexpr Required kRequiredBeforeDate[] = {
    {Field::Conto, "il numero di conto corrente."},
    {Field::Importo, "l'importo della bolletta."},
    {Field::Intestatario, "l'Intestatario."},
    {Field::Causale, "la causale della bolletta."},
    {Field::Esecutore, "l'Esecutore."},
    {Field::TipoBolletta, "il tipo di bolletta."},
    {Field::DataSca, "la data di scadenza della bolletta."},
};

QString requiredMessage(const char *what) {
    return QStringLiteral("Attenzione: per salvare la scheda è necessario indicare ") +
           QString::fromUtf8(what);
}

// Blanks and control characters alone count as empty, since text::trim() removes them: a field
// holding two spaces is as good as missing.
bool empty(const TScheda &card, Field f) {
    return text::trim(card[f]).isEmpty();
}

} // namespace

std::optional<Failure> firstFailure(const TScheda &card) {
    int number = 0;
    // The position in the table is the check's number: Conto is 1 and DataSca is 7. Numbers 8 to
    // 11 are written out below, so adding or moving an entry means renumbering them too.
    for (const Required &r : kRequiredBeforeDate) {
        ++number;
        if (empty(card, r.field))
            return Failure{number, r.field, requiredMessage(r.what), false};
    }
    // An empty due date has already ended the function as check 7, so the text quoted in this
    // message is never blank.
    if (!datetext::isValid(card[Field::DataSca]))
        return Failure{8, Field::DataSca,
                       QStringLiteral("Attenzione: la data di scadenza ") +
                           text::trim(card[Field::DataSca]) +
                           QStringLiteral(" non esiste.\n\r\n\rPer poter salvare la scheda è "
                                          "necessario indicare una data valida nel formato "
                                          "gg/mm/aaaa."),
                       true};
    // This check stands outside the table because its number comes after that of the date's
    // validity.
    if (empty(card, Field::Preavviso))
        return Failure{9, Field::Preavviso, requiredMessage("i giorni di preavviso."), false};
    // The comparison is exact: "No", an empty text or any other spelling counts as unpaid.
    const bool paid = card[Field::Pagato] == kPaidYes;
    if (paid && card[Field::DataPag].isEmpty())
        return Failure{10, Field::DataPag,
                       QStringLiteral("Attenzione: è necessario indicare la data dell'avvenuto "
                                      "pagamento poiché è stata spuntata la casella Pagato."),
                       false};
    // The failure names Pagato, not DataPag: the date is there, and the box is what remains to be
    // ticked.
    if (!paid && !empty(card, Field::DataPag))
        return Failure{11, Field::Pagato,
                       QStringLiteral("Attenzione: è necessario spuntare la casella Pagato "
                                      "poiché è stata indicata la data dell'avvenuto pagamento."),
                       false};
    return std::nullopt;
}

QList<Field> missingRequired(const TScheda &card) {
    QList<Field> out;
    for (const Required &r : kRequiredBeforeDate)
        if (empty(card, r.field))
            out << r.field;
    // An empty due date was already added by the loop, and the contains() test keeps it from being
    // listed twice. One that is filled in but not valid is added here, still after the other table
    // fields and before Preavviso.
    if (!out.contains(Field::DataSca) && !datetext::isValid(card[Field::DataSca]))
        out << Field::DataSca;
    if (empty(card, Field::Preavviso))
        out << Field::Preavviso;
    // An empty list means that checks 1 to 9 pass; the card can still fail 10 or 11, which compare
    // the paid flag with the paid date.
    return out;
}

// The phrases start in lower case with their article, so that they fit inside a sentence or a
// list.
QString fieldWords(Field f) {
    switch (f) {
    case Field::Conto:
        return QStringLiteral("il conto corrente");
    case Field::Importo:
        return QStringLiteral("l'importo");
    case Field::Intestatario:
        return QStringLiteral("l'intestatario");
    case Field::Causale:
        return QStringLiteral("la causale");
    case Field::CodContratto:
        return QStringLiteral("il codice del contratto");
    case Field::CodPod:
        return QStringLiteral("il codice POD o PDR");
    case Field::Esecutore:
        return QStringLiteral("l'esecutore");
    case Field::CodCliente:
        return QStringLiteral("il codice cliente");
    case Field::TipoBolletta:
        return QStringLiteral("il tipo di bolletta");
    case Field::Fattura:
        return QStringLiteral("il numero della fattura");
    case Field::DataFat:
        return QStringLiteral("la data della fattura");
    case Field::DataSca:
        return QStringLiteral("la data di scadenza");
    case Field::Preavviso:
        return QStringLiteral("i giorni di preavviso");
    case Field::DataPag:
        return QStringLiteral("la data di pagamento");
    // Fields without a phrase of their own, such as Note or File01, appear under their plain ASCII
    // name from the record table.
    default:
        return QString::fromLatin1(fieldSpec(f).name);
    }
}

// Importo and DataSca give "l'importo, la data di scadenza"; an empty list gives an empty text.
QString missingWords(const QList<Field> &fields) {
    QStringList out;
    for (Field f : fields)
        out << fieldWords(f);
    return out.join(QStringLiteral(", "));
}

} // namespace saverules
