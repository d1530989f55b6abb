#pragma once
#include <QString>

// Small text routines shared by every window and the command-line tool.
namespace text {

// Removes every character of code 32 or less from both ends; inner blanks stay.
QString trim(const QString &s);
// Case changes and case-insensitive matching touch the letters a-z only.
QString upperAscii(const QString &s);
QString lowerAscii(const QString &s);
// True when needle occurs in haystack with a-z folded to A-Z (an empty needle always occurs).
bool containsFolded(const QString &haystack, const QString &needle);
// List order: a-z folded to A-Z, then UTF-16 code units; a shorter prefix comes first.
int compareFolded(const QString &a, const QString &b);

// The first / last n characters; the whole text when it is shorter (n < 0 counts as 0).
QString leftPart(const QString &s, int n);
QString rightPart(const QString &s, int n);

// True when the text is not empty and holds the digits 0-9 only.
bool allDigits(QStringView s);

} // namespace text
