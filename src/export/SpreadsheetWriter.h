#pragma once
#include <QByteArray>
#include <QString>

class ExportTable;

// Bollette.xls: one HTML table with the Office spreadsheet markup that makes Excel and other
// spreadsheet programs open it as a worksheet. Everything is one line of Windows-1252 bytes
// with no byte order mark.
namespace spreadsheet {

inline constexpr const char *kFileName = "Bollette.xls";

QByteArray head();      // the html tag up to the opening <tr> of the header row
QByteArray headerRow(); // the 18 bold title cells and </tr>
QByteArray end();       // </table></body></html>
// One data row: <tr>, the 18 cells trimmed with &, < and > written as character references,
// </tr>.
void appendRow(QByteArray &out, const ExportTable &table, qint64 row);
// The whole file in memory (small tables; the file writer streams).
QByteArray document(const ExportTable &table);

// Writes the file through a temporary file that replaces path only when complete, so a
// failure leaves any previous file whole. On failure returns false and sets error.
bool writeFile(const QString &path, const ExportTable &table, QString *error = nullptr);

} // namespace spreadsheet
