/*
 * Builds invented Italian bills, receipts and instalment notices, each paired with the field
 * values that should be read from it, and renders them as a PDF, a scan or a photo. A builder
 * fills a Bill with pages of text placed in millimetres and with expected values in one plain
 * form: amounts as 1234,56 and dates as dd/mm/yyyy, however the page prints them. bills() gathers
 * the ordinary ones and adds a derived reason, while the receipts and instalment notices bypass
 * that step and carry their full expectations. writePdf and scanOf share paintPage, and scanOf in
 * turn feeds scanWithCode and writePhoto. Nothing is kept between calls.
 */
#include "BillFixtures.h"

#include "scan/PaymentCode.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace billfixtures {

namespace {

using F = Field;

// Makes one piece of text for a page: x and y are millimetres from the top left corner, y being
// the baseline, and the size is in points. The braces fill Item in member order, so a change to
// that order must be followed here.
Item at(double x, double y, const QString &text, double points = 10, bool bold = false) {
    return Item{x, y, text, points, bold};
}

// The lines every bill of ours carries at its foot, with amounts and dates of other things.
QList<Item> foot(double y) {
    // The callers pass 280, which puts the two baselines at 280 and 285 mm on a page 297 mm high,
    // well below the rest of the text.
    return {at(15, y, QStringLiteral("Servizio clienti 800 000 000 - dal lunedì al venerdì"), 8),
            at(15, y + 5, QStringLiteral("Documento di prova, dati inventati."), 8)};
}

// Most values share a string with their label here, while the breakdown splits label and amount
// into two items on one baseline. The total to find, 84,50, stands among other amounts such as
// 76,82 and 7,68, and the due date 15/01/2027 stands apart from the invoice date 05/12/2026.
Bill luce() {
    Bill b;
    b.name = QStringLiteral("luce");
    b.kind = QStringLiteral("luce");
    QList<Item> p = {
        at(15, 15, QStringLiteral("Luce Chiara S.p.A."), 16, true),
        at(15, 22, QStringLiteral("Via dell'Energia 1, 20100 Milano - P.IVA 01234567897"), 8),
        at(120, 40, QStringLiteral("Mario Rossi"), 11),
        at(120, 46, QStringLiteral("Via Roma 10, 40100 Bologna"), 11),
        at(15, 60, QStringLiteral("Bolletta per la fornitura di energia elettrica"), 12, true),
        at(15, 70, QStringLiteral("Fattura n. 2026/000123 del 05/12/2026"), 11),
        at(15, 77, QStringLiteral("Titolare del contratto: Mario Rossi"), 10),
        at(15, 83, QStringLiteral("Codice cliente: 30012345"), 10),
        at(15, 89, QStringLiteral("Codice POD: IT001E12345678"), 10),
        at(15, 105, QStringLiteral("Totale da pagare: € 84,50"), 14, true),
        at(15, 113, QStringLiteral("Da pagare entro il 15/01/2027"), 12, true),
        at(15, 130, QStringLiteral("Sintesi degli importi"), 11, true),
        at(15, 138, QStringLiteral("Spesa per la materia energia"), 10),
        at(150, 138, QStringLiteral("€ 52,10"), 10),
        at(15, 144, QStringLiteral("Spesa per il trasporto e la gestione del contatore"), 10),
        at(150, 144, QStringLiteral("€ 18,72"), 10),
        at(15, 150, QStringLiteral("Totale imponibile"), 10),
        at(150, 150, QStringLiteral("€ 76,82"), 10),
        at(15, 156, QStringLiteral("IVA 10%"), 10),
        at(150, 156, QStringLiteral("€ 7,68"), 10),
        at(15, 170, QStringLiteral("Consumo del periodo: 245 kWh"), 10),
        at(15, 180, QStringLiteral("Pagamento con domiciliazione bancaria su IBAN IT** **** 1234"),
           10),
    };
    p << foot(280);
    b.pages = {p};
    // Intestatario is the party that gets the money and Esecutore the customer who pays, here and
    // in the other bills, even where the page uses the word differently. The IBAN on this page is
    // masked, so the expected Conto is the way of paying and not an account number.
    b.expected = {{F::Intestatario, QStringLiteral("Luce Chiara S.p.A.")},
                  {F::Esecutore, QStringLiteral("Mario Rossi")},
                  {F::Importo, QStringLiteral("84,50")},
                  {F::DataSca, QStringLiteral("15/01/2027")},
                  {F::Fattura, QStringLiteral("2026/000123")},
                  {F::DataFat, QStringLiteral("05/12/2026")},
                  {F::CodCliente, QStringLiteral("30012345")},
                  {F::CodPod, QStringLiteral("IT001E12345678")},
                  {F::Conto, QStringLiteral("domiciliazione bancaria")}};
    return b;
}

// Two columns: the customer on the left, a table of labels and values on the right.
Bill gas() {
    Bill b;
    b.name = QStringLiteral("gas");
    b.kind = QStringLiteral("gas");
    // Values are found in two ways on this page: on the left they lie 6 mm under their label, on
    // the right they share its baseline, with labels at x 110 and values at x 165. The printed
    // word "Intestatario" heads the customer, Giulia Neri, who is expected as Esecutore.
    QList<Item> p = {
        at(15, 15, QStringLiteral("Metano Valle S.r.l."), 16, true),
        at(15, 22, QStringLiteral("Fornitura di gas naturale"), 9),
        at(15, 45, QStringLiteral("Intestatario"), 9, true),
        at(15, 51, QStringLiteral("Giulia Neri"), 10),
        at(15, 57, QStringLiteral("Via Po 3, 10100 Torino"), 10),
        at(15, 70, QStringLiteral("Codice PDR"), 9, true),
        at(15, 76, QStringLiteral("01234567890123"), 10),
        at(110, 45, QStringLiteral("Numero documento"), 10),
        at(165, 45, QStringLiteral("G-2026-88120"), 10),
        at(110, 52, QStringLiteral("Data emissione"), 10),
        at(165, 52, QStringLiteral("10/12/2026"), 10),
        at(110, 59, QStringLiteral("Numero cliente"), 10),
        at(165, 59, QStringLiteral("7700451"), 10),
        at(110, 66, QStringLiteral("Importo da pagare"), 10, true),
        at(165, 66, QStringLiteral("1.234,56 €"), 10, true),
        at(110, 73, QStringLiteral("Scadenza"), 10, true),
        at(165, 73, QStringLiteral("08/01/2027"), 10, true),
        at(15, 100, QStringLiteral("Consumi fatturati: 980 Smc"), 10),
        at(15, 106, QStringLiteral("Saldo precedente: € 0,00"), 10),
        at(15, 112, QStringLiteral("Totale servizi di vendita € 1.002,10"), 10),
        at(15, 125, QStringLiteral("Pagabile con bollettino postale sul c/c n. 1234567"), 10),
    };
    p << foot(280);
    b.pages = {p};
    // The thousands dot and the euro sign go: "1.234,56 €" is expected as "1234,56". The PDR code
    // is kept as text, since as a number it would lose its leading zero. Conto is the postal
    // account alone, taken out of the sentence that names it.
    b.expected = {{F::Intestatario, QStringLiteral("Metano Valle S.r.l.")},
                  {F::Esecutore, QStringLiteral("Giulia Neri")},
                  {F::Importo, QStringLiteral("1234,56")},
                  {F::DataSca, QStringLiteral("08/01/2027")},
                  {F::Fattura, QStringLiteral("G-2026-88120")},
                  {F::DataFat, QStringLiteral("10/12/2026")},
                  {F::CodCliente, QStringLiteral("7700451")},
                  {F::CodPod, QStringLiteral("01234567890123")},
                  {F::Conto, QStringLiteral("1234567")}};
    return b;
}

// A table whose values sit under their headings, and a second page of details.
Bill acqua() {
    Bill b;
    b.name = QStringLiteral("acqua");
    b.kind = QStringLiteral("acqua");
    // Computed once and used twice: grouped in fours on the page, unbroken in the expected values.
    // For this input iban() gives check digits 60, so the page shows "IT60 X054 2811 1010 0000
    // 0123 456".
    const QString account = iban(QStringLiteral("X0542811101000000123456"));
    // Each heading at y 60 has its value at y 66 with the same x (15, 60, 105 and 150), and only
    // that shared x ties the two together. Moving one without the other would pair a value with
    // the wrong heading.
    QList<Item> p1 = {
        at(15, 15, QStringLiteral("Acque Limpide S.p.A."), 16, true),
        at(15, 22, QStringLiteral("Servizio idrico integrato"), 9),
        at(15, 40, QStringLiteral("Cliente: Paolo Galli"), 10),
        at(15, 46, QStringLiteral("Codice utente: U-558210"), 10),
        at(15, 60, QStringLiteral("Bolletta n."), 9, true),
        at(60, 60, QStringLiteral("Data bolletta"), 9, true),
        at(105, 60, QStringLiteral("Totale bolletta"), 9, true),
        at(150, 60, QStringLiteral("Scadenza"), 9, true),
        at(15, 66, QStringLiteral("A/2026/4471"), 10),
        at(60, 66, QStringLiteral("01/12/2026"), 10),
        at(105, 66, QStringLiteral("€ 63,20"), 10),
        at(150, 66, QStringLiteral("31/12/2026"), 10),
        at(15, 85, QStringLiteral("Consumo: 42 m3"), 10),
        at(15, 95, QStringLiteral("Paga con bonifico sul conto IBAN"), 10),
        at(15, 101, grouped(account), 10),
        at(15, 120, QStringLiteral("Il dettaglio a pagina 2"), 9),
    };
    // The rows add up to the total of the first page: 12,00 + 31,70 + 13,75 + 5,75 = 63,20. The
    // label "Totale bolletta" thus appears on both pages with one amount, and the two must be
    // changed together.
    QList<Item> p2 = {
        at(15, 15, QStringLiteral("Dettaglio della bolletta"), 12, true),
        at(15, 30, QStringLiteral("Quota fissa"), 10),
        at(150, 30, QStringLiteral("€ 12,00"), 10),
        at(15, 36, QStringLiteral("Quota variabile acquedotto"), 10),
        at(150, 36, QStringLiteral("€ 31,70"), 10),
        at(15, 42, QStringLiteral("Fognatura e depurazione"), 10),
        at(150, 42, QStringLiteral("€ 13,75"), 10),
        at(15, 48, QStringLiteral("IVA 10%"), 10),
        at(150, 48, QStringLiteral("€ 5,75"), 10),
        at(15, 56, QStringLiteral("Totale bolletta"), 10, true),
        at(150, 56, QStringLiteral("€ 63,20"), 10, true),
    };
    p2 << foot(280);
    // The pages are kept in reading order, which is also the order writePdf prints them in. The
    // foot was added to the second page only.
    b.pages = {p1, p2};
    b.expected = {{F::Intestatario, QStringLiteral("Acque Limpide S.p.A.")},
                  {F::Esecutore, QStringLiteral("Paolo Galli")},
                  {F::Importo, QStringLiteral("63,20")},
                  {F::DataSca, QStringLiteral("31/12/2026")},
                  {F::Fattura, QStringLiteral("A/2026/4471")},
                  {F::DataFat, QStringLiteral("01/12/2026")},
                  {F::CodCliente, QStringLiteral("U-558210")},
                  {F::Conto, account}};
    return b;
}

// Covers other ways of writing dates and accounts: "28 dicembre 2026" is expected as 28/12/2026
// and "20.01.2027" as 20/01/2027. The direct debit line has a masked account and becomes
// "domiciliazione bancaria". The previous balance equals the total, 29,90, so a match on the
// amount alone does not prove that the right line was read; the instalment of 5,00 is one more
// amount to pass over.
Bill telefono() {
    Bill b;
    b.name = QStringLiteral("telefono");
    b.kind = QStringLiteral("telefono");
    QList<Item> p = {
        at(15, 15, QStringLiteral("Onda Fibra S.p.A."), 16, true),
        at(15, 22, QStringLiteral("Internet e telefono di casa"), 9),
        at(15, 40, QStringLiteral("Fattura nr. T26-778812 emessa il 28 dicembre 2026"), 10),
        at(15, 47, QStringLiteral("Codice cliente 8800123456"), 10),
        at(15, 54, QStringLiteral("Destinatario: Elena Conti"), 10),
        at(15, 70, QStringLiteral("Totale fattura 29,90 €"), 13, true),
        at(15, 78, QStringLiteral("Scade il 20.01.2027"), 12),
        at(15, 95, QStringLiteral("Saldo precedente 29,90 €"), 10),
        at(15, 101, QStringLiteral("Rata modem 1 di 24: 5,00 €"), 10),
        at(15, 107, QStringLiteral("Traffico incluso 100 GB"), 10),
        at(15, 115, QStringLiteral("Addebito diretto SDD sul conto IT** ***** 9876"), 10),
    };
    p << foot(280);
    b.pages = {p};
    b.expected = {{F::Intestatario, QStringLiteral("Onda Fibra S.p.A.")},
                  {F::Esecutore, QStringLiteral("Elena Conti")},
                  {F::Importo, QStringLiteral("29,90")},
                  {F::DataSca, QStringLiteral("20/01/2027")},
                  {F::Fattura, QStringLiteral("T26-778812")},
                  {F::DataFat, QStringLiteral("28/12/2026")},
                  {F::CodCliente, QStringLiteral("8800123456")},
                  {F::Conto, QStringLiteral("domiciliazione bancaria")}};
    return b;
}

// A notice whose headings stand over their values, with the creditor's name printed twice, once at
// the top and once under "Ente creditore". The kind is "pagoPA", which differs from the bill's own
// name. The last line, with 85 and 3, holds numbers that are neither amounts nor codes.
Bill tari() {
    Bill b;
    b.name = QStringLiteral("tari");
    b.kind = QStringLiteral("pagoPA");
    // The page shows this number in groups of four, while CodCliente expects it without spaces, so
    // whoever reads the page has to join the groups again.
    const QString code = notice(QStringLiteral("3026000000457001"));
    QList<Item> p = {
        at(15, 15, QStringLiteral("Comune di Villafiore"), 16, true),
        at(15, 22, QStringLiteral("Tassa sui rifiuti (TARI) 2026"), 10),
        at(15, 40, QStringLiteral("AVVISO DI PAGAMENTO pagoPA"), 12, true),
        at(15, 50, QStringLiteral("Avviso n. TARI-2026-00457"), 10),
        at(15, 56, QStringLiteral("Data avviso 20/11/2026"), 10),
        at(15, 70, QStringLiteral("Ente creditore"), 9, true),
        at(15, 76, QStringLiteral("Comune di Villafiore"), 10),
        at(110, 70, QStringLiteral("Destinatario dell'avviso"), 9, true),
        at(110, 76, QStringLiteral("Franco Russo"), 10),
        at(15, 95, QStringLiteral("Importo"), 9, true),
        at(60, 95, QStringLiteral("Da pagare entro il"), 9, true),
        at(15, 101, QStringLiteral("156,00 euro"), 12, true),
        at(60, 101, QStringLiteral("31/01/2027"), 12, true),
        at(15, 115, QStringLiteral("Codice avviso"), 9, true),
        at(15, 121, grouped(code), 11),
        at(15, 135, QStringLiteral("Superficie: 85 m3, componenti: 3"), 9),
    };
    p << foot(280);
    b.pages = {p};
    b.expected = {{F::Intestatario, QStringLiteral("Comune di Villafiore")},
                  {F::Importo, QStringLiteral("156,00")},
                  {F::DataSca, QStringLiteral("31/01/2027")},
                  {F::Fattura, QStringLiteral("TARI-2026-00457")},
                  {F::DataFat, QStringLiteral("20/11/2026")},
                  {F::CodCliente, code},
                  {F::Conto, QStringLiteral("PagoPA")}};
    return b;
}

// A notice with a payment reason of its own and no invoice number. Causale is therefore spelled
// out in the expected values, and bills() leaves it as it is. The meals line multiplies out to the
// amount due, 19 × 2,40 = 45,60, but the unit price must not be taken for it.
Bill mensa() {
    Bill b;
    b.name = QStringLiteral("mensa");
    b.kind = QStringLiteral("pagoPA");
    // Unlike the notice number in tari(), this one is printed unbroken and on the same line as its
    // label.
    const QString code = notice(QStringLiteral("3027000000088120"));
    QList<Item> p = {
        at(15, 15, QStringLiteral("Istituto Comprensivo Monte Sereno"), 15, true),
        at(15, 22, QStringLiteral("Avviso di pagamento pagoPA"), 10),
        at(15, 40, QStringLiteral("Oggetto del pagamento: Mensa scolastica gennaio 2027"), 10),
        at(15, 47, QStringLiteral("Soggetto pagatore: Sara Fontana"), 10),
        at(15, 54, QStringLiteral("Numero avviso: ") + code, 10),
        at(15, 70, QStringLiteral("Importo da versare"), 11, true),
        at(80, 70, QStringLiteral("€ 45,60"), 11, true),
        at(15, 77, QStringLiteral("Scadenza"), 11, true),
        at(80, 77, QStringLiteral("10/02/2027"), 11, true),
        at(15, 95, QStringLiteral("Pasti consumati: 19, costo unitario € 2,40"), 9),
    };
    p << foot(280);
    b.pages = {p};
    b.expected = {{F::Intestatario, QStringLiteral("Istituto Comprensivo Monte Sereno")},
                  {F::Esecutore, QStringLiteral("Sara Fontana")},
                  {F::Causale, QStringLiteral("Mensa scolastica gennaio 2027")},
                  {F::Importo, QStringLiteral("45,60")},
                  {F::DataSca, QStringLiteral("10/02/2027")},
                  {F::CodCliente, code},
                  {F::Conto, QStringLiteral("PagoPA")}};
    return b;
}

// The yearly estimate of 1.280,00 is printed above the instalment of 320,00, and only the
// instalment is owed now. The page has a number but no issue date, so DataFat is not expected and
// bills() adds no Causale.
Bill condominio() {
    Bill b;
    b.name = QStringLiteral("condominio");
    b.kind = QStringLiteral("condominio");
    // The whole IBAN is printed in one run after its label, so the page and the expected Conto
    // hold the same characters, with no spaces to take out.
    const QString account = iban(QStringLiteral("Z0306909606100000063821"));
    QList<Item> p = {
        at(15, 15, QStringLiteral("Condominio Via dei Tigli 12"), 15, true),
        at(15, 22, QStringLiteral("Amministrazione: Studio Verdi, Via Dante 4, Firenze"), 9),
        at(15, 40, QStringLiteral("Avviso di pagamento n. 2027-03"), 11),
        at(15, 47, QStringLiteral("Condomino: Anna Bianchi"), 10),
        at(15, 54, QStringLiteral("Unità: scala B, interno 7"), 10),
        at(15, 70, QStringLiteral("Totale preventivo annuo 1.280,00"), 10),
        at(15, 77, QStringLiteral("Importo rata 320,00 €"), 12, true),
        at(15, 84, QStringLiteral("Scadenza 28/02/2027"), 12, true),
        at(15, 100, QStringLiteral("Bonifico a: IBAN ") + account, 10),
    };
    p << foot(280);
    b.pages = {p};
    b.expected = {{F::Intestatario, QStringLiteral("Condominio Via dei Tigli 12")},
                  {F::Esecutore, QStringLiteral("Anna Bianchi")},
                  {F::Importo, QStringLiteral("320,00")},
                  {F::DataSca, QStringLiteral("28/02/2027")},
                  {F::Fattura, QStringLiteral("2027-03")},
                  {F::Conto, account}};
    return b;
}

// Two dates compete: the policy runs out on 03/03/2028, but the payment is due on 03/03/2027, and
// only the second is DataSca. The net premium and the taxes, 338,00 + 74,30, make up the 412,30 to
// pay. The policy number goes to CodContratto rather than Fattura, so bills() adds no Causale.
Bill assicurazione() {
    Bill b;
    b.name = QStringLiteral("assicurazione");
    b.kind = QStringLiteral("assicurazione");
    QList<Item> p = {
        at(15, 15, QStringLiteral("Assicurazioni Quercia S.p.A."), 15, true),
        at(15, 22, QStringLiteral("Avviso di scadenza del premio"), 10),
        at(15, 40, QStringLiteral("Contraente: Luca Verdi"), 10),
        at(15, 47, QStringLiteral("Polizza n. RCA-55102"), 10),
        at(15, 54, QStringLiteral("Scadenza polizza 03/03/2028"), 10),
        at(15, 70, QStringLiteral("Premio da pagare € 412,30"), 12, true),
        at(15, 77, QStringLiteral("Da pagare entro il 03/03/2027"), 12, true),
        at(15, 90, QStringLiteral("Premio imponibile € 338,00 - imposte € 74,30"), 9),
    };
    p << foot(280);
    b.pages = {p};
    b.expected = {{F::Intestatario, QStringLiteral("Assicurazioni Quercia S.p.A.")},
                  {F::Esecutore, QStringLiteral("Luca Verdi")},
                  {F::Importo, QStringLiteral("412,30")},
                  {F::DataSca, QStringLiteral("03/03/2027")},
                  {F::CodContratto, QStringLiteral("RCA-55102")}};
    return b;
}

// A bill that leaves nothing to pay. The printed total is -12,30, so the expected Importo is 0,00
// and the credit goes to Note as a positive amount. No due date is printed and none is expected.
Bill credito() {
    Bill b;
    b.name = QStringLiteral("credito");
    b.kind = QStringLiteral("luce");
    QList<Item> p = {
        at(15, 15, QStringLiteral("Sole Verde Energia S.r.l."), 15, true),
        at(15, 30, QStringLiteral("Bolletta n. SV-99017 del 02/12/2026"), 10),
        at(15, 37, QStringLiteral("Cliente: Marco Esposito"), 10),
        at(15, 44, QStringLiteral("POD IT002E87654321"), 10),
        at(15, 60, QStringLiteral("Conguaglio dei consumi stimati"), 10),
        at(15, 67, QStringLiteral("Totale a credito -12,30 €"), 12, true),
        at(15, 74, QStringLiteral("Il credito sarà scalato dalla prossima bolletta."), 9),
    };
    p << foot(280);
    b.pages = {p};
    b.expected = {{F::Intestatario, QStringLiteral("Sole Verde Energia S.r.l.")},
                  {F::Esecutore, QStringLiteral("Marco Esposito")},
                  {F::Importo, QStringLiteral("0,00")},
                  {F::Fattura, QStringLiteral("SV-99017")},
                  {F::DataFat, QStringLiteral("02/12/2026")},
                  {F::CodPod, QStringLiteral("IT002E87654321")},
                  {F::Note, QStringLiteral("Bolletta a credito di 12,30 euro")}};
    return b;
}

// Every label here sits in the same string as its value, and the dates are printed both with dots
// and with slashes. The total of 97,15 appears twice under different labels and is one amount, not
// a conflict; compare twoAmounts(). "Intestatario della fornitura" names the customer, who is
// expected as Esecutore.
Bill gas2() {
    Bill b;
    b.name = QStringLiteral("gas2");
    b.kind = QStringLiteral("gas");
    QList<Item> p = {
        at(15, 15, QStringLiteral("Fiamma Blu S.p.A."), 16, true),
        at(15, 35, QStringLiteral("Fattura numero F7781/2026"), 10),
        at(15, 41, QStringLiteral("Data di emissione 14.12.2026"), 10),
        at(15, 47, QStringLiteral("Codice cliente FB-004512"), 10),
        at(15, 53, QStringLiteral("PDR 09876543210987"), 10),
        at(15, 59, QStringLiteral("Intestatario della fornitura: Chiara Moretti"), 10),
        at(15, 75, QStringLiteral("Totale dovuto € 97,15"), 12, true),
        at(15, 82, QStringLiteral("Data scadenza 12/01/2027"), 12, true),
        at(15, 95, QStringLiteral("Totale iva € 17,52"), 10),
        at(15, 101, QStringLiteral("Totale bolletta € 97,15"), 10),
    };
    p << foot(280);
    b.pages = {p};
    b.expected = {{F::Intestatario, QStringLiteral("Fiamma Blu S.p.A.")},
                  {F::Esecutore, QStringLiteral("Chiara Moretti")},
                  {F::Importo, QStringLiteral("97,15")},
                  {F::DataSca, QStringLiteral("12/01/2027")},
                  {F::Fattura, QStringLiteral("F7781/2026")},
                  {F::DataFat, QStringLiteral("14/12/2026")},
                  {F::CodCliente, QStringLiteral("FB-004512")},
                  {F::CodPod, QStringLiteral("09876543210987")}};
    return b;
}

// Draws the items in list order, turning millimetres into device pixels with pxPerMm. Since
// drawText takes the baseline, the letters rise above y.
void paintPage(QPainter &painter, const QList<Item> &items, double pxPerMm) {
    painter.setPen(Qt::black);
    for (const Item &i : items) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in points is scaled by the resolution of the device, not by pxPerMm. The two must
        // describe the same resolution, or the text grows or shrinks while its position stays put.
        // At 300 dpi, 10 points are about 42 pixels.
        font.setPointSizeF(i.points);
        font.setBold(i.bold);
        painter.setFont(font);
        painter.drawText(QPointF(i.x * pxPerMm, i.y * pxPerMm), i.text);
    }
}

} // namespace

