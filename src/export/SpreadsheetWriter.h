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

// One data row straight from a card's record bytes: the stored cells of the eighteen exported
// fields, exactly as a table row nobody typed over.
void appendRecordRow(QByteArray &out, const char *record);

// Writes the file through a temporary file that replaces path only when complete, so a
// failure leaves any previous file whole. On failure returns false and sets error.
bool writeFile(const QString &path, const ExportTable &table, QString *error = nullptr);

// The same file written row by row, for callers that never hold the whole table: open(),
// then rows appended to buffer() with flushIfFull() after each, then finish(). Any failure
// (or a writer dropped before finish) leaves the previous file whole.
class FileWriter
{
public:
    explicit FileWriter(const QString &path);
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    bool open();
    QByteArray &buffer() { return m_buffer; }
    bool flushIfFull();
    bool finish();
    QString errorString() const { return m_error; }

private:
    bool flush();
    bool waitForWrite();
    bool fail(const QString &why);

    class Impl;
    Impl *m_impl;
    QByteArray m_buffer;
    qint64 m_total = 0;
    QString m_error;
};

} // namespace spreadsheet
