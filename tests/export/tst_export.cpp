/*
 * Checks the export of the bill archive to an HTML table that spreadsheet programs read, from
 * single bytes up to the window and the command line tool. Three fixture cards are stored in a
 * temporary folder, loaded into an ExportTable and written out, and the result is compared with
 * pieces spelled out here. The window tests answer the program's questions through SeamDoubles, in
 * the order the answers are listed. The failure tests cap the file size or hold the old file, then
 * check that the earlier export is intact and no temporary file stays. The command line tests run
 * the tool as a child process.
 */
#include "Click.h"
#include "FileSizeLimit.h"
#include "ReadOnly.h"
#include "TestSupport.h"
#include "Windows.h"

#include "app/TfrmGuida.h"
#include "archive/Archive.h"
#include "archive/Cp1252.h"
#include "export/ExportGridModel.h"
#include "export/ExportTable.h"
#include "export/SpreadsheetWriter.h"
#include "export/TfrmExpBollette.h"
#include "ui/PictureBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The export file's pieces as the format fixes them, written out independently of the writer.
QList<QByteArray> headPieces() {
    // The pieces are joined with nothing between them. The last one already opens the title row,
    // which headerPieces() fills and closes, so the two lists only make sense one after the other.
    return {
        "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
        "xmlns=\"http://www.w3.org/TR/REC-html40\">",
        "<head>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">",
        "<!--[if gte mso 9]><xml>",
        "<x:ExcelWorkbook>",
        "<x:ExcelWorksheets>",
        "<x:ExcelWorksheet>",
        "<x:Name>Riepilogo Bollette</x:Name>",
        "<x:WorksheetOptions>",
        "<x:Selected/>",
        "<x:Panes>",
        "<x:Pane>",
        "<x:Number>1</x:Number>",
        "<x:ActiveRow>3</x:ActiveRow>",
        "</x:Pane>",
        "</x:Panes>",
        "<x:ProtectContents>False</x:ProtectContents>",
        "<x:ProtectObjects>False</x:ProtectObjects>",
        "<x:ProtectScenarios>False</x:ProtectScenarios>",
        "</x:WorksheetOptions>",
        "</x:ExcelWorksheet>",
        "</x:ExcelWorksheets>",
        "</x:ExcelWorkbook>",
        "</xml><![endif]-->",
        "</head>",
        "<body>",
        "<table x:str>",
        "<tr>",
    };
}

// The order is that of the file's 18 columns, counted from 0. The window's grid puts a number
// column in front, so a title at index i stands in grid column i + 1.
const QStringList kTitles = {"Conto corrente n.",
                             "Importo in euro",
                             "Intestatario C/C",
                             "Causale",
                             "Codice contratto",
                             "Codice POD/PRD",
                             "Esecutore",
                             "Codice Cliente",
                             "Codice migrazione",
                             "Tipo bolletta",
                             "Bolletta / Fattura n.",
                             "Data emissione",
                             "Ufficio e sportello",
                             "Note",
                             "Data scadenza",
                             "Data pagamento",
                             "Estremi timbro",
                             "Pagato"};

// Starts with a cell and not with a row tag, because headPieces() ends with the opening one. It
// gives 19 pieces: 18 titles and the closing tag.
QList<QByteArray> headerPieces() {
    // Widths pair with kTitles by position: index 13, "Note", gets 300 and index 17, "Pagato",
    // gets 150.
    const int widths[18] = {250, 200, 250, 250, 250, 250, 250, 250, 250,
                            250, 250, 200, 250, 300, 200, 200, 250, 150};
    QList<QByteArray> p;
    for (int i = 0; i < 18; ++i)
        p << "<td style=\"text-align: left; font-weight: bold;\" width=" +
                 QByteArray::number(widths[i]) + ">" + kTitles[i].toLatin1() + "</td>";
    p << "</tr>";
    return p;
}