// Puts valid check digits in front of an Italian account code given without country and digits.
// The remainder is taken with the country letters and 00 moved to the end, as the IBAN standard
// asks, and then subtracted from 98. The letters must be capitals A to Z.
QString iban(const QString &bban) {
    const QString moved = bban + QStringLiteral("IT00");
    int rest = 0;
    for (QChar c : moved) {
        // Letters count from A = 10, so X is 88 - 65 + 10 = 33.
        const int v = c.isDigit() ? c.digitValue() : c.unicode() - 'A' + 10;
        // A letter stands for two decimal digits and so shifts the remainder by 100, a digit by
        // 10. Reducing at every step keeps the value below 10000, where the whole number would
        // overflow an int.
        rest = (v >= 10 ? rest * 100 + v : rest * 10 + v) % 97;
    }
    // The remainder lies between 0 and 96, so the check number lies between 2 and 98 and needs the
    // zero in front to fill two places. For X0542811101000000123456 the remainder is 38 and the
    // digits are 60.
    return QStringLiteral("IT%1%2").arg(98 - rest, 2, 10, QLatin1Char('0')).arg(bban);
}

// The check digits come from the scan code and are not worked out a second time here, so the
// notice numbers in these fixtures follow the rule used there.
QString notice(const QString &first16) {
    return first16 + scan::noticeCheckDigits(first16);
}

