// The Excel workbook and the CSV file of cartuvia-cli export, read by programs nobody here
// wrote: python3-openpyxl for the cell types, LibreOffice for the values a spreadsheet shows,
// Python's csv module for the CSV.
#include "CliRun.h"
#include "TestSupport.h"
#include "export/ExportColumns.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Runs a Python script with Debian's python3 (which sees python3-openpyxl) and returns what it
// prints as JSON.
QJsonValue python(const char *script, const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{"-c", QString::fromUtf8(script)} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        QTest::qFail(qPrintable("python3 failed: " + QString::fromUtf8(p.readAllStandardError())),
                     __FILE__, __LINE__);
        return {};
    }
    return QJsonDocument::fromJson("[" + p.readAllStandardOutput() + "]").array().first();
}

// Each cell as openpyxl reads it: [type name, value as text, number format], plus the sheet's
// frozen pane, autofilter range, the header's boldness and the column widths.
const char *kOpenpyxl = R"(
import json, sys
try:
    import openpyxl
except ImportError:
    sys.exit("python3-openpyxl is not installed: run scripts/deps")
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = [[[type(c.value).__name__, "" if c.value is None else str(c.value), c.number_format]
         for c in row] for row in ws.iter_rows()]
print(json.dumps({"rows": rows, "freeze": ws.freeze_panes, "filter": ws.auto_filter.ref,
                  "bold": all(c.font.b for c in ws[1]),
                  "widths": [ws.column_dimensions[openpyxl.utils.get_column_letter(i)].width
                             for i in range(1, 19)]}))
)";

const char *kCsv = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    data = f.read()
print(json.dumps({"rows": list(csv.reader(data.splitlines(keepends=True), strict=True)),
                  "crlf": data.count("\r\n"), "lf": data.count("\n")}))
)";

// LibreOffice's CSV of a spreadsheet file, as Python's csv module reads it.
QList<QStringList> libreOfficeValues(const QString &file) {
    QTemporaryDir dir;
    QFile csv(dir.filePath("values.csv"));
    if (!csv.open(QIODevice::WriteOnly) || csv.write(libreOfficeCsv(file).toUtf8()) < 0)
        return {};
    csv.close();
    QList<QStringList> rows;
    for (const QJsonValue &r : python(kCsv, {csv.fileName()})["rows"].toArray())
        rows << r.toVariant().toStringList();
    return rows;
}

QStringList titles() {
    QStringList out;
    for (const auto &c : exportcolumns::kColumns)
        out << QString::fromLatin1(c.title);
    return out;
}

// Two cards: one with every field (codes with leading zeros, an amount with four decimals,
// text with a comma, quotes and a line break), one with an amount and a date that do not read.
QList<TScheda> cards() {
    TScheda a;
    const QStringList av = {"001234567890",
                            "1234,5678",
                            "Acque \"Nord\", S.p.A.",
                            "Acqua\nsecondo semestre",
                            "00998",
                            "IT001E00012345",
                            "Mario Rossi",
                            "000777",
                            "0042",
                            "Acqua",
                            "0000123",
                            "01/03/2024",
                            "Posta 1",
                            "5 \u20ac di mora",
                            "31/03/2024",
                            "10",
                            "30/03/2024",
                            "0001",
                            "S\u00ec"};
    for (int i = 0; i < 19; ++i)
        a.fields[i] = av[i];
    TScheda b = sampleCard(2);
    b[Field::Importo] = QStringLiteral("dodici");
    b[Field::DataSca] = QStringLiteral("31/02/2024");
    return {a, b};
}

} // namespace