// The cells that hold codes (account, contract, POD, customer and migration codes, invoice
// number, stamp) are marked as text for Excel and for LibreOffice, so leading zeros stay.
QList<QByteArray> rowPieces(const QList<QByteArray> &cells) {
    // Indexes follow kTitles, from 0. Amounts and dates are not in the list, so they get the plain
    // cell tag.
    static const QList<int> codeColumns = {0, 4, 5, 7, 8, 10, 16};
    // The cells must come already escaped and in windows-1252 bytes, since only the markup is
    // added here. A full row gives 20 pieces: 18 cells and the two row tags.
    QList<QByteArray> p{"<tr>"};
    for (int i = 0; i < cells.size(); ++i)
        p << (codeColumns.contains(i) ? "<td style=\"text-align: left; mso-number-format:'\\@';\" "
                                        "sdnum=\"1040;0;@\">"
                                      : "<td style=\"text-align: left;\">") +
                 cells[i] + "</td>";
    p << "</tr>";
    return p;
}

// With an empty archive these follow the title row directly.
const QList<QByteArray> kEndPieces = {"</table>", "</body>", "</html>"};

// Three cards: every field filled, one nearly empty with a stored causale padded by blanks,
// one unpaid.
QList<TScheda> fixtureCards() {
    TScheda a;
    // Nineteen values in the order of TScheda::fields, one more than the export has columns. The
    // "10" after "15/01/2026" is the one left out, so the expected row goes straight from that
    // date to "14/01/2026". The note holds brackets and a euro sign to exercise escaping and
    // encoding.
    const QStringList av = {"001234567890", "10,50",
                            "Enel",         "Luce & gas",
                            "C1",           "IT001E",
                            "Mario Rossi",  "CL1",
                            "M1",           "Luce",
                            "F-1",          "01/01/2026",
                            "Posta 1",      "<urgente> 5 \u20ac",
                            "15/01/2026",   "10",
                            "14/01/2026",   "T1",
                            "S\u00ec"};
    for (int i = 0; i < 19; ++i)
        a.fields[i] = av[i];
    TScheda b;
    b[Field::Conto] = "2002";
    b[Field::Causale] = "Acqua";
    b[Field::Pagato] = "No";
    TScheda c = sampleCard(3);
    // The quotes test two readings: they stay unescaped in the HTML, and LibreOffice doubles them
    // in its CSV.
    c[Field::Note] = "Fattura \"marzo\"";
    // Leading zeros here and in the invoice number would be lost if the spreadsheet took these
    // cells as numbers.
    c[Field::CodCliente] = "000777";
    c[Field::Fattura] = "0042";
    return {a, b, c};
}

// Stores the three fixture cards; the second card's causale is stored with blanks around it.
void writeFixture(const QString &folder) {
    // The cards are first stored the usual way, then the second record is patched in its raw form,
    // so that the blanks are certain to be in the file.
    writeCards(folder, fixtureCards());
    Archive archive(folder);
    QVERIFY(archive.open());
    char record[kRecordSize];
    QVERIFY(archive.readRecord(2, record));
    const FieldSpec &s = fieldSpec(Field::Causale);
    const QByteArray padded = "  Acqua \t ";
    // A field is a length byte followed by its text. The padded text is 10 bytes long, so the
    // length byte becomes 10 and the blanks count as part of the value.
    record[s.offset] = char(padded.size());
    memcpy(record + s.offset + 1, padded.constData(), size_t(padded.size()));
    QFile f(archive.path());
    archive.close();
    // ReadWrite keeps the existing content. WriteOnly alone would truncate the file and lose the
    // three cards.
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Record numbers count from 1, so record 2, read above, starts one record length into the
    // file.
    QVERIFY(f.seek(kRecordSize));
    QCOMPARE(f.write(record, kRecordSize), qint64(kRecordSize));
}

// The expected file for writeFixture(), shared by the window-free writer test and the command line
// test. The two must be changed together with the fixture cards.
QList<QByteArray> expectedFixturePieces() {
    QList<QByteArray> p = headPieces() + headerPieces();
    // In windows-1252 the euro sign is the byte 0x80 and the accented i is 0xEC. Ampersand and
    // angle brackets appear as entities.
    p += rowPieces({"001234567890", "10,50", "Enel", "Luce &amp; gas", "C1", "IT001E",
                    "Mario Rossi", "CL1", "M1", "Luce", "F-1", "01/01/2026", "Posta 1",
                    "&lt;urgente&gt; 5 \x80", "15/01/2026", "14/01/2026", "T1", "S\xec"});
    // The causale is expected without the blanks that writeFixture() stored around it, and unset
    // fields still give a cell, so the row keeps its 18 columns.
    p += rowPieces(
        {"2002", "", "", "Acqua", "", "", "", "", "", "", "", "", "", "", "", "", "", "No"});
    const TScheda c = fixtureCards()[2];
    QList<QByteArray> third;
    // ExportTable::fields() gives the fields in column order, without the one that is not
    // exported. The texts go in without escaping, so the quotes in the note are expected as they
    // are.
    for (Field f : ExportTable::fields())
        third << c[f].toLatin1();
    p += rowPieces(third);
    p += kEndPieces;
    return p;
}

