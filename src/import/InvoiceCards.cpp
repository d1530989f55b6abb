/*
 * Turns the XML of an electronic invoice into draft cards. readInvoice() parses the bytes into a
 * tree, checks the root element, reads supplier and customer once from the header and then handles
 * each body by itself: what holds for the whole body goes into a base card, and each payment works
 * on its own copy of it. The helpers before it convert single texts and keep nothing between calls
 * but constant tables and compiled patterns. Every card goes through asStored() as its last step
 * here, so a field filled in after that would miss the cut to its room.
 */
#include "import/InvoiceCards.h"

#include "archive/Amount.h"
#include "archive/DateText.h"
#include "archive/Text.h"
#include "import/XmlTree.h"
#include "media/Attachments.h"

#include <QDate>
#include <QRegularExpression>

namespace einvoice {

namespace {

using Names = QStringList;

// Paths are followed from a starting node: the supplier's and the customer's from the root
// element, kDocument from a body.
const Names kSupplierName = {QStringLiteral("FatturaElettronicaHeader"),
                             QStringLiteral("CedentePrestatore"), QStringLiteral("DatiAnagrafici"),
                             QStringLiteral("Anagrafica")};
const Names kCustomerName = {QStringLiteral("FatturaElettronicaHeader"),
                             QStringLiteral("CessionarioCommittente"),
                             QStringLiteral("DatiAnagrafici"), QStringLiteral("Anagrafica")};
const Names kDocument = {QStringLiteral("DatiGenerali"), QStringLiteral("DatiGeneraliDocumento")};

QString joined(const QString &a, const QString &b) {
    return text::trim(a + u' ' + b);
}

QString collapse(const QString &s) {
    return s.simplified();
}

// "2024-03-15" -> "15/03/2024"; any other text stays as it is.
QString dateText(const QString &iso) {
    // Only the first ten characters are read, so a time zone after the day, as in
    // "2024-03-15+01:00", does not make the date invalid.
    const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
    return d.isValid() ? datetext::write(d) : iso;
}

// "87.4" -> "87,40", as the amount box writes an amount; empty when it is no amount.
QString amountText(const QString &xmlNumber) {
    QString t = text::trim(xmlNumber);
    // The XML has a decimal dot, the amount functions are given a comma: "1234.50" is handed on as
    // "1234,50". Text that is no amount comes back empty, while dateText() gives back what it
    // cannot read.
    t.replace(u'.', u',');
    if (t.isEmpty() || !amount::read(t))
        return {};
    return amount::normalise(t);
}

// One bill type and the alternatives that tell it. tipoFromWords() puts the pattern into a group,
// so its bars need no brackets here.
struct Row {
    const char *tipo;
    const char *pattern;
};

} // namespace

QString paymentWay(const QString &code) {
    // The position in the table is the code's number less one, so an entry can only be added at
    // the end.
    static const char *const kWays[] = {
        "contanti",
        "assegno",
        "assegno circolare",
        "contanti presso Tesoreria",
        "bonifico",
        "vaglia cambiario",
        "bollettino bancario",
        "carta di pagamento",
        "RID",
        "RID utenze",
        "RID veloce",
        "RIBA",
        "MAV",
        "quietanza erario",
        "giroconto su conti di contabilità speciale",
        "domiciliazione bancaria",
        "domiciliazione postale",
        "bollettino di c/c postale",
        "SEPA Direct Debit",
        "SEPA Direct Debit CORE",
        "SEPA Direct Debit B2B",
        "trattenuta su somme già riscosse",
        "PagoPA",
    };
    const QString c = text::trim(code).toUpper();
    if (c.size() != 4 || !c.startsWith(u"MP") || !text::allDigits(QStringView(c).mid(2)))
        return {};
    const int n = c.mid(2).toInt();
    // "MP05" gives 5 and so kWays[4], "bonifico"; "MP00" and "MP24" fall outside the 23 entries
    // and give an empty text.
    return n >= 1 && n <= int(std::size(kWays)) ? QString::fromUtf8(kWays[n - 1]) : QString();
}

QString tipoFromWords(const QString &text) {
    // The order of the rows decides when a text fits several: "gas e luce" gives "Luce", wherever
    // the words stand.
    static const Row kRows[] = {
        {"Luce", "energia\\s+elettrica|luce|pod"},
        {"Gas", "gas|pdr"},
        {"Acqua", "idrico|acqua|fognatura|depurazione"},
        {"Telefono", "telefon|internet|fibra|mobile"},
        {"Rifiuti", "rifiuti|tari|igiene\\s+urbana"},
        {"Condominio", "condomin"},
    };
    // Built on the first call and kept, with the same index as kRows. No letter or digit may stand
    // before a word, but anything may follow it: "telefon" finds "telefonia", while "gas" is not
    // found in "biogas".
    static const std::vector<QRegularExpression> kPatterns = [] {
        std::vector<QRegularExpression> out;
        for (const Row &r : kRows)
            out.emplace_back(QStringLiteral("(?<![\\p{L}\\p{N}])(?:") +
                                 QString::fromLatin1(r.pattern) + u')',
                             QRegularExpression::CaseInsensitiveOption |
                                 QRegularExpression::UseUnicodePropertiesOption);
        return out;
    }();
    for (size_t i = 0; i < kPatterns.size(); ++i)
        if (kPatterns[i].match(text).hasMatch())
            return QString::fromLatin1(kRows[i].tipo);
    return {};
}

QString supplyCode(const QString &text) {
    // The look-around on both sides keeps a code from being cut out of a longer run: a number of
    // 16 digits gives no 14-digit code. The optional last character lets a POD have 14 or 15
    // characters.
    static const QRegularExpression re(
        QStringLiteral("(?<![A-Za-z0-9])(IT[0-9]{3}E[0-9]{8}[A-Za-z0-9]?|[0-9]{14})(?![A-Za-z0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

TScheda asStored(const TScheda &card) {
    // A round trip through the record format: encoding applies the archive's limits, decoding
    // shows what is left. The record starts zeroed, so bytes that encoding does not touch have a
    // known value.
    QByteArray record(kRecordSize, '\0');
    card.encode(record.data());
    return TScheda::decode(record.constData());
}

Reading readInvoice(const QByteArray &xml, const Limits &limits) {
    Reading out;
    // parse() puts its reason straight into out.error, so returning out already tells why there
    // are no drafts.
    const auto parsed = XmlTree::parse(xml, limits, &out.error);
    if (!parsed)
        return out;
    const XmlTree &t = *parsed;
    // kRoot stands above the document's own top element, which is its first child; front() relies
    // on a successful parse having given one.
    const int root = t.node(XmlTree::kRoot).children.front();
    const QString rootName = t.node(root).name;
    if (rootName == u"FatturaElettronicaSemplificata") {
        out.error = QStringLiteral("fattura semplificata: non porta le scadenze e i dati di "
                                   "pagamento di una bolletta, non importata");
        return out;
    }
    if (rootName != u"FatturaElettronica") {
        // The element's name comes from the file, so only its first 60 characters go into the
        // message.
        out.error = QStringLiteral("non è una fattura elettronica (l'elemento principale è "
                                   "<%1>)")
                        .arg(rootName.left(60));
        return out;
    }
    const std::vector<int> bodies = t.all(root, {QStringLiteral("FatturaElettronicaBody")});
    if (bodies.empty()) {
        out.error = QStringLiteral("fattura elettronica senza corpo (FatturaElettronicaBody)");
        return out;
    }

    const int supplier = t.path(root, kSupplierName);
    const int customer = t.path(root, kCustomerName);
    // For the supplier the company name wins and the first name with surname is the fallback; for
    // the customer below it is the other way round.
    const QString supplierName = [&] {
        const QString d = t.text(supplier, {QStringLiteral("Denominazione")});
        return collapse(d.isEmpty() ? joined(t.text(supplier, {QStringLiteral("Nome")}),
                                             t.text(supplier, {QStringLiteral("Cognome")}))
                                    : d);
    }();
    const QString customerName = [&] {
        const QString n = joined(t.text(customer, {QStringLiteral("Nome")}),
                                 t.text(customer, {QStringLiteral("Cognome")}));
        return collapse(n.isEmpty() ? t.text(customer, {QStringLiteral("Denominazione")}) : n);
    }();

    for (int body : bodies) {
        const int doc = t.path(body, kDocument);
        const QString number = t.text(doc, {QStringLiteral("Numero")});
        const QString date = dateText(t.text(doc, {QStringLiteral("Data")}));
        QStringList causali;
        for (int c : t.all(doc, {QStringLiteral("Causale")}))
            if (const QString s = collapse(t.node(c).text); !s.isEmpty())
                causali << s;
        const QString causale = causali.isEmpty()
                                    ? QStringLiteral("Fattura %1 del %2").arg(number, date)
                                    : causali.join(u' ');

        const std::vector<int> lines =
            t.all(body, {QStringLiteral("DatiBeniServizi"), QStringLiteral("DettaglioLinee")});
        QStringList descriptions;
        for (int l : lines)
            descriptions << collapse(t.text(l, {QStringLiteral("Descrizione")}));
        // Gathered once, because the search for the supply code goes through them up to twice and
        // the one for the customer code again.
        std::vector<int> managed; // AltriDatiGestionali, of every line
        for (int l : lines)
            for (int a : t.all(l, {QStringLiteral("AltriDatiGestionali")}))
                managed.push_back(a);
        auto kindOf = [&](int a) { return t.text(a, {QStringLiteral("TipoDato")}).toUpper(); };
        auto refText = [&](int a) { return t.text(a, {QStringLiteral("RiferimentoTesto")}); };

        QString pod;
        // The first pass looks only at entries whose kind is POD or PDR, the second at the others,
        // so a labelled code wins over a number of the same shape that comes earlier.
        for (int pass = 0; pass < 2 && pod.isEmpty(); ++pass)
            for (int a : managed) {
                const QString kind = kindOf(a);
                const bool named = kind == u"POD" || kind == u"PDR";
                if ((pass == 0) == named && pod.isEmpty())
                    pod = supplyCode(refText(a));
            }
        // This searches causali and not causale, whose fallback text holds the invoice number: one
        // of 14 digits would be taken for a supply code. The blank between the joined texts keeps
        // a code from running into its neighbour.
        if (pod.isEmpty())
            pod = supplyCode(causali.join(u' '));
        for (qsizetype i = 0; i < descriptions.size() && pod.isEmpty(); ++i)
            pod = supplyCode(descriptions[i]);

        QString customerCode;
        // The first entry with a text wins; one whose text is empty does not end the search.
        for (int a : managed)
            if (customerCode.isEmpty() && kindOf(a).contains(u"CLIENT"))
                customerCode = collapse(refText(a));

        const QString words = descriptions.join(u' ') + u' ' + causali.join(u' ');
        const QString tipo = tipoFromWords(words);

        QByteArray pdf;
        QString pdfName;
        // An attachment that cannot be used is passed over and the next one tried; the first PDF
        // that decodes is taken. When none does, the cards are still made, with pdf empty.
        for (int a : t.all(body, {QStringLiteral("Allegati")})) {
            const QString name = t.text(a, {QStringLiteral("NomeAttachment")});
            const QString format = t.text(a, {QStringLiteral("FormatoAttachment")});
            if (format.compare(u"PDF", Qt::CaseInsensitive) != 0 &&
                !name.endsWith(u".pdf", Qt::CaseInsensitive))
                continue;
            const int data = t.child(a, QStringLiteral("Attachment"));
            if (data < 0)
                continue;
            const QString &encoded = t.node(data).text;
            QByteArray letters(encoded.size(), Qt::Uninitialized);
            char *out = letters.data();
            // A character outside ASCII becomes '!', which is no base64 letter, so the decoding
            // fails. A plain cast could turn it into a valid letter: U+0141 would become 'A'.
            for (QChar c : encoded)
                if (c.unicode() > 32)
                    *out++ = char(c.unicode() < 128 ? c.unicode() : '!');
            letters.truncate(out - letters.data());
            const auto decoded =
                QByteArray::fromBase64Encoding(letters, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.isEmpty())
                continue;
            pdf = *decoded;
            // Keeps what follows the last slash or backslash of either kind: "docs\copia.pdf"
            // gives "copia.pdf".
            const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
            pdfName = attachments::storableName(name.mid(cut + 1));
            if (pdfName.isEmpty() || pdfName == u"." || pdfName == u"..")
                pdfName = QStringLiteral("Fattura %1.pdf").arg(attachments::storableName(number));
            // Needed when only the format said PDF: the name "copia" becomes "copia.pdf".
            if (!pdfName.endsWith(u".pdf", Qt::CaseInsensitive))
                pdfName += QStringLiteral(".pdf");
            break;
        }

        TScheda base;
        base[Field::Intestatario] = supplierName;
        base[Field::Causale] = causale;
        base[Field::CodContratto] = t.text(
            body, {QStringLiteral("DatiGenerali"), QStringLiteral("DatiContratto"),
                   QStringLiteral("IdDocumento")});
        base[Field::CodPod] = pod;
        base[Field::Esecutore] = customerName;
        base[Field::CodCliente] = customerCode;
        base[Field::Fattura] = number;
        base[Field::DataFat] = date;
        base[Field::Preavviso] = QStringLiteral("0");
        base[Field::Pagato] = kPaidNo;

        Draft draft;
        draft.tipoFromWords = tipo;
        draft.supplier = supplierName;
        draft.fileDescription =
            QStringLiteral("Fattura elettronica n. %1 del %2").arg(number, date);
        draft.pdf = pdf;
        draft.pdfName = pdfName;

        const std::vector<int> payments = t.all(
            body, {QStringLiteral("DatiPagamento"), QStringLiteral("DettaglioPagamento")});
        // Without payments the body gives a single card for the whole invoice, and its due date is
        // never set.
        if (payments.empty()) {
            draft.card = base;
            QString total = amountText(t.text(doc, {QStringLiteral("ImportoTotaleDocumento")}));
            if (total.isEmpty()) {
                // With no usable total, the taxable amounts and taxes of the summary rows are
                // added up: 71.64 and 15.76 give "87,40". Rounding removes the binary remainders
                // of the sum.
                double sum = 0;
                bool any = false;
                for (int r : t.all(body, {QStringLiteral("DatiBeniServizi"),
                                          QStringLiteral("DatiRiepilogo")}))
                    for (const char *part : {"ImponibileImporto", "Imposta"})
                        if (const auto v = amount::read(
                                t.text(r, {QString::fromLatin1(part)}).replace(u'.', u','))) {
                            sum += *v;
                            any = true;
                        }
                // Tells a sum of zero from no readable part at all, which leaves the amount empty.
                if (any)
                    total = amount::normalise(amount::writeNumber(amount::roundTo(sum, 2)));
            }
            draft.card[Field::Importo] = total;
            draft.card = asStored(draft.card);
            out.drafts.push_back(draft);
            continue;
        }
        int instalment = 0;
        for (int p : payments) {
            ++instalment;
            // Each payment starts from fresh copies, so a beneficiary or customer code set for one
            // instalment does not pass on to the next.
            Draft d = draft;
            TScheda &c = d.card;
            c = base;
            const QString beneficiary = collapse(t.text(p, {QStringLiteral("Beneficiario")}));
            if (!beneficiary.isEmpty())
                c[Field::Intestatario] = beneficiary;
            const QString way = paymentWay(t.text(p, {QStringLiteral("ModalitaPagamento")}));
            QString iban = t.text(p, {QStringLiteral("IBAN")});
            iban.remove(u' ');
            // The account holds the IBAN when there is one, otherwise the way of payment; in the
            // first case the way moves to the notes.
            c[Field::Conto] = iban.isEmpty() ? way : iban;
            c[Field::Importo] = amountText(t.text(p, {QStringLiteral("ImportoPagamento")}));
            const QString due = t.text(p, {QStringLiteral("DataScadenzaPagamento")});
            c[Field::DataSca] = due.isEmpty() ? QString() : dateText(due);
            if (c[Field::CodCliente].isEmpty())
                c[Field::CodCliente] = t.text(p, {QStringLiteral("CodicePagamento")});
            // The second of three payments by transfer with an IBAN gets "rata 2 di 3, bonifico";
            // a single payment without an IBAN gets no note.
            QStringList note;
            if (payments.size() > 1)
                note << QStringLiteral("rata %1 di %2").arg(instalment).arg(payments.size());
            if (!iban.isEmpty() && !way.isEmpty())
                note << way;
            c[Field::Note] = note.join(QStringLiteral(", "));
            // This must stay the last use of c, which refers into d: the next line moves d away.
            c = asStored(c);
            out.drafts.push_back(std::move(d));
        }
    }
    return out;
}

} // namespace einvoice
