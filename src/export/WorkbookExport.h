#pragma once
#include <QDate>
#include <QString>

// The archive for other programs: an Excel workbook (.xlsx) whose cells have real types, and
// a CSV file (RFC 4180, UTF-8) with the same columns. Both read the archive of a folder
// without ever creating or changing it, stream the cards one by one, and replace the target
// file only once it is complete.
namespace workbook {

inline constexpr const char *kXlsxName = "Bollette.xlsx";
inline constexpr const char *kCsvName = "Bollette.csv";

struct Outcome {
    bool ok = true;
    QString error;
    qint64 rows = 0;
};

// Amounts are numbers shown with two decimals and dates are dates shown dd/mm/yyyy, where
// their text reads as one (a text that does not stays text, so nothing is lost); codes and
// every other field are text. The header row is bold and frozen, with an autofilter.
// today places dates written without a year or with two digits.
Outcome writeXlsx(const QString &folder, const QString &path, const QDate &today);

// Every cell as the card holds it, trimmed; a header row; CRLF line ends; a cell with a
// comma, a double quote or a line break is quoted, with its quotes doubled.
Outcome writeCsv(const QString &folder, const QString &path);

// One CSV field as RFC 4180 writes it.
QString csvField(const QString &text);

} // namespace workbook