// Splits the text into fours from the left, with one space between groups and none at the end. The
// last group may be shorter: 27 characters give six groups of four and one of three. Empty input
// gives an empty string.
QString grouped(const QString &digits) {
    QStringList parts;
    for (qsizetype i = 0; i < digits.size(); i += 4)
        parts << digits.mid(i, 4);
    return parts.join(u' ');
}

// Gives a fresh list at each call, so callers may change what they get. The reason is added after
// all the builders have run, and only where both number and date are expected: luce gets "Fattura
// 2026/000123 del 05/12/2026", while condominio, which has no date, gets none. A new builder must
// be listed here to be found by bill().
QList<Bill> bills() {
    QList<Bill> all = {luce(),  gas(),        acqua(),         telefono(), tari(),
                       mensa(), condominio(), assicurazione(), credito(),  gas2()};
    // A bill without a reason of its own pays its invoice.
    for (Bill &b : all)
        if (!b.expected.contains(F::Causale) && b.expected.contains(F::Fattura) &&
            b.expected.contains(F::DataFat))
            b.expected.insert(F::Causale,
                              QStringLiteral("Fattura %1 del %2")
                                  .arg(b.expected.value(F::Fattura), b.expected.value(F::DataFat)));
    return all;
}

// Looks a bill up by its exact name among those of bills(), so the copy it returns already has the
// added reason. The whole list is built for each call. An unknown name gives a default Bill and no
// error.
Bill bill(const QString &name) {
    for (const Bill &b : bills())
        if (b.name == name)
            return b;
    return {};
}

