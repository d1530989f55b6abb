/*
 * Writes the archive of a folder either as an Excel workbook or as CSV. Both writers go through
 * eachCard, which scans the records, counts them in the Outcome and calls back once per card; a
 * callback that returns false asks the scan to stop. The workbook is built in a temporary file,
 * then renamed over the target or copied into a stream, while the CSV goes line by line into a
 * safefile::Destination. Failures come back in the Outcome, with an archive error reported ahead
 * of a write error.
 */
#include "export/WorkbookExport.h"
#include "base/FileIo.h"

#include "archive/Amount.h"
#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/SafeFile.h"
#include "export/ExportColumns.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <array>
#include <cstdio>
#include <unistd.h>

namespace workbook {

namespace {

using exportcolumns::kColumns;
using exportcolumns::kCount;
using exportcolumns::Kind;

// workbook_close is also what frees the workbook, so early returns go through it too. It then
// still writes the temporary file, which is deleted afterwards because the QTemporaryFile is
// declared earlier and so destroyed later.
struct WorkbookClose {
    void operator()(lxw_workbook *w) const {
        if (w)
            workbook_close(w);
    }
};

// Widths are in characters, as Excel counts them. The kind decides first; only Text columns leave
// the switch and are told apart by field.
double widthOf(const exportcolumns::Column &c) {
    switch (c.kind) {
    case Kind::Amount:
        return 15;
    case Kind::Date:
        return 14;
    case Kind::Code:
        return 22;
    case Kind::Text:
        break;
    }
    if (c.field == Field::Note)
        return 40;
    if (c.field == Field::Pagato)
        return 9;
    return 28;
}

// Reads the archive in folder without creating it; fn gets each card's record.
template <typename Fn> bool eachCard(const QString &folder, Outcome &out, Fn fn) {
    QString why;
    const auto card = [&](const char *record, qint64) {
        // Counted before fn runs, so the first card sees rows equal to 1, and a card whose write
        // fails is counted too.
        ++out.rows;
        return fn(record);
    };
    // The out.ok test keeps an error that is already recorded from being overwritten.
    if (!Archive::scan(folder, Archive::Mode::ReadOnly, card, &why) && out.ok) {
        out.ok = false;
        out.error = QStringLiteral("impossibile leggere l'archivio: %1").arg(why);
    }
    return out.ok;
}

// Copies a finished file into a stream, a chunk at a time (a large workbook is not held in
// memory).
bool copyInto(const QString &from, const QString &path, QString *error) {
    QFile in(from);
    safefile::Destination dest(path);
    const auto fail = [&](const QString &why) {
        *error = QStringLiteral("impossibile scrivere %1: %2").arg(path, why);
        return false;
    };
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString());
    if (!dest.open())
        return fail(dest.errorString());
    qint64 total = 0;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // read returns an empty array both at the end and on failure; only error() tells them
        // apart.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return fail(in.errorString());
        if (dest.device().write(chunk) != chunk.size())
            return fail(dest.device().errorString());
        total += chunk.size();
    }
    if (!dest.finish(total))
        return fail(dest.errorString());
    return true;
}

Outcome failed(Outcome out, const QString &why) {
    out.ok = false;
    out.error = why;
    return out;
}

} // namespace

