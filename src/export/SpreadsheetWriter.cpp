#include "export/SpreadsheetWriter.h"

#include "export/ExportColumns.h"
#include "export/ExportTable.h"

#include "archive/SafeFile.h"

#include <QSaveFile>

#include <fcntl.h>

#include <array>
#include <cstring>
#include <future>
#include <utility>

namespace spreadsheet {

namespace {

// The header cells' widths, in the order of the exported columns.
constexpr int kHeaderWidth[exportcolumns::kCount] = {250, 200, 250, 250, 250, 250, 250, 250, 250,
                                                     250, 250, 200, 250, 300, 200, 200, 250, 150};

constexpr qsizetype kChunk = 1 << 20; // bytes gathered before each write

constexpr QByteArrayView kRowOpen = "<tr>";
constexpr QByteArrayView kRowClose = "</tr>";
constexpr QByteArrayView kCellOpen = "<td style=\"text-align: left;\">";
// A code cell is marked as text twice over: Excel reads the mso-number-format style, LibreOffice
// the sdnum attribute (Italian, text format "@"). Without them both turn "001234567890" into a
// number and drop its leading zeros.
constexpr QByteArrayView kCodeCellOpen =
    "<td style=\"text-align: left; mso-number-format:'\\@';\" sdnum=\"1040;0;@\">";

constexpr QByteArrayView cellOpen(int column) {
    return exportcolumns::kColumns[size_t(column)].kind == exportcolumns::Kind::Code ? kCodeCellOpen
                                                                                     : kCellOpen;
}
constexpr QByteArrayView kCellClose = "</td>";

template <qsizetype N> char *putFixed(char *p, const char *bytes) {
    std::memcpy(p, bytes, size_t(N));
    return p + N;
}

char *put(char *p, QByteArrayView bytes) {
    std::memcpy(p, bytes.data(), size_t(bytes.size()));
    return p + bytes.size();
}

// Whether any of the eight bytes of a word is &, < or > (the classic test for a zero byte,
// applied to the word xor each of them).
constexpr quint64 kOnes = 0x0101010101010101ULL;
constexpr quint64 kHighs = 0x8080808080808080ULL;
inline bool holdsSpecial(quint64 w) {
    auto zeroIn = [](quint64 x) { return ((x - kOnes) & ~x & kHighs) != 0; };
    return zeroIn(w ^ (kOnes * '&')) || zeroIn(w ^ (kOnes * '<')) || zeroIn(w ^ (kOnes * '>'));
}

char *putEscaped(char *p, QByteArrayView cell) {
    // The bytes of &, < and > are the same in Windows-1252 as in ASCII, and no other
    // character encodes to them, so escaping after encoding is exact. Most cells hold none of
    // them: eight bytes at a time are checked and copied as they are.
    const char *s = cell.data();
    const char *const end = s + cell.size();
    while (s < end) {
        if (end - s >= 8) {
            quint64 w;
            std::memcpy(&w, s, 8);
            if (!holdsSpecial(w)) {
                std::memcpy(p, s, 8);
                p += 8;
                s += 8;
                continue;
            }
        }
        switch (const char ch = *s++) {
        case '&':
            p = put(p, "&amp;");
            break;
        case '<':
            p = put(p, "&lt;");
            break;
        case '>':
            p = put(p, "&gt;");
            break;
        default:
            *p++ = ch;
        }
    }
    return p;
}

} // namespace

QByteArray head() {
    return QByteArrayLiteral(
        "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\""
        " xmlns:x=\"urn:schemas-microsoft-com:office:excel\""
        " xmlns=\"http://www.w3.org/TR/REC-html40\">"
        "<head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
        "<!--[if gte mso 9]><xml>"
        "<x:ExcelWorkbook>"
        "<x:ExcelWorksheets>"
        "<x:ExcelWorksheet>"
        "<x:Name>Riepilogo Bollette</x:Name>"
        "<x:WorksheetOptions>"
        "<x:Selected/>"
        "<x:Panes>"
        "<x:Pane>"
        "<x:Number>1</x:Number>"
        "<x:ActiveRow>3</x:ActiveRow>"
        "</x:Pane>"
        "</x:Panes>"
        "<x:ProtectContents>False</x:ProtectContents>"
        "<x:ProtectObjects>False</x:ProtectObjects>"
        "<x:ProtectScenarios>False</x:ProtectScenarios>"
        "</x:WorksheetOptions>"
        "</x:ExcelWorksheet>"
        "</x:ExcelWorksheets>"
        "</x:ExcelWorkbook>"
        "</xml><![endif]-->"
        "</head>"
        "<body>"
        "<table x:str>"
        "<tr>");
}

QByteArray headerRow() {
    QByteArray out;
    for (int c = 0; c < exportcolumns::kCount; ++c) {
        out.append("<td style=\"text-align: left; font-weight: bold;\" width=");
        out.append(QByteArray::number(kHeaderWidth[c]));
        out.append('>');
        out.append(exportcolumns::kColumns[size_t(c)].title);
        out.append("</td>");
    }
    out.append("</tr>");
    return out;
}

QByteArray end() {
    return QByteArrayLiteral("</table></body></html>");
}

namespace {

// Writes one row of cells straight into room made for the worst case (every byte escaped to
// five), since the export of a large archive is mostly this loop.
void appendCells(QByteArray &out, const std::array<QByteArrayView, ExportTable::kColumns> &cells) {
    qsizetype room = kRowOpen.size() + kRowClose.size() +
                     ExportTable::kColumns * (kCodeCellOpen.size() + kCellClose.size());
    for (const QByteArrayView &cell : cells)
        room += 5 * cell.size();
    const qsizetype start = out.size();
    out.resize(start + room);
    char *p = out.data() + start;
    // The columns are spelt out at compile time, so that every tag is copied with its size
    // known: a copy of unknown size costs more than the row's own bytes.
    p = putFixed<kRowOpen.size()>(p, kRowOpen.data());
    [&]<size_t... C>(std::index_sequence<C...>) {
        ((p = putFixed<cellOpen(C).size()>(p, cellOpen(C).data()), p = putEscaped(p, cells[C]),
          p = putFixed<kCellClose.size()>(p, kCellClose.data())),
         ...);
    }
    (std::make_index_sequence<ExportTable::kColumns>{});
    p = putFixed<kRowClose.size()>(p, kRowClose.data());
    out.truncate(p - out.constData());
}

} // namespace

void appendRow(QByteArray &out, const ExportTable &table, qint64 row) {
    std::array<QByteArray, ExportTable::kColumns> typed;
    std::array<QByteArrayView, ExportTable::kColumns> cells;
    const bool edits = table.hasEdits();
    for (int c = 0; c < ExportTable::kColumns; ++c) {
        if (edits && table.isEdited(row, c)) {
            typed[c] = table.cellBytes(row, c);
            cells[c] = typed[c];
        } else {
            cells[c] = table.storedBytes(row, c);
        }
    }
    appendCells(out, cells);
}

void appendRecordRow(QByteArray &out, const char *record) {
    std::array<QByteArrayView, ExportTable::kColumns> cells;
    for (int c = 0; c < ExportTable::kColumns; ++c) {
        const auto [bytes, length] = trimmedFieldBytes(record, ExportTable::fields()[c]);
        cells[c] = QByteArrayView(bytes, length);
    }
    appendCells(out, cells);
}

QByteArray document(const ExportTable &table) {
    QByteArray out = head() + headerRow();
    for (qint64 r = 0; r < table.rowCount(); ++r)
        appendRow(out, table, r);
    out.append(end());
    return out;
}

class FileWriter::Impl {
public:
    explicit Impl(const QString &path) : file(path) {}
    safefile::Destination file;
    // The chunk being written by a thread of its own while the next one is gathered; the
    // file is used by one thread at a time, since a chunk's write is awaited before the next.
    std::future<bool> writing;
    QByteArray written; // the chunk the thread writes, reused for the next one
};

FileWriter::FileWriter(const QString &path) : m_impl(new Impl(path)) {}

FileWriter::~FileWriter() {
    if (m_impl->writing.valid())
        m_impl->writing.wait();
    // Dropped before finish: the temporary file goes, the previous file stays.
    m_impl->file.cancel();
    delete m_impl;
}

bool FileWriter::fail(const QString &why) {
    m_error = why;
    m_impl->file.cancel();
    return false;
}

bool FileWriter::open() {
    // Unbuffered: a short write (a full disk, a file size limit) shows in write()'s count
    // instead of being lost in a buffered flush that still lets commit() succeed.
    if (!m_impl->file.open(QIODevice::Unbuffered))
        return fail(m_impl->file.errorString());
    m_buffer = head() + headerRow();
    m_buffer.reserve(kChunk + 64 * 1024);
    m_impl->written.reserve(kChunk + 64 * 1024);
    return true;
}

bool FileWriter::waitForWrite() {
    if (!m_impl->writing.valid())
        return true;
    if (m_impl->writing.get())
        return true;
    const QString why = m_impl->file.device().errorString();
    return fail(why);
}

bool FileWriter::flush() {
    // Copying a chunk into the page cache takes as long as gathering it: the two overlap.
    if (!waitForWrite())
        return false;
    m_total += m_buffer.size();
    std::swap(m_buffer, m_impl->written);
    m_buffer.resize(0); // keeps the capacity
    m_impl->writing = std::async(std::launch::async, [impl = m_impl] {
        QFileDevice &file = impl->file.device();
        const qint64 at = impl->file.isStream() ? 0 : file.pos();
        if (file.write(impl->written) != impl->written.size())
            return false;
        // The disk starts on each chunk at once, while the next ones are gathered, instead of
        // on the whole file at the closing sync: a large export waits for the disk only once
        // it is written. Only a hint: the closing sync still makes the file safe.
        if (const int fd = file.handle(); fd >= 0 && !impl->file.isStream())
            ::sync_file_range(fd, at, impl->written.size(), SYNC_FILE_RANGE_WRITE);
        return true;
    });
    return true;
}

bool FileWriter::flushIfFull() {
    return m_buffer.size() < kChunk || flush();
}

bool FileWriter::finish() {
    m_buffer.append(end());
    if (!flush() || !waitForWrite())
        return false;
    if (!m_impl->file.finish(m_total)) {
        m_error = m_impl->file.errorString();
        return false;
    }
    return true;
}

bool writeFile(const QString &path, const ExportTable &table, QString *error) {
    FileWriter writer(path);
    bool ok = writer.open();
    for (qint64 r = 0; ok && r < table.rowCount(); ++r) {
        appendRow(writer.buffer(), table, r);
        ok = writer.flushIfFull();
    }
    ok = ok && writer.finish();
    if (!ok && error)
        *error = writer.errorString();
    return ok;
}

} // namespace spreadsheet