// Makes a bill that contradicts itself: next to the 84,50 of luce, on the same baseline and under
// the same label, stands a second total of 48,50. Neither can be preferred, so Importo is taken
// out of the expected values.
Bill twoAmounts() {
    Bill b = bill(QStringLiteral("luce"));
    b.name = QStringLiteral("dueimporti");
    // Indexing page 0 relies on the lookup above having found "luce"; if that name changes in its
    // builder, it must change here too.
    b.pages[0] << at(120, 105, QStringLiteral("Totale da pagare: € 48,50"), 12, true);
    b.expected.remove(F::Importo);
    return b;
}

// Two proofs of payment. They do not pass through bills(), so no reason is derived for them and
// bill() does not find them by name.
QList<Bill> receipts() {
    Bill slip;
    slip.name = QStringLiteral("ricevuta-posta");
    slip.kind = QStringLiteral("ricevuta");
    // The outer braces are the list of pages and the inner ones the single page. The payee, the
    // customer and the account are those of the gas bill, so the slip can be set beside it.
    slip.pages = {{
        at(15, 15, QStringLiteral("BancoPosta - Ricevuta di versamento"), 13, true),
        at(15, 28, QStringLiteral("sul c/c n. 1234567"), 11),
        at(15, 35, QStringLiteral("di Euro 84,50"), 11),
        at(15, 42, QStringLiteral("intestato a: Metano Valle S.r.l."), 11),
        at(15, 49, QStringLiteral("eseguito da: Giulia Neri"), 11),
        at(110, 70, QStringLiteral("UFFICIO POSTALE BOLOGNA 12"), 11, true),
        at(110, 77, QStringLiteral("14/01/2027"), 12, true),
        at(110, 84, QStringLiteral("CRO 0042011700"), 10),
    }};
    // Timbro takes the number after "CRO" as text, with its leading zeros. The office and the date
    // have no label on the page and are known only by their form and place.
    slip.expected = {{F::Conto, QStringLiteral("1234567")},
                     {F::Importo, QStringLiteral("84,50")},
                     {F::Intestatario, QStringLiteral("Metano Valle S.r.l.")},
                     {F::Esecutore, QStringLiteral("Giulia Neri")},
                     {F::Ufficio, QStringLiteral("UFFICIO POSTALE BOLOGNA 12")},
                     {F::DataPag, QStringLiteral("14/01/2027")},
                     {F::Timbro, QStringLiteral("0042011700")}};
    Bill bank;
    bank.name = QStringLiteral("ricevuta-pagopa");
    bank.kind = QStringLiteral("ricevuta");
    // The creditor and the 156,00 printed here are those of the tari bill. The payment number is
    // labelled "IUR" this time, and the payment provider is expected as Ufficio.
    bank.pages = {{
        at(15, 15, QStringLiteral("Ricevuta di pagamento pagoPA"), 13, true),
        at(15, 28, QStringLiteral("Ente creditore: Comune di Villafiore"), 11),
        at(15, 35, QStringLiteral("Importo pagato: 156,00 €"), 11),
        at(15, 42, QStringLiteral("Data pagamento: 20/01/2027"), 11),
        at(15, 49, QStringLiteral("IUR: 0912345678"), 11),
        at(15, 56, QStringLiteral("Prestatore del servizio di pagamento: Banca Collina"), 11),
    }};
    bank.expected = {{F::Intestatario, QStringLiteral("Comune di Villafiore")},
                     {F::DataPag, QStringLiteral("20/01/2027")},
                     {F::Timbro, QStringLiteral("0912345678")},
                     {F::Ufficio, QStringLiteral("Banca Collina")}};
    return {slip, bank};
}

