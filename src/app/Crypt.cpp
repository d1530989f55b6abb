/*
 * Turns text into hexadecimal digits and back by XORing the low byte of each character with the
 * high byte of a running key. Both directions begin with the same key and step it by the cipher
 * byte, which one has just made and the other has just read, so their keys stay equal. Characters
 * must therefore be handled in order from the first.
 */
#include "app/Crypt.h"

#include "BuildConfig.h"

#include <QList>

namespace {

constexpr quint16 kStartKey = CARTUVIA_CIPHER_START;
constexpr quint16 kMultiplier = CARTUVIA_CIPHER_MULT;
constexpr quint16 kAddend = CARTUVIA_CIPHER_ADD;

// The sum is widened to unsigned 32 bits because quint16 operands would be multiplied as signed
// int, where overflow is undefined; the cast then keeps the low 16 bits.
quint16 advance(quint16 key, quint8 cipherByte) {
    return quint16((quint32(cipherByte) + key) * kMultiplier + kAddend);
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

namespace Crypt {

QString Encrypt(const QString &plain) {
    static const char kDigits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(plain.size() * 2);
    quint16 key = kStartKey;
    for (QChar c : plain) {
        // With key 0x1234, "A" (0x41) gives 0x41 ^ 0x12 = 0x53, written as "53".
        const quint8 b = quint8((c.unicode() & 0xFF) ^ (key >> 8));
        out += QLatin1Char(kDigits[b >> 4]);
        out += QLatin1Char(kDigits[b & 0xF]);
        key = advance(key, b);
    }
    return out;
}

std::optional<QString> Decrypt(const QString &cipher) {
    const qsizetype n = cipher.size() / 2;
    QList<quint8> bytes;
    bytes.reserve(n);
    // Every pair is converted before any plain text is given: one bad pair fails the whole call.
    for (qsizetype i = 0; i < n; ++i) {
        const int hi = hexValue(cipher[2 * i]);
        const int lo = hexValue(cipher[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.append(quint8(hi * 16 + lo));
    }
    QString out;
    out.reserve(n);
    quint16 key = kStartKey;
    for (quint8 b : bytes) {
        out += QChar(char16_t(b ^ (key >> 8)));
        key = advance(key, b);
    }
    return out;
}

} // namespace Crypt
