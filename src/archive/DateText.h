#pragma once
#include <QDate>
#include <QString>
#include <optional>

// Date texts "dd/mm/yyyy" as the program writes them, and the lenient reading that decides
// whether a text is a date (blanks around numbers, an optional year, one trailing "/").
namespace datetext {

// The calendar date a text stands for, or nothing. currentYear places a missing year and
// years of one or two digits (the hundred years starting fifty years back).
std::optional<QDate> parse(const QString &text, int currentYear);
std::optional<QDate> parse(const QString &text); // current year of the clock

inline bool isValid(const QString &text, int currentYear) { return parse(text, currentYear).has_value(); }
inline bool isValid(const QString &text) { return parse(text).has_value(); }

// "dd/mm/yyyy".
QString write(const QDate &date);

} // namespace datetext