Outcome writeXlsx(const QString &folder, const QString &path, const QDate &today) {
    Outcome out;
    // The workbook is written beside the target under a temporary name and moved over it only
    // when whole, so a failure leaves a previous workbook as it was.
    // A stream (a FIFO, a device, standard output) cannot be replaced: the workbook, which the
    // library writes to a named file, is made in the temporary folder and copied into it.
    const bool stream = safefile::isStream(path);
    // Made in the target's own folder because rename cannot move a file to another file system.
    QTemporaryFile temp((stream ? QDir::tempPath() : QFileInfo(path).absolutePath()) +
                        QStringLiteral("/.Bollette-XXXXXX.xlsx"));
    if (!temp.open())
        return failed(out,
                      QStringLiteral("impossibile scrivere %1: %2").arg(path, temp.errorString()));
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    // Closing leaves the empty file on disk, which keeps the name reserved for the library to
    // write to by path.
    temp.close();

    // Constant memory: each row goes to disk once written, so a large archive stays small.
    lxw_workbook_options options{};
    // In this mode rows must be written in ascending order, as a finished row can no longer be
    // changed; the growing card count ensures that.
    options.constant_memory = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookClose> book(
        workbook_new_opt(tempName.constData(), &options));
    if (!book)
        return failed(out, QStringLiteral("impossibile creare la cartella di lavoro"));
    lxw_worksheet *sheet = workbook_add_worksheet(book.get(), "Bollette");
    lxw_format *header = workbook_add_format(book.get());
    format_set_bold(header);
    format_set_bottom(header, LXW_BORDER_THIN);
    lxw_format *money = workbook_add_format(book.get());
    format_set_num_format(money, "0.00");
    lxw_format *date = workbook_add_format(book.get());
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format *text = workbook_add_format(book.get());
    format_set_num_format(text, "@");

    for (int c = 0; c < kCount; ++c) {
        const auto &col = kColumns[size_t(c)];
        // The text format covers the whole code column, so a code typed later into an empty cell
        // also keeps its leading zeros.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widthOf(col),
                             col.kind == Kind::Code ? text : nullptr);
        worksheet_write_string(sheet, 0, lxw_col_t(c), col.title, header);
    }
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_error status = LXW_NO_ERROR;
    eachCard(folder, out, [&](const char *record) {
        // Row 0 holds the titles, so card 1 goes to row 1. A sheet has 1,048,576 rows: card
        // 1,048,575 takes the last one, and writing a cell for the next card returns an error that
        // ends the export.
        const auto row = lxw_row_t(out.rows);
        for (int c = 0; c < kCount && status == LXW_NO_ERROR; ++c) {
            const auto &col = kColumns[size_t(c)];
            const QString value = decodeField(record, col.field);
            if (value.isEmpty())
                continue;
            const auto column = lxw_col_t(c);
            if (col.kind == Kind::Amount) {
                // A value that parses is written and skips the rest; one that does not falls
                // through to the string write below.
                if (const auto x = amount::read(value)) {
                    status = worksheet_write_number(sheet, row, column, *x, money);
                    continue;
                }
            } else if (col.kind == Kind::Date) {
                if (const auto d = datetext::parse(value, today.year())) {
                    // The time parts stay zero for a pure date: 5 March 2024 goes in as 2024, 3,
                    // 5, 0, 0, 0.0 and shows as 05/03/2024.
                    lxw_datetime when{d->year(), d->month(), d->day(), 0, 0, 0.0};
                    status = worksheet_write_datetime(sheet, row, column, &when, date);
                    continue;
                }
            }
            status = worksheet_write_string(sheet, row, column, value.toUtf8().constData(),
                                            col.kind == Kind::Code ? text : nullptr);
        }
        return status == LXW_NO_ERROR;
    });
    if (status != LXW_NO_ERROR && out.ok)
        return failed(out, QStringLiteral("scrittura della cartella di lavoro non riuscita: %1")
                               .arg(QString::fromUtf8(lxw_strerror(status))));
    if (!out.ok)
        return out;
    // Set only now because the last row is known after the scan: three cards give rows 0 to 3, the
    // header included.
    worksheet_autofilter(sheet, 0, 0, lxw_row_t(out.rows), lxw_col_t(kCount - 1));
    // release() keeps the deleter from closing the workbook a second time. The file is assembled
    // during this call, so a full disk may show up only here.
    status = workbook_close(book.release());
    if (status != LXW_NO_ERROR)
        return failed(out, QStringLiteral("impossibile scrivere %1: %2")
                               .arg(path, QString::fromUtf8(lxw_strerror(status))));
    if (stream) {
        if (!copyInto(temp.fileName(), path, &out.error))
            out.ok = false;
        return out;
    }
    // On disk before it takes the old file's place.
    QFile written(temp.fileName());
    if (!written.open(QIODevice::ReadOnly) || !fileio::sync(written.handle()))
        return failed(out, QStringLiteral("impossibile scrivere %1").arg(path));
    written.close();
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists.
    if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0)
        return failed(out, QStringLiteral("impossibile sostituire %1").arg(path));
    // Turned off only after the rename, so every earlier failure still deletes the temporary file.
    temp.setAutoRemove(false);
    return out;
}

QString csvField(const QString &text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Quotes are doubled before the outer pair is added, or that pair would be doubled too: a "b",
    // c becomes "a ""b"", c".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

Outcome writeCsv(const QString &folder, const QString &path) {
    Outcome out;
    safefile::Destination dest(path);
    if (!dest.open())
        return failed(out,
                      QStringLiteral("impossibile scrivere %1: %2").arg(path, dest.errorString()));
    QFileDevice &file = dest.device();
    qint64 total = 0;
    QStringList cells;
    const auto line = [&]() {
        const QByteArray bytes = (cells.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
        cells.clear();
        // Counts bytes, not characters: the cells a and è make a line of five characters but six
        // bytes with its CRLF.
        total += bytes.size();
        return file.write(bytes) == bytes.size();
    };
    for (const auto &col : kColumns)
        cells << csvField(QString::fromLatin1(col.title));
    bool written = line();
    eachCard(folder, out, [&](const char *record) {
        for (const auto &col : kColumns)
            cells << csvField(decodeField(record, col.field));
        // After a failed line, the header's included, nothing more is written and the false result
        // goes back to the scan.
        written = written && line();
        return written;
    });
    if (!out.ok)
        return out;
    if (!written) {
        // Read before cancel(), while the device still holds the error of the failed write.
        const QString why = file.errorString();
        dest.cancel();
        return failed(out, QStringLiteral("impossibile scrivere %1: %2").arg(path, why));
    }
    if (!dest.finish(total))
        return failed(out,
                      QStringLiteral("impossibile scrivere %1: %2").arg(path, dest.errorString()));
    return out;
}

} // namespace workbook