// Notices that are paid in parts. What the parts share stays in expected, while each instalment
// has its own entry in cards with amount, due date and note. Importo and DataSca are therefore
// left out of expected. Causale is written out in full because bills() does not handle these two.
QList<Bill> instalmentNotices() {
    Bill tari;
    tari.name = QStringLiteral("tari-rate");
    tari.kind = QStringLiteral("rifiuti");
    // The yearly amount of 360,00 is the sum of three instalments of 120,00 and is not a payment
    // of its own. Each instalment has number, date and amount in one line of text.
    tari.pages = {{
        at(15, 15, QStringLiteral("Comune di Borgoalto"), 16, true),
        at(15, 22, QStringLiteral("Tassa sui rifiuti (TARI) 2027 - avviso di pagamento"), 10),
        at(15, 40, QStringLiteral("Avviso n. TARI-2027-01188"), 10),
        at(15, 46, QStringLiteral("Data avviso 15/03/2027"), 10),
        at(110, 40, QStringLiteral("Destinatario: Franco Russo"), 10),
        at(110, 46, QStringLiteral("Via dei Mille 4, Borgoalto"), 10),
        at(15, 62, QStringLiteral("Importo annuo € 360,00 per 110 m2, 4 componenti"), 10),
        at(15, 70, QStringLiteral("Il pagamento è diviso in tre rate:"), 10),
        at(15, 80, QStringLiteral("Rata 1 - scadenza 16/04/2027 - € 120,00"), 11, true),
        at(15, 88, QStringLiteral("Rata 2 - scadenza 16/07/2027 - € 120,00"), 11, true),
        at(15, 96, QStringLiteral("Rata 3 - scadenza 16/10/2027 - € 120,00"), 11, true),
        at(15, 112, QStringLiteral("Si paga con bollettino postale o agli sportelli del Comune."),
           9),
    }};
    tari.pages[0] << foot(280);
    tari.expected = {{F::Intestatario, QStringLiteral("Comune di Borgoalto")},
                     {F::Esecutore, QStringLiteral("Franco Russo")},
                     {F::Fattura, QStringLiteral("TARI-2027-01188")},
                     {F::DataFat, QStringLiteral("15/03/2027")},
                     {F::Causale, QStringLiteral("Fattura TARI-2027-01188 del 15/03/2027")},
                     {F::Conto, QStringLiteral("bollettino di c/c postale")}};
    // One date for each instalment, in the order printed above. Adding an instalment means
    // changing this list, the loop bound and the "di 3" in the note.
    const char *tariDues[] = {"16/04/2027", "16/07/2027", "16/10/2027"};
    for (int i = 0; i < 3; ++i)
        tari.cards << QHash<Field, QString>{{F::Importo, QStringLiteral("120,00")},
                                            {F::DataSca, QString::fromLatin1(tariDues[i])},
                                            {F::Note, QStringLiteral("Rata %1 di 3").arg(i + 1)}};

    Bill condo;
    condo.name = QStringLiteral("condominio-rate");
    condo.kind = QStringLiteral("condominio");
    const QString account = iban(QStringLiteral("B0200811770000101234567"));
    // The same kind of plan as a table, with the number, date and amount of a row at x 15, 60 and
    // 110. The last row offers the whole sum at once, 250,00 + 250,00 + 200,00 = 700,00, on the
    // date of the first instalment. It is an alternative, so it gets no card.
    condo.pages = {{
        at(15, 15, QStringLiteral("Condominio Via dei Larici 5"), 15, true),
        at(15, 22, QStringLiteral("Amministratore: Studio Galli, Via Manzoni 8, Padova"), 9),
        at(15, 40, QStringLiteral("Avviso di pagamento n. 2027-014"), 11),
        at(15, 47, QStringLiteral("Data documento 10/01/2027"), 10),
        at(15, 54, QStringLiteral("Condomino: Anna Bianchi"), 10),
        at(15, 70, QStringLiteral("Gestione ordinaria 2027: quote a preventivo"), 11, true),
        at(15, 80, QStringLiteral("Rata"), 10, true),
        at(60, 80, QStringLiteral("Scadenza"), 10, true),
        at(110, 80, QStringLiteral("Importo"), 10, true),
        at(15, 87, QStringLiteral("1"), 10),
        at(60, 87, QStringLiteral("31/01/2027"), 10),
        at(110, 87, QStringLiteral("€ 250,00"), 10),
        at(15, 94, QStringLiteral("2"), 10),
        at(60, 94, QStringLiteral("30/04/2027"), 10),
        at(110, 94, QStringLiteral("€ 250,00"), 10),
        at(15, 101, QStringLiteral("3"), 10),
        at(60, 101, QStringLiteral("31/07/2027"), 10),
        at(110, 101, QStringLiteral("€ 200,00"), 10),
        at(15, 110, QStringLiteral("Unica soluzione"), 10, true),
        at(60, 110, QStringLiteral("31/01/2027"), 10, true),
        at(110, 110, QStringLiteral("€ 700,00"), 10, true),
        at(15, 125, QStringLiteral("Bonifico a: IBAN ") + account, 10),
    }};
    condo.pages[0] << foot(280);
    condo.expected = {{F::Intestatario, QStringLiteral("Condominio Via dei Larici 5")},
                      {F::Esecutore, QStringLiteral("Anna Bianchi")},
                      {F::Fattura, QStringLiteral("2027-014")},
                      {F::DataFat, QStringLiteral("10/01/2027")},
                      {F::Causale, QStringLiteral("Fattura 2027-014 del 10/01/2027")},
                      {F::Conto, account}};
    const char *condoDues[] = {"31/01/2027", "30/04/2027", "31/07/2027"};
    // The amounts differ here, so they are paired with the dates by index; both lists must keep
    // the order of the table rows.
    const char *condoAmounts[] = {"250,00", "250,00", "200,00"};
    for (int i = 0; i < 3; ++i)
        condo.cards << QHash<Field, QString>{{F::Importo, QString::fromLatin1(condoAmounts[i])},
                                             {F::DataSca, QString::fromLatin1(condoDues[i])},
                                             {F::Note, QStringLiteral("Rata %1 di 3").arg(i + 1)}};
    return {tari, condo};
}

