#include "archive/Text.h"

namespace text {

namespace {
inline char16_t foldUp(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
} // namespace

QString trim(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

QString upperAscii(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        c = QChar(foldUp(c.unicode()));
    return r;
}

QString lowerAscii(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(char16_t(c.unicode() + 32));
    return r;
}

bool containsFolded(const QString &haystack, const QString &needle)
{
    const qsizetype n = needle.size(), h = haystack.size();
    if (n == 0)
        return true;
    for (qsizetype i = 0; i + n <= h; ++i) {
        qsizetype j = 0;
        while (j < n && foldUp(haystack.at(i + j).unicode()) == foldUp(needle.at(j).unicode()))
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

int compareFolded(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = foldUp(a.at(i).unicode()), y = foldUp(b.at(i).unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString leftPart(const QString &s, int n) { return s.left(std::max(0, n)); }
QString rightPart(const QString &s, int n) { return s.right(std::max(0, n)); }

} // namespace text
