/*
 * Turns amount texts into doubles and back. normalise() chains the steps: read() parses, roundTo()
 * keeps four decimals, writeNumber() prints, and the decimals are then padded. sumText() sends a
 * finite sum through that same path, so totals and single amounts look alike. The functions share
 * no state.
 */
#include "archive/Amount.h"

#include <cmath>
#include <cstdlib>

namespace amount {

double roundTo(double x, int n)
{
    long double m = 1;
    for (int i = 0; i < n; ++i)
        m *= 10;
    if (!std::isfinite(x))
        return x;
    // Adding 0.5 to the scaled magnitude and cutting the fraction rounds half up: -1.23456 with n
    // = 4 gives 12345.6, then 12346, then 1.2346, and the sign returns below.
    const long double mag = std::trunc(std::fabs(static_cast<long double>(x)) * m + 0.5L) / m;
    const double r = static_cast<double>(mag);
    if (r == 0.0)
        return 0.0;
    return x < 0 ? -r : r;
}

std::optional<double> read(const QString &text)
{
    qsizetype i = 0, e = text.size();
    while (i < e && text.at(i).unicode() <= 32)
        ++i;
    while (e > i && text.at(e - 1).unicode() <= 32)
        --e;
    QByteArray c;
    c.reserve(e - i + 1);
    // Yields 0 past the trimmed end, so the scan can look ahead without its own bounds checks.
    auto at = [&](qsizetype k) { return k < e ? text.at(k).unicode() : char16_t(0); };
    auto isDigit = [](char16_t ch) { return ch >= u'0' && ch <= u'9'; };
    if (at(i) == u'+' || at(i) == u'-')
        c.append(char(text.at(i++).unicode()));
    // Counts digits on both sides of the comma: ",5" and "5," are accepted, a lone "," is not.
    int mantissaDigits = 0;
    while (isDigit(at(i))) {
        c.append(char(text.at(i++).unicode()));
        ++mantissaDigits;
    }
    if (at(i) == u',') {
        c.append('.');
        ++i;
        while (isDigit(at(i))) {
            c.append(char(text.at(i++).unicode()));
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (at(i) == u'e' || at(i) == u'E') {
        c.append('e');
        ++i;
        if (at(i) == u'+' || at(i) == u'-')
            c.append(char(text.at(i++).unicode()));
        int expDigits = 0;
        while (isDigit(at(i))) {
            c.append(char(text.at(i++).unicode()));
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    // A leftover character rejects the whole text, so "1.234,50" fails at the point.
    if (i != e)
        return std::nullopt;
    char *end = nullptr;
    const double v = std::strtod(c.constData(), &end);
    if (end != c.constData() + c.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString writeNumber(double x)
{
    if (x == 0.0)
        return QStringLiteral("0");
    QString s = QString::number(x, 'g', 15);
    if (s.contains(u'e')) {
        // Too large or too small for the general form's fixed notation: write the same
        // 15 significant digits in fixed notation.
        const int exp10 = int(std::floor(std::log10(std::fabs(x))));
        // 1e15 gets no decimals; 0.00001234 has exponent -5 and gets 19.
        s = QString::number(x, 'f', std::max(0, 14 - exp10));
    }
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    s.replace(u'.', u',');
    return s;
}

QString sumText(double sum)
{
    if (!std::isfinite(sum))
        return QLatin1String(kUnrepresentable);
    return normalise(writeNumber(sum));
}

QString normalise(const QString &text)
{
    const auto x = read(text);
    if (!x)
        return QStringLiteral("0,00");
    QString s = writeNumber(roundTo(*x, 4));
    // "12" becomes "12,00" and "12,5" becomes "12,50"; "12,3456" stays.
    const qsizetype comma = s.indexOf(u',');
    if (comma < 0)
        s += QStringLiteral(",00");
    else if (s.size() - comma == 2)
        s += u'0';
    return s;
}

} // namespace amount