// A receipt whose notice number is not in the printed text, so the expected CodCliente cannot come
// from reading the words alone. The notice, the creditor and the cents are kept beside the bill as
// separate values.
CodedReceipt codedReceipt() {
    CodedReceipt r;
    // Set before the expected values are filled in, because CodCliente copies it from there.
    r.notice = notice(QStringLiteral("3027000000091234"));
    r.creditor = QStringLiteral("00123450789");
    // Whole cents without a comma: 9850 is the 98,50 that is printed and expected, and the two
    // must be changed together.
    r.cents = QStringLiteral("9850");
    Bill &b = r.bill;
    b.name = QStringLiteral("ricevuta-tabaccheria");
    b.kind = QStringLiteral("ricevuta");
    b.pages = {{
        at(15, 15, QStringLiteral("Ricevuta di pagamento pagoPA"), 13, true),
        at(15, 26, QStringLiteral("Tabaccheria Il Faro, Via Marina 3, Portoverde"), 10),
        at(15, 36, QStringLiteral("Ente creditore: Comune di Portoverde"), 11),
        at(15, 43, QStringLiteral("Oggetto del pagamento: Trasporto scolastico 2027"), 11),
        at(15, 50, QStringLiteral("Data pagamento: 22/02/2027"), 11),
        at(15, 57, QStringLiteral("Codice identificativo: 7730118842"), 11),
        at(15, 64, QStringLiteral("Pagato presso: Tabaccheria Il Faro"), 11),
        at(15, 71, QStringLiteral("Totale pagato € 98,50"), 11),
    }};
    b.expected = {{F::Intestatario, QStringLiteral("Comune di Portoverde")},
                  {F::Causale, QStringLiteral("Trasporto scolastico 2027")},
                  {F::DataPag, QStringLiteral("22/02/2027")},
                  {F::Timbro, QStringLiteral("7730118842")},
                  {F::Ufficio, QStringLiteral("Tabaccheria Il Faro")},
                  // From the code.
                  {F::Importo, QStringLiteral("98,50")},
                  {F::CodCliente, r.notice},
                  {F::Conto, QStringLiteral("PagoPA")}};
    return r;
}

