/*
 * Trims, folds, searches and compares texts by UTF-16 code unit, with fixed ASCII rules that do
 * not depend on the locale. Only the letters a to z and A to Z change case, so "è" and "È" stay
 * different in searches and comparisons.
 */
#include "archive/Text.h"

#include <cstring>

namespace text {

namespace {
inline char16_t foldUp(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
} // namespace

// Control characters go as well as spaces, but a no-break space (160) stays, unlike with
// QString::trimmed().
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
    const char16_t *hs = reinterpret_cast<const char16_t *>(haystack.constData());
    const char16_t *ns = reinterpret_cast<const char16_t *>(needle.constData());
    const char16_t first = foldUp(ns[0]);
    // A needle longer than the haystack never enters the loop. Looking for "BC" in "xAbc", the
    // first letter matches at i = 2, j reaches 2 and the result is true.
    for (qsizetype i = 0; i + n <= h; ++i) {
        if (foldUp(hs[i]) != first)
            continue;
        qsizetype j = 1;
        while (j < n && foldUp(hs[i + j]) == foldUp(ns[j]))
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

int compareFolded(const QString &a, const QString &b)
{
    // Lines of one list share long stretches (the padded bill type, the "  € " between pieces),
    // so equal code units are skipped without folding; only a difference is folded.
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *x = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *y = reinterpret_cast<const char16_t *>(b.constData());
    for (qsizetype i = 0; i < n; ++i) {
        // Four code units at a time while they are equal.
        while (i + 4 <= n && std::memcmp(x + i, y + i, 4 * sizeof(char16_t)) == 0)
            i += 4;
        // The skip by fours can end exactly at n, where no unit is left to compare.
        if (i == n)
            break;
        if (x[i] == y[i])
            continue;
        // Folding upwards decides the order of the signs between the two cases: "_" (95) sorts
        // after "a", which counts as 65.
        const char16_t fx = foldUp(x[i]), fy = foldUp(y[i]);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    // With no difference found, the shorter text sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// left() and right() return the whole text for a negative count; the clamp makes it empty instead.
QString leftPart(const QString &s, int n) { return s.left(std::max(0, n)); }
QString rightPart(const QString &s, int n) { return s.right(std::max(0, n)); }

// An empty text is not a number here, and digits of other scripts are refused.
bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace text