// Minimal reader for the UTF-8 CSV that LibreOffice writes.
QList<QStringList> parseCsv(const QString &text) {
    // Walks the text once, with quoted telling whether commas and line breaks are separators or
    // part of the cell.
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and the second is skipped. For
            // example, "Fattura ""marzo""" reads as Fattura "marzo": the two pairs give one quote
            // each and the last single quote closes the cell. This test must come before the one
            // for a closing quote.
            if (ch == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                cell += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            row << cell;
            cell.clear();
        } else if (ch == u'\n') {
            row << cell;
            rows << row;
            row.clear();
            // Carriage returns outside quotes are dropped, so both kinds of line ending give the
            // same rows.
            cell.clear();
        } else if (ch != u'\r') {
            cell += ch;
        }
    }
    // Keeps a last row that has no line break after it. A text that ends with a line break leaves
    // cell and row empty here, so no blank row is added.
    if (!cell.isEmpty() || !row.isEmpty())
        rows << (row << cell);
    return rows;
}

// Converts a spreadsheet file to CSV with LibreOffice and returns its rows.
QList<QStringList> openInLibreOffice(const QString &file) {
    return parseCsv(libreOfficeCsv(file));
}

} // namespace

// The class holds no state: each test makes its own folder and, where a window is involved, its
// own seams. The tests can therefore run alone or in any order.
class TestExport : public QObject {
    Q_OBJECT

private slots:
    void writerGivesExactBytesOnOneLine();
    void unrepresentableCharactersInEdits_data();
    void unrepresentableCharactersInEdits();
    void emptyArchiveExportsNoRows();
    void tableKeepsEveryCellOfALargeArchive();
    void failedWriteKeepsPreviousFile();
    void libreOfficeReadsTheCards();

    void gridShowsArchiveWithReadOnlyColumns();
    void typedCellsReachFileNotArchive();
    void questionsDecideWritingAndOpening_data();
    void questionsDecideWritingAndOpening();
    void secondExportReplacesFirst();
    void windowReportsFailureAndKeepsOldFile_data();
    void windowReportsFailureAndKeepsOldFile();
    void helpAndHints_data();
    void helpAndHints();

    void cliWritesSameFile();
    void cliFullDiskKeepsPreviousFile();
    void cliRefusesMissingArchive();
};

// The byte-for-byte check that the other tests lean on, so a deliberate change of the format
// starts with the expected pieces above.
void TestExport::writerGivesExactBytesOnOneLine() {
    TempProgramFolder folder;
    writeFixture(folder.path());
    ExportTable table;
    QVERIFY(table.load(folder.path()));
    QCOMPARE(table.rowCount(), 3);
    QVERIFY(spreadsheet::writeFile(folder.file("Bollette.xls"), table));

    const QList<QByteArray> pieces = expectedFixturePieces();
    // Guards the expected list itself: 28 pieces of head, 19 of titles, 3 rows of 20 and 3 at the
    // end make 110.
    QCOMPARE(pieces.size(), 110);
    const QByteArray file = folder.read("Bollette.xls");
    QCOMPARE(file, pieces.join());
    QVERIFY(!file.contains('\n') && !file.contains('\r'));
    // A UTF-8 byte order mark would contradict the windows-1252 charset declared in the head.
    QVERIFY(!file.startsWith("\xef\xbb\xbf"));
}

