/*
 * Reads day/month/year texts into calendar dates and writes dates back as text. One cursor moves
 * left to right, and the century and calendar are settled only once the whole text is consumed.
 */
#include "archive/DateText.h"

#include "base/Clock.h"

namespace datetext {

namespace {

struct Scanner {
    const QString &t;
    qsizetype i = 0;
    void skipBlanks()
    {
        while (i < t.size() && t.at(i) == u' ')
            ++i;
    }
    bool take(char16_t ch)
    {
        skipBlanks();
        if (i < t.size() && t.at(i) == ch) {
            ++i;
            return true;
        }
        return false;
    }
    // A run of digits that stops early once its value has reached 1000.
    bool number(int &value, int &digits)
    {
        skipBlanks();
        value = 0;
        digits = 0;
        // The bound on value prevents overflow: "20245" stops at 2024, and the leftover 5 makes
        // parse() fail.
        while (i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9' && value < 1000) {
            value = value * 10 + (t.at(i).unicode() - u'0');
            ++digits;
            ++i;
        }
        return digits > 0;
    }
};

} // namespace

std::optional<QDate> parse(const QString &text, int currentYear)
{
    Scanner s{text};
    int day, month, year, digits;
    if (!s.number(day, digits) || !s.take(u'/') || !s.number(month, digits))
        return std::nullopt;
    int yearDigits = 0;
    if (s.take(u'/')) {
        if (!s.number(year, yearDigits))
            return std::nullopt;
        s.take(u'/');
    } else {
        year = currentYear;
    }
    s.skipBlanks();
    if (s.i != text.size())
        return std::nullopt;
    // With currentYear 2025 the window starts at 1975: 80 becomes 1980, while 74 gives 1974 and
    // moves on to 2074. Three digits stay as written; a missing year leaves yearDigits at 0.
    if (yearDigits >= 1 && yearDigits <= 2) {
        const int start = currentYear - 50;
        year += (start / 100) * 100;
        if (year < start)
            year += 100;
    }
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    const QDate d(year, month, day);
    // Rejects days the month lacks, so 29/02 without a year reads only when currentYear is a leap
    // year.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<QDate> parse(const QString &text) { return parse(text, appclock::today().year()); }

QString write(const QDate &date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

} // namespace datetext