// Puts a symbol from an image file on the scanned receipt. The result is an error text, or an
// empty string on success. If the symbol cannot be read, page is left as the caller passed it.
QString scanWithCode(const CodedReceipt &receipt, const QString &symbolPng, QImage &page) {
    const QImage symbol(symbolPng);
    if (symbol.isNull())
        return QStringLiteral("cannot read %1").arg(symbolPng);
    // The page is tilted by 0.6 degrees before the symbol is added, so the text leans and the
    // symbol stays straight.
    page = scanOf(receipt.bill, 0, 0.6).convertToFormat(QImage::Format_RGB32);
    QPainter painter(&page);
    // About 30 mm a side at 300 dpi, sharp modules, right of the text.
    const int side = 354;
    // The left edge is at 2480 - 300 - 354 = 1826 pixels, which leaves 300 pixels, about 25 mm, to
    // the right edge of the page. The fast scaling repeats pixels and does not blend them, so no
    // grey appears between dark and light modules.
    painter.drawImage(QRect(2480 - 300 - side, 150, side, side),
                      symbol.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation));
    // The painter has to let go of the image before page is replaced by its grey version.
    painter.end();
    page = page.convertToFormat(QImage::Format_Grayscale8);
    return {};
}

// Writes one A4 sheet for each page of the bill, as text and not as a picture. The returned string
// is the path it was given, unlike in writePhoto, where a string with text in it means failure.
QString writePdf(const Bill &bill, const QString &path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the painter starts at the corner of the paper, so an x of 15 is 15 mm from
    // the edge. A margin would shift everything by its width.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(1200);
    QPainter painter(&writer);
    // Must use the same 1200 as the resolution set above; it comes to about 47.2 pixels for a
    // millimetre.
    const double pxPerMm = 1200 / 25.4;
    for (qsizetype i = 0; i < bill.pages.size(); ++i) {
        // The writer begins with a page already open, so a new one is asked for only from the
        // second onwards; otherwise the file would start with a blank sheet.
        if (i)
            writer.newPage();
        paintPage(painter, bill.pages[i], pxPerMm);
    }
    // Ending the painter completes the document, so the caller can open the file as soon as it has
    // the path.
    painter.end();
    return path;
}