// Each row gives a text as typed into a cell and the bytes that must stand between the cell's
// tags.
void TestExport::unrepresentableCharactersInEdits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("written");
    // Blanks at both ends are dropped when writing, while those inside the text stay.
    QTest::newRow("euro and i grave")
        << QString("  5 \u20ac S\u00ec ") << QByteArray("5 \x80 S\xec");
    QTest::newRow("closest letter") << QString("Erd\u0151s") << QByteArray("Erdos");
    // A character with no near letter becomes a question mark, and escaping still applies to the
    // rest of the text.
    QTest::newRow("no close letter") << QString("\u4e2d & \u2192") << QByteArray("? &amp; ?");
    QTest::newRow("brackets") << QString("<b>x</b>") << QByteArray("&lt;b&gt;x&lt;/b&gt;");
    // Long texts are checked eight bytes at a time: a mark at each place of such a stretch,
    // marks next to each other, and one in the short tail are all escaped.
    QTest::newRow("long, none") << QString("Luce e gas, bimestre marzo-aprile")
                                << QByteArray("Luce e gas, bimestre marzo-aprile");
    QTest::newRow("long, first of eight")
        << QString("&1234567abcdefgh") << QByteArray("&amp;1234567abcdefgh");
    QTest::newRow("long, last of eight")
        << QString("1234567>abcdefgh") << QByteArray("1234567&gt;abcdefgh");
    // The bracket is the twelfth character, so the first eight are plain and only the second
    // stretch holds a mark.
    QTest::newRow("long, second stretch")
        << QString("12345678abc<efgh") << QByteArray("12345678abc&lt;efgh");
    // Sixteen plain characters fill two stretches, which leaves the ampersand alone in the tail.
    QTest::newRow("long, in the tail")
        << QString("12345678abcdefgh&") << QByteArray("12345678abcdefgh&amp;");
    // The first eight characters are all marks, and the stretch after them has none.
    QTest::newRow("long, side by side")
        << QString("<<>>&&<>12345678") << QByteArray("&lt;&lt;&gt;&gt;&amp;&amp;&lt;&gt;12345678");
    // These bytes are neighbours of the marks: % and ' lie on either side of &, while = and ? lie
    // next to < and >. A test on eight bytes at once that is off by one bit or one value would
    // escape them.
    QTest::newRow("long, look-alike bytes")
        << QString("%'=?.,;:%'=?.,;:") << QByteArray("%'=?.,;:%'=?.,;:");
}

void TestExport::unrepresentableCharactersInEdits() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, written);
    TempProgramFolder folder;
    writeCards(folder.path(), {sampleCard(1)});
    ExportTable table;
    QVERIFY(table.load(folder.path()));
    // The column is counted in the table, without the number column of the grid, where the note is
    // column 14.
    const int note = 13;
    table.setCell(0, note, typed);
    const QByteArray doc = spreadsheet::document(table);
    // The note is not a code column, so its cell opens with the plain tag. Including both tags in
    // the search makes sure that nothing stands around the text.
    QVERIFY2(doc.contains("<td style=\"text-align: left;\">" + written + "</td>"), doc.constData());
}

// The table keeps texts that many rows repeat once per column: every cell still reads back as
// stored, whether its text repeats, is new after the column has kept all it can, is empty,
// fills its field, or ends with a byte beyond ASCII; and the file is the same one.
void TestExport::tableKeepsEveryCellOfALargeArchive() {
    // The records are built in memory, so no archive file is needed, and the same bytes later
    // serve as the reference for each cell.
    QByteArray archive;
    QByteArray r(kRecordSize, '\0');
    for (int i = 0; i < 12000; ++i) {
        TScheda c = sampleCard(i % 3);
        // Only 17 different texts over 12000 rows, the case where keeping a text once pays off.
        c[Field::TipoBolletta] = QStringLiteral("Tipo %1").arg(i % 17);
        c[Field::Conto] = QString::number(100000 + i * 7);                  // never repeats
        // Every fifth row is empty. The others take 4800 different texts in the first 6000 rows,
        // and row 6001 is the first to repeat one, "Rata 1" from row 1.
        c[Field::Causale] = i % 5 ? QStringLiteral("Rata %1").arg(i % 6000) // repeats late
                                  : QString();
        // 255 is also the largest length that one length byte can express.
        c[Field::Note] = QString(255, QChar(u'a' + i % 26)); // fills its field
        c[Field::Intestatario] = QStringLiteral("Societ\u00e0 %1 \u00e8").arg(i % 9);
        c.encode(r.data());
        archive += r;
    }
    ExportTable table;
    // Rows are appended straight from the raw records, without going through TScheda.
    for (qint64 i = 0; i < 12000; ++i)
        table.appendRecord(archive.constData() + i * kRecordSize);
    QCOMPARE(table.rowCount(), 12000);
    QByteArray rows;
    for (qint64 i = 0; i < 12000; ++i) {
        const char *record = archive.constData() + i * kRecordSize;
        for (int col = 0; col < ExportTable::kColumns; ++col) {
            // The reference is read from the record itself, so an error in how the table shares
            // texts cannot hide in both sides.
            const auto [bytes, length] = trimmedFieldBytes(record, ExportTable::fields()[col]);
            // There are 216,000 cells to compare, so a plain test is used and the failure message
            // names the row and column.
            if (table.storedBytes(i, col).toByteArray() != QByteArray(bytes, length))
                QFAIL(qPrintable(QStringLiteral("row %1 column %2").arg(i).arg(col)));
        }
        // Builds the same row directly from the record, without a table. The last check then shows
        // that both ways of producing the rows give identical bytes.
        spreadsheet::appendRecordRow(rows, record);
    }
    const QByteArray doc = spreadsheet::document(table);
    QCOMPARE(doc, spreadsheet::head() + spreadsheet::headerRow() + rows + spreadsheet::end());
}

