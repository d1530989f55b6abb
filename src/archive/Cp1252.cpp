#include "archive/Cp1252.h"

#include <algorithm>

namespace {

// 0x80-0x9F: the only block where Windows-1252 differs from Latin-1. The five holes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1 control of the same code, as Windows does,
// so that foreign bytes survive a read and a write unchanged.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

unsigned char directByte(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<unsigned char>(ch);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch)
            return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// Closest character the code page has: the base letter of a decomposable character
// ("ā" -> "a", "Ő" -> "O"), else a question mark.
unsigned char closestByte(char16_t ch)
{
    const QString decomposed = QChar(ch).decomposition();
    if (!decomposed.isEmpty()) {
        const unsigned char b = directByte(decomposed.at(0).unicode());
        if (b != 0 && QChar(decomposed.at(0)).isLetter())
            return b;
    }
    return '?';
}

} // namespace

namespace cp1252 {

unsigned char byteFor(char16_t ch) { return directByte(ch); }

QChar charFor(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHigh[byte - 0x80]);
    return QChar(byte);
}

int encodeInto(const QString &text, char *out, int maxBytes)
{
    int n = 0;
    const qsizetype len = text.size();
    for (qsizetype i = 0; i < len && n < maxBytes; ++i) {
        const char16_t ch = text.at(i).unicode();
        if (QChar::isHighSurrogate(ch) && i + 1 < len && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            out[n++] = '?';
            continue;
        }
        unsigned char b = directByte(ch);
        if (b == 0 && ch != 0)
            b = closestByte(ch);
        out[n++] = static_cast<char>(b);
    }
    return n;
}

QByteArray encode(const QString &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    out.resize(encodeInto(text, out.data(), int(out.size())));
    return out;
}

QString decode(const char *bytes, int length)
{
    if (length <= 0)
        return QString();
    // Outside 0x80-0x9F the code page is Latin-1, which Qt converts in wide steps.
    bool latin1 = true;
    for (int i = 0; i < length && latin1; ++i)
        latin1 = (static_cast<unsigned char>(bytes[i]) & 0xE0) != 0x80;
    if (latin1)
        return QString::fromLatin1(bytes, length);
    QString s(length, Qt::Uninitialized);
    QChar *d = s.data();
    for (int i = 0; i < length; ++i)
        d[i] = charFor(static_cast<unsigned char>(bytes[i]));
    return s;
}

void decodeInto(const char *bytes, int length, QString &out)
{
    out.resize(std::max(length, 0));
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    // Widen as Latin-1 (a loop the compiler vectorises), then mend the 0x80-0x9F block.
    bool high = false;
    for (int i = 0; i < length; ++i) {
        d[i] = b[i];
        high |= (b[i] & 0xE0) == 0x80;
    }
    if (high)
        for (int i = 0; i < length; ++i)
            if ((b[i] & 0xE0) == 0x80)
                d[i] = kHigh[b[i] - 0x80];
}

} // namespace cp1252
