#include "scan/PaymentCode.h"

#include "archive/Amount.h"
#include "archive/Text.h"

#include <QStringList>

namespace scan {

namespace {

bool digitsOfLength(QStringView s, qsizetype n) {
    return s.size() == n && text::allDigits(s);
}

bool alphanumericUpper(QStringView s) {
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

// At most 10 digits: the value fits a qint64 and the amount box (99999999,99 is 11 chars).
std::optional<qint64> cents(QStringView digits) {
    if (digits.size() > 10 || !text::allDigits(digits))
        return std::nullopt;
    const qint64 v = digits.toLongLong();
    if (v <= 0)
        return std::nullopt;
    return v;
}

// A fixed-width text field of the Data Matrix: blanks around it dropped, control characters
// turned into blanks so that nothing odd reaches a box.
QString textField(const QString &payload, qsizetype from, qsizetype width) {
    if (from >= payload.size())
        return {};
    QString s = payload.mid(from, width);
    for (QChar &c : s)
        if (c.unicode() < 32 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            c = u' ';
    return text::trim(s);
}

// What parsing made of a payload: a code, a refusal (a payload of a known kind that fails a
// check: `why` says which), or neither (not a payment code at all).
struct Parsed {
    std::optional<PaymentCode> code;
    QString why;
};

Parsed refused(const QString &why) {
    return {std::nullopt, why};
}

const QString kNoticeDigits = QStringLiteral("il numero avviso non ha 18 cifre");
const QString kCheckDigits = QStringLiteral("cifre di controllo errate");
const QString kAmount = QStringLiteral("importo non valido");
const QString kCreditor =
    QStringLiteral("il codice fiscale dell'ente creditore non ha 11 cifre");

Parsed parsePagoPa(const QString &payload) {
    const QStringList parts = payload.split(u'|');
    if (parts.size() != 5)
        return refused(QStringLiteral("non ha i cinque campi previsti"));
    if (parts[1] != QStringLiteral("002"))
        return refused(QStringLiteral("versione %1 non riconosciuta").arg(parts[1].left(8)));
    if (!digitsOfLength(parts[2], 18))
        return refused(kNoticeDigits);
    if (!noticeCheckOk(parts[2]))
        return refused(kCheckDigits);
    if (!digitsOfLength(parts[3], 11))
        return refused(kCreditor);
    const auto amount = cents(parts[4]);
    if (!amount)
        return refused(kAmount);
    PaymentCode c;
    c.kind = CodeKind::PagoPaQr;
    c.notice = parts[2];
    c.creditor = parts[3];
    c.amountCents = *amount;
    return {c, {}};
}

// The codeline shared by the Code 128 and the Data Matrix: "18" notice "12" account "10"
// amount "3" document type, 50 characters from `at`. Returns why it fails, or nothing;
// *shaped tells whether its field markers are where they belong (a barcode of another kind
// that happens to start with "18" has them elsewhere).
QString codelineProblem(QStringView s, PaymentCode &c, bool *shaped) {
    *shaped = s.size() >= 50 && s.mid(0, 2) == u"18" && s.mid(20, 2) == u"12" &&
              s.mid(34, 2) == u"10" && s.mid(46, 1) == u"3";
    if (!*shaped)
        return QStringLiteral("riga dei dati non riconosciuta");
    const QStringView notice = s.mid(2, 18), account = s.mid(22, 12), type = s.mid(47, 3);
    if (!digitsOfLength(notice, 18))
        return kNoticeDigits;
    if (!noticeCheckOk(notice.toString()))
        return kCheckDigits;
    if (!digitsOfLength(account, 12))
        return QStringLiteral("il conto corrente non ha 12 cifre");
    if (!digitsOfLength(type, 3))
        return QStringLiteral("il tipo di documento non ha 3 cifre");
    const auto amount = cents(s.mid(36, 10));
    if (!amount || s.mid(36, 10).size() != 10)
        return kAmount;
    c.notice = notice.toString();
    c.account = account.toString();
    c.amountCents = *amount;
    c.documentType = type.toString();
    return {};
}

// Poste's Data Matrix: "codfase=NBPA;" then the codeline, "1P1", the creditor's fiscal code
// (11), the payer's fiscal code (16), the payer's name (40), the reason (110), a filler (12)
// and "A": 256 characters. Printers may drop the trailing blanks, so the text fields may be
// short or missing; everything up to the creditor's fiscal code must be there.
constexpr qsizetype kPrefixLength = 13;
constexpr qsizetype kFlagAt = kPrefixLength + 50; // "1P1"
constexpr qsizetype kCreditorAt = kFlagAt + 3;
constexpr qsizetype kPayerCodeAt = kCreditorAt + 11;
constexpr qsizetype kPayerNameAt = kPayerCodeAt + 16;
constexpr qsizetype kReasonAt = kPayerNameAt + 40;
constexpr qsizetype kMatrixLength = 256;

Parsed parseDataMatrix(const QString &payload) {
    if (!payload.startsWith(QStringLiteral("codfase=NBPA;")))
        return {};
    if (payload.size() < kPayerCodeAt || payload.size() > kMatrixLength)
        return refused(QStringLiteral("lunghezza non valida"));
    PaymentCode c;
    c.kind = CodeKind::PosteDataMatrix;
    bool shaped = false;
    if (const QString why = codelineProblem(QStringView(payload).mid(kPrefixLength, 50), c, &shaped);
        !why.isEmpty())
        return refused(why);
    if (QStringView(payload).mid(kFlagAt, 3) != u"1P1")
        return refused(QStringLiteral("riga dei dati non riconosciuta"));
    const QString creditor = payload.mid(kCreditorAt, 11);
    if (!digitsOfLength(creditor, 11))
        return refused(kCreditor);
    c.creditor = creditor;
    c.payerFiscalCode = textField(payload, kPayerCodeAt, 16);
    if (!alphanumericUpper(c.payerFiscalCode))
        return refused(QStringLiteral("codice fiscale del pagatore non valido"));
    c.payerName = textField(payload, kPayerNameAt, 40);
    c.reason = textField(payload, kReasonAt, 110);
    return {c, {}};
}

Parsed parseCode128(const QString &payload) {
    if (payload.size() != 50)
        return {};
    PaymentCode c;
    c.kind = CodeKind::PosteCode128;
    bool shaped = false;
    const QString why = codelineProblem(payload, c, &shaped);
    if (!shaped)
        return {}; // another barcode
    if (!why.isEmpty())
        return refused(why);
    return {c, {}};
}

Parsed parse(const QString &payload, CodeKind *kind) {
    const QString p = text::trim(payload);
    if (p.startsWith(QStringLiteral("PAGOPA|"))) {
        *kind = CodeKind::PagoPaQr;
        return parsePagoPa(p);
    }
    if (p.startsWith(QStringLiteral("codfase="))) {
        *kind = CodeKind::PosteDataMatrix;
        return parseDataMatrix(p);
    }
    if (p.startsWith(QStringLiteral("18"))) {
        *kind = CodeKind::PosteCode128;
        return parseCode128(p);
    }
    return {};
}

} // namespace

QString noticeCheckDigits(const QString &first16) {
    // 16 digits exceed no 64-bit value, but the remainder is taken digit by digit all the same
    // so that the rule reads as written: the 16-digit number modulo 93.
    int r = 0;
    for (QChar ch : first16)
        r = (r * 10 + (ch.unicode() - u'0')) % 93;
    return QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0'));
}

bool noticeCheckOk(const QString &notice) {
    if (!digitsOfLength(notice, 18))
        return false;
    if (notice.front() != u'3')
        return true;
    return notice.right(2) == noticeCheckDigits(notice.left(16));
}

std::optional<PaymentCode> parsePayload(const QString &payload, std::optional<RefusedCode> *why) {
    CodeKind kind = CodeKind::PagoPaQr;
    Parsed p = parse(payload, &kind);
    if (why)
        *why = p.why.isEmpty() ? std::nullopt : std::optional<RefusedCode>(RefusedCode{kind, p.why});
    return p.code;
}

QString refusalText(const RefusedCode &r) {
    // The pagoPA notice's code goes by "codice pagoPA" on the notice itself.
    const QString name =
        r.kind == CodeKind::PagoPaQr ? QStringLiteral("codice pagoPA") : kindName(r.kind);
    return QStringLiteral("%1 letto ma non valido: %2").arg(name, r.reason);
}

QString amountText(qint64 cents) {
    return amount::normalise(
        QStringLiteral("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')));
}

QString kindName(CodeKind kind) {
    switch (kind) {
    case CodeKind::PagoPaQr:
        return QStringLiteral("codice QR pagoPA");
    case CodeKind::PosteDataMatrix:
        return QStringLiteral("codice Data Matrix del bollettino postale");
    case CodeKind::PosteCode128:
        return QStringLiteral("codice a barre del bollettino postale");
    }
    return {};
}

QString kindKey(CodeKind kind) {
    switch (kind) {
    case CodeKind::PagoPaQr:
        return QStringLiteral("pagopa-qr");
    case CodeKind::PosteDataMatrix:
        return QStringLiteral("poste-datamatrix");
    case CodeKind::PosteCode128:
        return QStringLiteral("poste-code128");
    }
    return {};
}

QList<QPair<Field, QString>> cardValues(const PaymentCode &code) {
    QList<QPair<Field, QString>> values;
    auto add = [&](Field f, const QString &v) {
        if (!v.isEmpty())
            values.append({f, text::leftPart(v, fieldSpec(f).capacity)});
    };
    // A pagoPA payment goes to no postal account: the account box says how it was paid.
    add(Field::Conto, code.kind == CodeKind::PagoPaQr && code.account.isEmpty()
                          ? QString::fromLatin1(kPagoPaAccount)
                          : code.account);
    add(Field::Importo, amountText(code.amountCents));
    add(Field::Causale, code.reason);
    add(Field::Esecutore, code.payerName);
    add(Field::CodCliente, code.notice);
    return values;
}

QString fillQuestion(const PaymentCode &code) {
    QStringList lines;
    auto line = [&](const QString &label, const QString &value) {
        if (!value.isEmpty())
            lines << label + QStringLiteral(" ") + value;
    };
    line(QStringLiteral("Conto corrente n.:"),
         code.kind == CodeKind::PagoPaQr && code.account.isEmpty()
             ? QString::fromLatin1(kPagoPaAccount)
             : code.account);
    line(QStringLiteral("Importo: \u20ac"), amountText(code.amountCents));
    line(QStringLiteral("Causale:"), code.reason);
    line(QStringLiteral("Esecutore:"), code.payerName);
    line(QStringLiteral("Codice Cliente (numero avviso):"), code.notice);
    line(QStringLiteral("Codice fiscale dell'ente creditore:"), code.creditor);
    return QStringLiteral("È stato letto un %1 con questi dati:\r\n\r\n").arg(kindName(code.kind)) +
           lines.join(QStringLiteral("\r\n")) +
           QStringLiteral("\r\n\r\nSi vogliono riportare questi dati nei campi vuoti della "
                          "scheda?");
}

std::optional<PaymentCode> bestCode(const QList<PaymentCode> &codes) {
    std::optional<PaymentCode> best;
    for (const PaymentCode &c : codes)
        if (!best || cardValues(c).size() > cardValues(*best).size())
            best = c;
    return best;
}

} // namespace scan