// Loading from a folder without an archive is not an error here: it gives a table of no rows, and
// the export still has its titles.
void TestExport::emptyArchiveExportsNoRows() {
    TempProgramFolder folder;
    ExportTable table;
    QVERIFY(table.load(folder.path())); // creates the archive empty
    QVERIFY(QFile::exists(folder.file("Bollette.pro")));
    QCOMPARE(table.rowCount(), 0);
    QVERIFY(spreadsheet::writeFile(folder.file("Bollette.xls"), table));
    QCOMPARE(folder.read("Bollette.xls"), (headPieces() + headerPieces() + kEndPieces).join());
}

// The error text must be filled in on failure, and the old export must survive, since the write is
// refused before even the head is complete.
void TestExport::failedWriteKeepsPreviousFile() {
    TempProgramFolder folder;
    writeCards(folder.path(), {sampleCard(1), sampleCard(2)});
    folder.write("Bollette.xls", "old export");
    ExportTable table;
    QVERIFY(table.load(folder.path()));
    QString error;
    {
        // The limit lasts only for this block, so the checks after it run without it.
        FileSizeLimit limit(1000); // smaller than the head of the file
        QVERIFY(!spreadsheet::writeFile(folder.file("Bollette.xls"), table, &error));
    }
    QVERIFY(!error.isEmpty());
    QCOMPARE(folder.read("Bollette.xls"), QByteArray("old export"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2); // no temporary left behind
}

// Proves what the bytes mean to a real spreadsheet program: entities come back as characters, and
// "001234567890" keeps its zeros.
void TestExport::libreOfficeReadsTheCards() {
    TempProgramFolder folder;
    writeFixture(folder.path());
    ExportTable table;
    QVERIFY(table.load(folder.path()));
    QVERIFY(spreadsheet::writeFile(folder.file("Bollette.xls"), table));

    const QList<QStringList> rows = openInLibreOffice(folder.file("Bollette.xls"));
    // One row of titles and three cards.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], kTitles);
    const QList<TScheda> cards = fixtureCards();
    for (int r = 0; r < 3; ++r) {
        QStringList expected;
        for (Field f : ExportTable::fields())
            expected << cards[r][f];
        // The second card is compared with the fixture as it was before padding, so its causale
        // has to arrive as plain "Acqua".
        QCOMPARE(rows[r + 1], expected);
    }
}

void TestExport::gridShowsArchiveWithReadOnlyColumns() {
    TempProgramFolder folder;
    SeamDoubles seams;
    writeFixture(folder.path());
    TfrmExpBollette w;
    w.show();
    QTableView *grid = w.findChild<QTableView *>("grdRecords");
    QVERIFY(grid);
    QAbstractItemModel *m = grid->model();
    QCOMPARE(m->rowCount(), 3);
    // The 18 exported columns plus the card number in front.
    QCOMPARE(m->columnCount(), 19);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QString("N."));
    QCOMPARE(m->headerData(18, Qt::Horizontal).toString(), QString("Pagato"));
    QCOMPARE(grid->columnWidth(14), 300);
    QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 21);
    // Card numbers count from 1, so the third row shows 3.
    QCOMPARE(m->index(2, 0).data().toString(), QString("3"));
    QCOMPARE(m->index(1, 4).data().toString(), QString("Acqua")); // stored with blanks around
    QCOMPARE(m->index(0, 14).data().toString(), QString("<urgente> 5 \u20ac"));
    QCOMPARE(m->index(0, 18).data().toString(), QString("S\u00ec"));

    // Grid columns: holder, contract code, POD code, invoice number, note, payment date and paid
    // mark. Each is one more than the index in kTitles.
    const QList<int> editable = {3, 5, 6, 11, 14, 16, 18};
    for (int c = 0; c < 19; ++c) {
        const bool canEdit = m->flags(m->index(0, c)).testFlag(Qt::ItemIsEditable);
        QVERIFY2(canEdit == editable.contains(c), qPrintable(QString::number(c)));
        // The model itself must refuse the change, not just the cell editor. This writes "x" into
        // the first row's editable cells, so the checks on stored values have to come before the
        // loop.
        QCOMPARE(m->setData(m->index(0, c), "x"), canEdit);
    }
}

