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

// Characters the code page lacks that no decomposition leads to a letter of it: the stroked,
// barred and dotless Latin letters and the typographic signs drawn like one it has.
struct LookAlike {
    char16_t ch;
    unsigned char byte;
};
// clang-format off
constexpr LookAlike kLookAlikes[] = {
    // Stroked, barred and hooked letters, dotless i and j.
    {0x0110, 'D'}, {0x0111, 'd'}, {0x0126, 'H'}, {0x0127, 'h'}, {0x0131, 'i'}, {0x0138, 'k'},
    {0x0141, 'L'}, {0x0142, 'l'}, {0x0166, 'T'}, {0x0167, 't'}, {0x0180, 'b'}, {0x0181, 'B'},
    {0x0187, 'C'}, {0x0188, 'c'}, {0x0189, 'D'}, {0x018A, 'D'}, {0x0191, 'F'}, {0x0193, 'G'},
    {0x0197, 'I'}, {0x0198, 'K'}, {0x0199, 'k'}, {0x019A, 'l'}, {0x019D, 'N'}, {0x019E, 'n'},
    {0x01A4, 'P'}, {0x01A5, 'p'}, {0x01AB, 't'}, {0x01AC, 'T'}, {0x01AD, 't'}, {0x01AE, 'T'},
    {0x01B2, 'V'}, {0x01B3, 'Y'}, {0x01B4, 'y'}, {0x01B5, 'Z'}, {0x01B6, 'z'}, {0x01E4, 'G'},
    {0x01E5, 'g'}, {0x0221, 'd'}, {0x0224, 'Z'}, {0x0225, 'z'}, {0x0234, 'l'}, {0x0235, 'n'},
    {0x0236, 't'}, {0x0237, 'j'}, {0x023A, 'A'}, {0x023B, 'C'}, {0x023C, 'c'}, {0x023D, 'L'},
    {0x023E, 'T'}, {0x0243, 'B'}, {0x0246, 'E'}, {0x0247, 'e'}, {0x0248, 'J'}, {0x0249, 'j'},
    {0x024C, 'R'}, {0x024D, 'r'}, {0x024E, 'Y'}, {0x024F, 'y'}, {0x0253, 'b'}, {0x0256, 'd'},
    {0x0257, 'd'}, {0x0260, 'g'}, {0x0266, 'h'}, {0x0268, 'i'}, {0x026B, 'l'}, {0x026C, 'l'},
    {0x026D, 'l'}, {0x0271, 'm'}, {0x0272, 'n'}, {0x0273, 'n'}, {0x027D, 'r'}, {0x0282, 's'},
    {0x0288, 't'}, {0x0289, 'u'}, {0x028B, 'v'}, {0x0290, 'z'}, {0x0291, 'z'},
    // Modifier letters drawn as quotes.
    {0x02B9, '\''}, {0x02BA, '"'}, {0x02BB, 0x91}, {0x02BC, 0x92}, {0x02BD, 0x91},
    {0x02C8, '\''}, {0x02CB, '`'}, {0x02CD, '_'}, {0x02D0, ':'},
    // Dashes and hyphens.
    {0x2010, '-'}, {0x2011, '-'}, {0x2012, '-'}, {0x2015, 0x97}, {0x2043, '-'}, {0x2212, '-'},
    {0xFE63, '-'}, {0xFF0D, '-'},
    // Spaces: the narrow and figure no-break spaces keep the line together as 0xA0 does.
    {0x2007, 0xA0}, {0x202F, 0xA0},
    // Quotes, primes, dots and slashes.
    {0x201B, 0x91}, {0x201F, 0x93}, {0x2032, '\''}, {0x2033, '"'}, {0x2035, '`'}, {0x2024, '.'},
    {0x2027, 0xB7}, {0x2044, '/'}, {0x2215, '/'}, {0x2216, '\\'}, {0x2217, '*'}, {0x2219, 0x95},
    {0x2223, '|'}, {0x2236, ':'}, {0x223C, '~'}, {0x2264, '<'}, {0x2265, '>'}, {0x25CF, 0x95},
};
// clang-format on

unsigned char lookAlike(char16_t ch)
{
    for (const LookAlike &l : kLookAlikes)
        if (l.ch == ch)
            return l.byte;
    return 0;
}

// Closest character the code page has: the plain look-alike of a letter or sign that has
// one, else what its decomposition starts with ("ā" -> "a", "Ő" -> "O", a full-width "Ａ" ->
// "A", the non-breaking hyphen -> "-"), else a question mark (Chinese, emoji ...).
unsigned char closestByte(char16_t ch, int depth = 0)
{
    if (const unsigned char b = lookAlike(ch))
        return b;
    const QString decomposed = QChar(ch).decomposition();
    if (decomposed.isEmpty() || depth > 4)
        return '?';
    const char16_t first = decomposed.at(0).unicode();
    // A decomposition into several characters counts only by its first letter ("ǆ" -> "d");
    // one into a single character is that character drawn otherwise.
    if (decomposed.size() > 1 && !QChar(first).isLetter())
        return '?';
    if (const unsigned char b = directByte(first); b != 0 && first != 0)
        return b;
    return closestByte(first, depth + 1);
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