class TestWorkbook : public QObject {
    Q_OBJECT

private slots:
    // Numbers, dates and text where each belongs; a bold frozen header with an autofilter.
    void xlsxCellTypes() {
        TempProgramFolder folder;
        writeCards(folder.path(), cards());
        const CliRun run = runCli({"--folder", folder.path(), "export", "--xlsx"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("Esportate 2 schede"), qPrintable(run.out));
        const QJsonObject book = python(kOpenpyxl, {folder.file("Bollette.xlsx")}).toObject();
        QCOMPARE(book["freeze"].toString(), QStringLiteral("A2"));
        QCOMPARE(book["filter"].toString(), QStringLiteral("A1:R3"));
        QVERIFY(book["bold"].toBool());
        for (const QJsonValue &w : book["widths"].toArray())
            QVERIFY2(w.toDouble() >= 8 && w.toDouble() <= 45, "a column is too narrow or wide");

        const QJsonArray rows = book["rows"].toArray();
        QCOMPARE(rows.size(), 3);
        const auto cell = [&](int r, int c) { return rows[r].toArray()[c].toArray(); };
        for (int c = 0; c < 18; ++c)
            QCOMPARE(cell(0, c)[1].toString(), titles()[c]);
        QCOMPARE(cell(1, 0), (QJsonArray{"str", "001234567890", "@"}));
        QCOMPARE(cell(1, 1), (QJsonArray{"float", "1234.5678", "0.00"}));
        QCOMPARE(cell(1, 3), (QJsonArray{"str", "Acqua\nsecondo semestre", "General"}));
        QCOMPARE(cell(1, 4)[1].toString(), QStringLiteral("00998"));
        QCOMPARE(cell(1, 7)[1].toString(), QStringLiteral("000777"));
        QCOMPARE(cell(1, 10)[1].toString(), QStringLiteral("0000123"));
        QCOMPARE(cell(1, 11), (QJsonArray{"datetime", "2024-03-01 00:00:00", "dd/mm/yyyy"}));
        QCOMPARE(cell(1, 14)[1].toString(), QStringLiteral("2024-03-31 00:00:00"));
        QCOMPARE(cell(1, 15)[0].toString(), QStringLiteral("datetime"));
        QCOMPARE(cell(1, 16), (QJsonArray{"str", "0001", "@"}));
        QCOMPARE(cell(1, 17)[1].toString(), QStringLiteral("S\u00ec"));
        // What does not read as an amount or a date stays text, nothing lost.
        QCOMPARE(cell(2, 1)[1].toString(), QStringLiteral("dodici"));
        QCOMPARE(cell(2, 1)[0].toString(), QStringLiteral("str"));
        QCOMPARE(cell(2, 14), (QJsonArray{"str", "31/02/2024", "General"}));
    }

    // What a person sees once LibreOffice opens the workbook.
    void xlsxValuesInLibreOffice() {
        TempProgramFolder folder;
        writeCards(folder.path(), cards());
        const QString xlsx = folder.file("altro nome.xlsx");
        QCOMPARE(runCli({"--folder", folder.path(), "export", "--xlsx", "--out", xlsx}).status, 0);
        const QList<QStringList> rows = libreOfficeValues(xlsx);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], titles());
        QCOMPARE(rows[1],
                 (QStringList{"001234567890", "1234.57", "Acque \"Nord\", S.p.A.",
                              "Acqua\nsecondo semestre", "00998", "IT001E00012345", "Mario Rossi",
                              "000777", "0042", "Acqua", "0000123", "01/03/2024", "Posta 1",
                              "5 \u20ac di mora", "31/03/2024", "30/03/2024", "0001", "S\u00ec"}));
        QCOMPARE(rows[2][1], QStringLiteral("dodici"));
        QCOMPARE(rows[2][14], QStringLiteral("31/02/2024"));
    }

    // RFC 4180 in UTF-8: the same columns, every cell as the card holds it.
    void csvReadByPython() {
        TempProgramFolder folder;
        const QList<TScheda> list = cards();
        writeCards(folder.path(), list);
        QCOMPARE(runCli({"--folder", folder.path(), "export", "--csv"}).status, 0);
        const QJsonObject csv = python(kCsv, {folder.file("Bollette.csv")}).toObject();
        // Every line ends with CRLF; the one line break inside a cell is the card's own.
        QCOMPARE(csv["crlf"].toInt(), 3);
        QCOMPARE(csv["lf"].toInt(), 4);
        const QJsonArray rows = csv["rows"].toArray();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].toVariant().toStringList(), titles());
        for (int r = 0; r < 2; ++r) {
            QStringList expected;
            for (const auto &c : exportcolumns::kColumns)
                expected << list[r][c.field];
            QCOMPARE(rows[r + 1].toVariant().toStringList(), expected);
        }
    }

    // A failed export exits 2 and leaves the previous file as it was.
    void failureKeepsPreviousFile_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "--xlsx"
                              << "Bollette.xlsx";
        QTest::newRow("csv") << "--csv"
                             << "Bollette.csv";
    }
    void failureKeepsPreviousFile() {
        QFETCH(QString, format);
        QFETCH(QString, file);
        TempProgramFolder folder;
        folder.write(file, "previous");
        // No archive in the folder: nothing to read, nothing replaced.
        const CliRun run = runCli({"--folder", folder.path(), "export", format});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("impossibile leggere l'archivio"), qPrintable(run.err));
        QCOMPARE(folder.read(file), QByteArray("previous"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
    }

    void bothFormatsAtOnceIsAnError() {
        TempProgramFolder folder;
        writeCards(folder.path(), cards());
        QCOMPARE(runCli({"--folder", folder.path(), "export", "--xlsx", "--csv"}).status, 2);
    }
};

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