void TestExport::typedCellsReachFileNotArchive() {
    TempProgramFolder folder;
    SeamDoubles seams;
    // Yes to exporting, no to opening the file afterwards.
    seams.confirmAnswers = {true, false};
    writeFixture(folder.path());
    const QByteArray archiveBefore = folder.read("Bollette.pro");

    TfrmExpBollette w;
    w.show();
    QApplication::setActiveWindow(&w);
    QTableView *grid = w.grdRecords;
    // Note of the second card: typed through the cell editor and confirmed with Enter.
    const QModelIndex note = grid->model()->index(1, 14);
    grid->setCurrentIndex(note);
    grid->edit(note);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(note));
    QVERIFY(editor);
    QTest::keyClicks(editor, "  pagata in ritardo");
    QTest::keyClick(editor, Qt::Key_Return);
    // The cell editor hands its text over once the event loop runs.
    QTRY_COMPARE(note.data().toString(), QString("  pagata in ritardo"));
    // A read-only column opens no editor.
    const QModelIndex causale = grid->model()->index(1, 4);
    // Edit is called directly on the causale, so it is the model's flags that have to keep the
    // editor from opening.
    grid->edit(causale);
    QVERIFY(!grid->indexWidget(causale));
    // Intestatario of the first card is still being typed when the export starts.
    const QModelIndex holder = grid->model()->index(0, 3);
    grid->setCurrentIndex(holder);
    grid->edit(holder);
    editor = qobject_cast<QLineEdit *>(grid->indexWidget(holder));
    QVERIFY(editor);
    // This text is not confirmed with Enter. The export has to take it over from the open editor,
    // or the file would still show the old holder.
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, "Enel Energia ");

    QVERIFY(clickOn(w.cmdEsporta));
    QCOMPARE(seams.messages.size(), 2);
    const QByteArray file = folder.read("Bollette.xls");
    // The cell kept its leading blanks on screen, but the file gets the text without them.
    QVERIFY(file.contains("<td style=\"text-align: left;\">pagata in ritardo</td>"));
    QVERIFY(file.contains("<td style=\"text-align: left;\">Enel Energia</td>"));
    // Edits live only in the window's table, so the archive must be the same byte for byte.
    QCOMPARE(folder.read("Bollette.pro"), archiveBefore);
}

// A row lists as many answers as questions are expected: refusing the export ends the matter after
// one.
void TestExport::questionsDecideWritingAndOpening_data() {
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("opened");
    QTest::newRow("no to export") << QList<bool>{false} << false << false;
    QTest::newRow("no to opening") << QList<bool>{true, false} << true << false;
    QTest::newRow("yes to both") << QList<bool>{true, true} << true << true;
}

void TestExport::questionsDecideWritingAndOpening() {
    QFETCH(QList<bool>, answers);
    QFETCH(bool, written);
    QFETCH(bool, opened);
    TempProgramFolder folder;
    SeamDoubles seams;
    seams.confirmAnswers = answers;
    writeCards(folder.path(), {sampleCard(1)});
    TfrmExpBollette w;
    w.show();
    w.cmdEsportaClick();

    // One message for each answer, so a refused export must show neither the second question nor a
    // warning.
    QCOMPARE(seams.messages.size(), answers.size());
    QCOMPARE(seams.messages[0].kind, seams::MessageKind::Confirmation);
    QCOMPARE(
        seams.messages[0].text,
        QString("L'esportazione dei dati in Excel pu\u00f2 richiedere diversi minuti a seconda "
                "del numero di schede presenti in archivio.\r\n\r\nSi vuole esportare i dati "
                "adesso?"));
    if (answers.size() > 1)
        QCOMPARE(seams.messages[1].text,
                 QString("Le schede in archivio sono state esportate con successo.\r\n\r\nSi vuole "
                         "aprire il file di Excel?"));
    QCOMPARE(QFile::exists(folder.file("Bollette.xls")), written);
    // The path is handed over inside double quotes.
    QCOMPARE(seams.shellOpened,
             opened ? QStringList{"\"" + folder.file("Bollette.xls") + "\""} : QStringList{});
    QVERIFY(w.isVisible());
}