// Draws one page as a grey A4 image at 300 dpi: 210 × 297 mm become 2480 × 3508 pixels. Positive
// degrees turn the text clockwise.
QImage scanOf(const Bill &bill, int page, double degrees) {
    QImage image(2480, 3508, QImage::Format_RGB32);
    // 300 dots per inch are 300 / 0.0254 = 11811 per metre. This is set before the painter starts
    // because it decides how large a point is, and it has to agree with the 300 / 25.4 used below.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    // A new image holds undefined pixels, so it needs a colour before anything is drawn on it.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (degrees != 0) {
        // The three steps turn the page about its centre. A rotation alone would turn it about the
        // top left corner and push the far text much further out of place.
        painter.translate(image.width() / 2.0, image.height() / 2.0);
        painter.rotate(degrees);
        painter.translate(-image.width() / 2.0, -image.height() / 2.0);
    }
    // value() gives an empty list for a page number out of range, so the result is then a blank
    // sheet and not a crash.
    paintPage(painter, bill.pages.value(page), 300 / 25.4);
    painter.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// Makes a photo-like picture at path by running ImageMagick on a straight scan. An empty string
// means that no error was seen; otherwise the text says what failed.
QString writePhoto(const Bill &bill, const QString &path) {
    // The folder and the page in it are deleted when this function returns, so the conversion has
    // to be waited for here.
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.png"));
    // The page as printed at 300 dpi, then photographed from above at a slant: 3000x4000 (12
    // megapixels), the page lying on a grey table, the light falling off towards one corner.
    if (!scanOf(bill).save(page))
        return QStringLiteral("cannot write %1").arg(page);
    // The order matters, as each step works on the result of the one before. The border makes the
    // width 2300 + 2 × 350 = 3000 and puts the page corners at 350,373 and 2650,3626, where the
    // perspective pairs start, so a new size or border means new pairs. The top ends up 2130
    // pixels wide and the bottom about 2420, as if the top were further away. The roll moves the
    // bright centre from 1500,2000 to 600,900, and multiplying darkens the rest.
    const QStringList args = {
        page,
        QStringLiteral("-resize"),
        QStringLiteral("2300x3253!"),
        QStringLiteral("-bordercolor"),
        QStringLiteral("#585048"),
        QStringLiteral("-border"),
        QStringLiteral("350x373"),
        QStringLiteral("-virtual-pixel"),
        QStringLiteral("edge"),
        QStringLiteral("-distort"),
        QStringLiteral("Perspective"),
        QStringLiteral("350,373 430,470  2650,373 2560,400  2650,3626 2720,3560  350,3626 "
                       "300,3700"),
        QStringLiteral("-crop"),
        QStringLiteral("3000x4000+0+0"),
        QStringLiteral("+repage"),
        QStringLiteral("("),
        QStringLiteral("-size"),
        QStringLiteral("3000x4000"),
        QStringLiteral("radial-gradient:#ffffff-#8c8c8c"),
        QStringLiteral("-roll"),
        QStringLiteral("-900-1100"),
        QStringLiteral(")"),
        QStringLiteral("-compose"),
        QStringLiteral("multiply"),
        QStringLiteral("-composite"),
        QStringLiteral("-seed"),
        QStringLiteral("17"),
        QStringLiteral("-attenuate"),
        QStringLiteral("0.4"),
        QStringLiteral("+noise"),
        QStringLiteral("Gaussian"),
        QStringLiteral("-quality"),
        QStringLiteral("88"),
        path};
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Together with the fixed seed, a single thread keeps the noise from depending on how threads
    // would share out the pixels.
    env.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    // The arguments reach the program as they are, with no shell between, so the brackets, "!" and
    // "#" need no escaping and the perspective points stay one argument despite their spaces.
    p.start(QStringLiteral("convert"), args);
    if (!p.waitForStarted())
        return QStringLiteral("ImageMagick's convert is missing (package imagemagick)");
    // Waits for up to two minutes, given in milliseconds.
    p.waitForFinished(120000);
    // A crash and a non-zero exit code both count as failure, and the program's own error output
    // becomes the message.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError());
    return {};
}

} // namespace billfixtures
