#pragma once
#include <QString>
#include <optional>

// Amount texts: euro with a comma as decimal separator, no thousands separator ("1234,50").
namespace amount {

// x rounded to n decimals (n <= 0 rounds to a whole number). Money rounds half away from
// zero: the magnitude is rounded half up and the sign kept, so -5 stays -5 and
// -1,23456 becomes -1,2346; a zero result carries no minus sign.
double roundTo(double x, int n);

// Reads an amount text: blanks around it, an optional sign, digits, optionally a comma and
// more digits, optionally an exponent (E or e, sign, digits). Anything else fails.
std::optional<double> read(const QString &text);

// Shortest general form with up to 15 significant digits, always fixed-point, comma as
// decimal separator, trailing decimal zeros and a bare comma dropped ("12,5", "12").
QString writeNumber(double x);

// The largest amount the record's 12-character amount box can write ("999999999999,99").
inline constexpr double kLargest = 999999999999.99;

// A sum as the totals show it (as normalise() writes it), or kUnrepresentable when the amounts
// added up beyond every number (an overflow): never "0,00" for a sum that is not zero.
inline constexpr char kUnrepresentable[] = "non rappresentabile";
QString sumText(double sum);

// What the amount box holds after it is left: "0,00" for empty or unreadable text,
// otherwise the number rounded to 4 decimals and written with at least two decimals.
QString normalise(const QString &text);

} // namespace amount