void TestExport::secondExportReplacesFirst() {
    TempProgramFolder folder;
    SeamDoubles seams;
    // Two questions for each of the two exports.
    seams.confirmAnswers = {true, false, true, false};
    writeCards(folder.path(), {sampleCard(1), sampleCard(2)});
    TfrmExpBollette w;
    w.show();
    w.cmdEsportaClick();
    const QByteArray first = folder.read("Bollette.xls");
    QVERIFY(first.contains("Bolletta luce n. 2"));
    // Grid column 3 is the holder, and row 1 is the second card.
    w.model()->setData(w.model()->index(1, 3), "Nuovo intestatario");
    w.cmdEsportaClick();
    const QByteArray second = folder.read("Bollette.xls");
    QVERIFY(second.contains(">Nuovo intestatario<"));
    // The old holder directly before the second card's causale would mean that the edit was
    // ignored. The text is searched with what follows it, so that the holder of the first card is
    // not matched.
    QVERIFY(!second.contains(">Enel Energia S.p.A.</td><td style=\"text-align: left;\">Bolletta "
                             "luce n. 2"));
    QVERIFY(second.endsWith("</table></body></html>"));
    // One row of titles and two cards. A file written after the first export instead of over it
    // would have six.
    QCOMPARE(second.count("<tr>"), 3);
}

void TestExport::windowReportsFailureAndKeepsOldFile_data() {
    QTest::addColumn<bool>("diskFull"); // else the previous file cannot be replaced
    QTest::newRow("disk full") << true;
    QTest::newRow("previous file held") << false;
}

// Both ways of failing must look the same to the user: the question, then one warning, with the
// window still open and nothing handed to the shell.
void TestExport::windowReportsFailureAndKeepsOldFile() {
    QFETCH(bool, diskFull);
    TempProgramFolder folder;
    SeamDoubles seams;
    writeCards(folder.path(), {sampleCard(1)});
    folder.write("Bollette.xls", "previous export");
    TfrmExpBollette w;
    w.show();
    if (diskFull) {
        // 500 bytes is less than the head of the file needs, so the write fails early.
        FileSizeLimit limit(500);
        w.cmdEsportaClick();
    } else {
        // Another program holding the file so that it cannot be replaced.
        const ReadOnly held(folder.file("Bollette.xls"));
        // Without a real hold the export would succeed and the test would prove nothing, so it
        // stops here with the reason.
        if (!held.ok())
            QFAIL(qPrintable(held.why()));
        w.cmdEsportaClick();
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
             (QStringList{"Bollette.pro", "Bollette.xls"})); // no temporary file left
    // No answers are set up, and the question counts as a yes: otherwise the warning could not
    // follow it.
    QCOMPARE(seams.messages.size(), 2);
    QCOMPARE(seams.messages[1].kind, seams::MessageKind::Warning);
    // The line breaks in this text are \n\r, unlike the \r\n of the questions, and they are
    // compared exactly.
    QCOMPARE(seams.messages[1].text,
             QString("Attenzione: il sistema non permette di esportare i dati.\n\r\n\rAccertarsi "
                     "che il file di Excel non sia gi\u00e0 aperto."));
    QCOMPARE(folder.read("Bollette.xls"), QByteArray("previous export"));
    QVERIFY(seams.shellOpened.isEmpty());
    QVERIFY(w.isVisible());
}

// Controls are found by object name. An empty hint means that hovering there must clear the info
// bar.
void TestExport::helpAndHints_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("hint");
    QTest::newRow("export") << "cmdEsporta"
                            << "Esporta l'archivio in formato Microsoft Excel.";
    QTest::newRow("help") << "cmdGuida"
                          << "Visualizza la pagina della guida sensibile al contesto.";
    QTest::newRow("exit") << "cmdEsci"
                          << "Esci da questo ambiente di lavoro.";
    // Qt gives this name to the viewport of a scroll area. The viewport covers the grid's cells,
    // so the mouse is over it and not over the grid itself.
    QTest::newRow("grid") << "qt_scrollarea_viewport"
                          << "";
    QTest::newRow("banner box") << "shpSfondo"
                                << "";
    QTest::newRow("info bar") << "shpInfo"
                              << "";
}

