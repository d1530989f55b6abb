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

std::optional<PaymentCode> parsePagoPa(const QString &payload) {
    const QStringList parts = payload.split(u'|');
    if (parts.size() != 5 || parts[0] != QStringLiteral("PAGOPA") ||
        parts[1] != QStringLiteral("002"))
        return std::nullopt;
    if (!digitsOfLength(parts[2], 18) || !noticeCheckOk(parts[2]) || !digitsOfLength(parts[3], 11))
        return std::nullopt;
    const auto amount = cents(parts[4]);
    if (!amount)
        return std::nullopt;
    PaymentCode c;
    c.kind = CodeKind::PagoPaQr;
    c.notice = parts[2];
    c.creditor = parts[3];
    c.amountCents = *amount;
    return c;
}

// The codeline shared by the Code 128 and the Data Matrix: "18" notice "12" account "10"
// amount "3" document type, 50 characters from `at`.
bool parseCodeline(QStringView s, PaymentCode &c) {
    if (s.size() < 50 || s.mid(0, 2) != u"18" || s.mid(20, 2) != u"12" || s.mid(34, 2) != u"10" ||
        s.mid(46, 1) != u"3")
        return false;
    const QStringView notice = s.mid(2, 18), account = s.mid(22, 12), type = s.mid(47, 3);
    if (!digitsOfLength(notice, 18) || !noticeCheckOk(notice.toString()) ||
        !digitsOfLength(account, 12) || !digitsOfLength(type, 3))
        return false;
    const auto amount = cents(s.mid(36, 10));
    if (!amount || s.mid(36, 10).size() != 10)
        return false;
    c.notice = notice.toString();
    c.account = account.toString();
    c.amountCents = *amount;
    c.documentType = type.toString();
    return true;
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

std::optional<PaymentCode> parseDataMatrix(const QString &payload) {
    if (!payload.startsWith(QStringLiteral("codfase=NBPA;")) || payload.size() < kPayerCodeAt ||
        payload.size() > kMatrixLength)
        return std::nullopt;
    PaymentCode c;
    c.kind = CodeKind::PosteDataMatrix;
    if (!parseCodeline(QStringView(payload).mid(kPrefixLength, 50), c))
        return std::nullopt;
    if (QStringView(payload).mid(kFlagAt, 3) != u"1P1")
        return std::nullopt;
    const QString creditor = payload.mid(kCreditorAt, 11);
    if (!digitsOfLength(creditor, 11))
        return std::nullopt;
    c.creditor = creditor;
    c.payerFiscalCode = textField(payload, kPayerCodeAt, 16);
    if (!alphanumericUpper(c.payerFiscalCode))
        return std::nullopt;
    c.payerName = textField(payload, kPayerNameAt, 40);
    c.reason = textField(payload, kReasonAt, 110);
    return c;
}

std::optional<PaymentCode> parseCode128(const QString &payload) {
    if (payload.size() != 50)
        return std::nullopt;
    PaymentCode c;
    c.kind = CodeKind::PosteCode128;
    if (!parseCodeline(payload, c))
        return std::nullopt;
    return c;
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

std::optional<PaymentCode> parsePayload(const QString &payload) {
    const QString p = text::trim(payload);
    if (p.startsWith(QStringLiteral("PAGOPA|")))
        return parsePagoPa(p);
    if (p.startsWith(QStringLiteral("codfase=")))
        return parseDataMatrix(p);
    if (p.startsWith(QStringLiteral("18")))
        return parseCode128(p);
    return std::nullopt;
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
    add(Field::Conto, code.account);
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
    line(QStringLiteral("Conto corrente n.:"), code.account);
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
