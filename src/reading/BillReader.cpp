#include "reading/BillReader.h"

#include "archive/Text.h"
#include "scan/CodeReader.h"

#include <QRegularExpression>

namespace reading {

namespace {

// The payment code's values over the page's: the code carries them exactly.
void applyCode(BillFields &f, const scan::PaymentCode &code) {
    const QString how = howOfCode(code.kind == scan::CodeKind::PagoPaQr);
    for (const auto &[field, value] : scan::cardValues(code)) {
        // The payer's name on a code is often cut short: the page's full one stays.
        if (field == Field::Esecutore && !f.card[field].isEmpty())
            continue;
        if (field == Field::Causale && !f.card[field].isEmpty())
            continue;
        f.card[field] = value;
        f.disagreeing.removeAll(field);
        QString text = value;
        if (field == Field::Importo)
            text = scan::amountText(code.amountCents);
        f.sources.insert(int(field), ValueSource{code.page ? code.page : 1, how, text, {}});
    }
    if (code.amountCents > 0 && f.credit) {
        f.credit = false;
        f.card[Field::Note].clear();
    }
}

} // namespace

BillReading fromDocument(Document &&document, const QList<scan::PaymentCode> &codes) {
    BillReading r;
    r.document = std::move(document);
    if (!r.document.error.isEmpty()) {
        r.error = r.document.error;
        return r;
    }
    if (r.document.truncated)
        r.notice = QStringLiteral("lette solo le prime %1 pagine del file di %2: le pagine dopo "
                                  "la %1ª non sono state lette")
                       .arg(r.document.pages.size())
                       .arg(r.document.pageCount);
    const BillFields page = readFields(r.document);
    // One card per payment code of its own (a notice with two instalments prints two), the
    // page's other fields shared; the page's one due date then belongs to no code in particular.
    QList<scan::PaymentCode> distinct;
    for (const scan::PaymentCode &c : codes) {
        bool seen = false;
        for (const scan::PaymentCode &d : distinct)
            seen = seen || (d.notice == c.notice && d.amountCents == c.amountCents);
        if (!seen)
            distinct << c;
    }
    auto takeInstalment = [](BillFields &f, const Instalment &i) {
        f.card[Field::DataSca] = i.due;
        f.sources.insert(int(Field::DataSca), i.dueSource);
        if (f.card[Field::Note].isEmpty())
            f.card[Field::Note] = i.of ? QStringLiteral("Rata %1 di %2").arg(i.number).arg(i.of)
                                       : QStringLiteral("Rata %1").arg(i.number);
    };
    if (distinct.isEmpty() && page.instalments.size() > 1) {
        // A notice in instalments without codes: one card per instalment, the rest shared.
        for (const Instalment &i : page.instalments) {
            BillFields f = page;
            f.instalments.clear();
            f.card[Field::Importo] = i.amount;
            f.sources.insert(int(Field::Importo), i.amountSource);
            takeInstalment(f, i);
            r.cards << f;
        }
        return r;
    }
    // Codes beside a table of instalments: the household pays the instalments, so the code of
    // the single payment the page offers instead gives no card when each instalment has one.
    auto withAmount = [&](const QString &amount) {
        QList<qsizetype> at;
        for (qsizetype i = 0; i < distinct.size(); ++i)
            if (scan::amountText(distinct[i].amountCents) == amount)
                at << i;
        return at;
    };
    auto instalmentsOf = [&](const QString &amount) {
        QList<Instalment> at;
        for (const Instalment &i : page.instalments)
            if (i.amount == amount)
                at << i;
        return at;
    };
    if (page.instalments.size() > 1 && !page.single.amount.isEmpty() &&
        distinct.size() == page.instalments.size() + 1 &&
        instalmentsOf(page.single.amount).isEmpty() && withAmount(page.single.amount).size() == 1)
        distinct.removeAt(withAmount(page.single.amount).first());
    if (distinct.isEmpty()) {
        r.cards << page;
        return r;
    }
    for (const scan::PaymentCode &c : distinct) {
        BillFields f = page;
        if (distinct.size() > 1) {
            f.card[Field::DataSca].clear();
            f.sources.remove(int(Field::DataSca));
        }
        applyCode(f, c);
        // The instalment a code pays, when its amount is that of one instalment and one code;
        // or the single payment, by its amount.
        const QString amount = scan::amountText(c.amountCents);
        const QList<Instalment> paid = instalmentsOf(amount);
        if (paid.size() == 1 && withAmount(amount).size() == 1)
            takeInstalment(f, paid.first());
        else if (paid.isEmpty() && page.single.amount == amount) {
            f.card[Field::DataSca] = page.single.due;
            f.sources.insert(int(Field::DataSca), page.single.dueSource);
        }
        f.instalments.clear();
        r.cards << f;
    }
    return r;
}

namespace {

// Payment codes are printed on payment notices and postal slips, whose words say so; looking
// for a code costs a PDF page twenty times its words, so a bill that names no such way of
// paying is not searched.
bool mayCarryCode(const Document &d) {
    static const QRegularExpression words(
        QStringLiteral("pago\\s?pa|avviso|bollettin|c/c|cbill|postale|data\\s?matrix|qr"),
        QRegularExpression::CaseInsensitiveOption);
    for (const Page &p : d.pages)
        for (const Word &w : p.words)
            if (words.match(w.text).hasMatch())
                return true;
    return false;
}

} // namespace

QString howOfCode(bool qr) {
    return qr ? QStringLiteral("qr") : QStringLiteral("datamatrix");
}

BillReading readBill(const QString &path, const Limits &limits, const std::atomic_bool *cancel,
                     const QList<scan::PaymentCode> *known) {
    Document d = readDocument(path, limits, cancel);
    QList<scan::PaymentCode> codes;
    if (known)
        codes = *known;
    else if (d.error.isEmpty() && mayCarryCode(d) && scan::decoderAvailable())
        codes = scan::readFile(path).codes;
    return fromDocument(std::move(d), codes);
}

} // namespace reading