void TestExport::helpAndHints() {
    QFETCH(QString, control);
    QFETCH(QString, hint);
    RunningWindowSet set; // it names the help pages that the window opens
    SeamDoubles &seams = set.seams;
    TfrmExpBollette w;
    w.show();
    QCOMPARE(w.panInfo->text(), QString("Esportazione archivio in Microsoft Excel."));
    // The marker equals none of the hints, so the text found later must have been set by the
    // hover, the empty one included.
    w.panInfo->setText("x");
    QWidget *target = w.findChild<QWidget *>(control);
    QVERIFY(target);
    QVERIFY(hoverOn(target, QPoint(5, 5)));
    QCOMPARE(w.panInfo->text(), hint);

    QString title;
    // Set before the click, because the help window is handed to the hook while the click is being
    // handled.
    seams.onModal = [&](QDialog *d) {
        if (auto *g = qobject_cast<TfrmGuida *>(d))
            title = g->lblTitolo->text();
        return int(QDialog::Accepted);
    };
    QVERIFY(clickOn(w.cmdGuida));
    QCOMPARE(title, QString("Esportazione archivio bollette in Microsoft Excel."));
    // Closing the help must leave the export window open, while the exit button closes it.
    QVERIFY(w.isVisible());
    QVERIFY(clickOn(w.cmdEsci));
    QVERIFY(!w.isVisible());
}

// The tool must give the same bytes as the writer used in-process, once with --out and once
// without.
void TestExport::cliWritesSameFile() {
    TempProgramFolder folder;
    writeFixture(folder.path());
    QTemporaryDir outDir;
    const QString out = outDir.filePath("copia.xls");
    QProcess p;
    p.start(CARTUVIA_CLI_PATH, {"--folder", folder.path(), "export", "--out", out});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), expectedFixturePieces().join());

    // Without --out the file goes into the archive's folder as Bollette.xls.
    p.start(CARTUVIA_CLI_PATH, {"--folder", folder.path(), "export"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(folder.read("Bollette.xls"), expectedFixturePieces().join());
}

// The tool streams rows to the file a chunk at a time; a disk that fills after the first
// chunk still leaves the previous export whole and no temporary file behind.
void TestExport::cliFullDiskKeepsPreviousFile() {
    TempProgramFolder folder;
    // One encoded card is written 3000 times straight to the file, which makes a large archive
    // without storing cards one by one.
    QByteArray record(kRecordSize, '\0');
    sampleCard(1).encode(record.data());
    QFile archive(folder.file("Bollette.pro"));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    for (int i = 0; i < 3000; ++i) // about 2 MB of spreadsheet rows
        QCOMPARE(archive.write(record), qint64(kRecordSize));
    archive.close();
    folder.write("Bollette.xls", "old export");
    QProcess p;
    {
        // The limit has to be in force when the process starts. At 1.5 MB against about 2 MB of
        // rows, the first part of the output still fits and a later write fails.
        FileSizeLimit limit(1500 * 1000); // the child inherits the limit
        p.start(CARTUVIA_CLI_PATH, {"--folder", folder.path(), "export"});
        QVERIFY(p.waitForFinished(60000));
    }
    // The code is 2, the same as for a missing archive, so only the message on standard error
    // tells the two apart.
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().startsWith("cartuvia-cli export: impossibile scrivere "));
    QCOMPARE(folder.read("Bollette.xls"), QByteArray("old export"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
             (QStringList{"Bollette.pro", "Bollette.xls"}));
}

// Loading a table creates a missing archive, but the tool must not: a mistyped folder gives an
// error and stays empty.
void TestExport::cliRefusesMissingArchive() {
    QTemporaryDir empty;
    QProcess p;
    p.start(CARTUVIA_CLI_PATH, {"--folder", empty.path(), "export"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(!QFile::exists(empty.filePath("Bollette.pro")));
    QVERIFY(!QFile::exists(empty.filePath("Bollette.xls")));
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
