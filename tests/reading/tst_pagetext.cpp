// The words of PDF pages and pictures with their places, and the caps on files from outside.
#include "BillFixtures.h"
#include "reading/PageText.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sched.h>
#include <thread>

using namespace reading;

namespace {

// Joins the words with single spaces in page order, so a phrase of two words is found only when
// the reader puts them next to each other.
QString joined(const Page &p) {
    QStringList w;
    for (const Word &x : p.words)
        w << x.text;
    return w.join(u' ');
}

// Exact match on the whole word, first one wins; null when there is none. The pointer leads into
// p.words, so it is good only while that page lives unchanged.
const Word *find(const Page &p, const QString &text) {
    for (const Word &w : p.words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// A PNG file whose header claims width x height, with no pixels worth decoding behind it.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    // The checksum PNG puts after each chunk, one bit at a time: 0u - (c & 1u) is all ones when
    // the low bit is set and zero otherwise, so the polynomial is mixed in only for a set bit.
    auto crc32 = [](const QByteArray &data) {
        quint32 c = 0xffffffffu;
        for (char ch : data) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    // PNG numbers are written high byte first: 10000 (0x2710) becomes 00 00 27 10.
    auto be = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (24 - 8 * i));
        return b;
    };
    // The explicit 5 keeps the zero bytes, which would end a plain C string. They say 8 bits a
    // sample, greyscale, no interlacing.
    QByteArray ihdr =
        QByteArray("IHDR") + be(width) + be(height) + QByteArray("\x08\x00\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The length counts the data alone, 4 + 4 + 5 = 13, while the checksum also covers the chunk's
    // name; that is why ihdr begins with "IHDR".
    png += be(13) + ihdr + be(crc32(ihdr));
    QByteArray idat("IDATxxxx");
    png += be(4) + idat + be(crc32(idat));
    return png;
}

} // namespace

// The tests share m_dir, which is removed with the object; each test writes under file names of
// its own.
class TestPageText : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this first and skips the other tests when it fails, so a missing reader shows
    // as one failure with its reason.
    void initTestCase() {
        QString why;
        QVERIFY2(readerAvailable(&why), qPrintable(why));
    }

    // The PDF's own words, each where Poppler's own pdftotext places it.
    void pdfWordsAndBoxes() {
        const billfixtures::Bill bill = billfixtures::bill(QStringLiteral("acqua"));
        const QString pdf = billfixtures::writePdf(bill, m_dir.filePath(QStringLiteral("a.pdf")));
        const Document d = readDocument(pdf);
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        // A mismatch here returns from the test, so the indexing below never runs past the list.
        QCOMPARE(d.pages.size(), 2);
        QCOMPARE(d.pages[0].source, Page::Source::Text);
        QVERIFY(!d.pages[0].picture);
        QCOMPARE(d.pages[1].number, 2);
        // PDF sizes are in points, 72 to the inch: A4 is 210 / 25.4 * 72 = 595.3 wide.
        QVERIFY(qAbs(d.pages[0].size.width() - 595.3) < 1);
        QVERIFY(joined(d.pages[0]).contains(QStringLiteral("Totale bolletta")));
        QVERIFY(joined(d.pages[1]).contains(QStringLiteral("Fognatura e depurazione")));

        QProcess p;
        // With -bbox each word comes with its box in points from the top left corner; -f and -l
        // keep to page 1 and "-" sends the result to standard output.
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                 QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
        QVERIFY2(p.waitForStarted(), "pdftotext is missing (package poppler-utils)");
        QVERIFY(p.waitForFinished());
        const QString html = QString::fromUtf8(p.readAllStandardOutput());
        const QRegularExpression re(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">"
            "A/2026/4471</word>"));
        const auto m = re.match(html);
        QVERIFY2(m.hasMatch(), qPrintable(html.left(400)));
        const Word *w = find(d.pages[0], QStringLiteral("A/2026/4471"));
        QVERIFY(w);
        QVERIFY(qAbs(w->box.left() - m.captured(1).toDouble()) < 0.5);
        QVERIFY(qAbs(w->box.top() - m.captured(2).toDouble()) < 0.5);
        QVERIFY(qAbs(w->box.right() - m.captured(3).toDouble()) < 0.5);
        QVERIFY(qAbs(w->box.bottom() - m.captured(4).toDouble()) < 0.5);
        // 15 mm from the left edge, as drawn.
        QVERIFY(qAbs(w->box.left() - 15 / 25.4 * 72) < 1.5);
    }

    // A scan's words come from OCR, with boxes in the pixels of the picture it read.
    void scanWordsByOcr() {
        const QString png = m_dir.filePath(QStringLiteral("s.png"));
        QVERIFY(billfixtures::scanOf(billfixtures::bill(QStringLiteral("luce")), 0, 1.5).save(png));
        const Document d = readDocument(png);
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        QCOMPARE(d.pages.size(), 1);
        const Page &p = d.pages[0];
        QCOMPARE(p.source, Page::Source::Ocr);
        QVERIFY(p.picture);
        QCOMPARE(p.size, QSizeF(p.picture->size()));
        QVERIFY2(joined(p).contains(QStringLiteral("IT001E12345678")), qPrintable(joined(p)));
        const Word *w = find(p, QStringLiteral("IT001E12345678"));
        // The null test comes first, since the box is read through w.
        QVERIFY(w && QRectF(QPointF(0, 0), p.size).contains(w->box));
    }

    // A page is read in blocks, at once on as many cores as there are: the words and their
    // places are the same when one core reads the blocks in turn, whichever block ends first.
    void sameWordsOnOneCoreOrMany() {
        const QString png = m_dir.filePath(QStringLiteral("t.png"));
        QVERIFY(
            billfixtures::scanOf(billfixtures::bill(QStringLiteral("telefono")), 0, 1.2).save(png));
        cpu_set_t all;
        QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        // Takes the first core this process may use. Core 0 may be outside the allowed set, and
        // asking for it alone would then fail.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        // One line for each word, text and box, in the order read: a word moved, resized or out of
        // turn makes the lists differ. A failed reading gives an empty list.
        auto wordsOf = [&png] {
            const Document d = readDocument(png);
            QStringList out;
            if (d.pages.size() == 1)
                for (const Word &w : d.pages[0].words)
                    out << QStringLiteral("%1 %2,%3 %4x%5")
                               .arg(w.text)
                               .arg(w.box.x())
                               .arg(w.box.y())
                               .arg(w.box.width())
                               .arg(w.box.height());
            return out;
        };
        // Threads inherit the mask of the thread that starts them, so those the reader starts
        // during this call stay on the one core too.
        QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
        const QStringList inTurn = wordsOf();
        // Put back before the result is checked: a failing check returns at once and would leave
        // the later tests on one core.
        QCOMPARE(sched_setaffinity(0, sizeof all, &all), 0);
        // Two failed readings would give equal empty lists; this rules that out.
        QVERIFY2(inTurn.size() > 40, qPrintable(inTurn.join(u'\n')));
        QCOMPARE(wordsOf(), inTurn);
        // Read again, as blocks may end in another order from one run to the next.
        QCOMPARE(wordsOf(), inTurn);
    }

    // A PDF page without text of its own (a scan in a PDF) is read by OCR.
    void pdfOfScanByOcr() {
        const QString pdf = m_dir.filePath(QStringLiteral("scan.pdf"));
        {
            // The inner block ends the painter, then the writer, so the PDF is complete on disk
            // before it is read.
            QPdfWriter writer(pdf);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins({});
            // An image pixel covers one dot of the writer, here 1/300 inch; at the writer's
            // default of 1200 the scan would be drawn at a quarter of the width.
            writer.setResolution(300);
            QPainter painter(&writer);
            painter.drawImage(QPoint(0, 0),
                              billfixtures::scanOf(billfixtures::bill(QStringLiteral("gas"))));
        }
        const Document d = readDocument(pdf);
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        QCOMPARE(d.pages.size(), 1);
        QCOMPARE(d.pages[0].source, Page::Source::Ocr);
        QVERIFY2(joined(d.pages[0]).contains(QStringLiteral("G-2026-88120")),
                 qPrintable(joined(d.pages[0])));
    }

    // What is refused, and how, before or while a file is decoded.
    void limits_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("limitBytes");
        QTest::addColumn<QString>("error");
        // 10000 x 6000 is 60 megapixels in a file of 49 bytes, far below the byte cap, so the
        // refusal has to come from the size in the header.
        QTest::newRow("picture over 50 megapixels")
            << pngHeaderOnly(10000, 6000) << (64 << 20)
            << QStringLiteral("troppo grande (oltre 50 megapixel)");
        // The message counts whole megabytes, so a cap of 4000 bytes reads as 0.
        QTest::newRow("file over the byte cap")
            << QByteArray(5000, 'x') << 4000 << QStringLiteral("troppo grande (oltre 0 MB)");
        QTest::newRow("not a picture or a PDF")
            << QByteArray("ciao, mondo") << (64 << 20)
            << QStringLiteral("non è un PDF o un'immagine leggibile");
        // Starts as a PDF and breaks off in its first object: the error is about opening it,
        // unlike the row above, where the kind of file is not recognised.
        QTest::newRow("truncated PDF")
            << QByteArray("%PDF-1.4\n1 0 obj <<") << (64 << 20) << QStringLiteral("non si apre");
    }
    void limits() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, limitBytes);
        QFETCH(QString, error);
        // The extension tells nothing about the kind, which leaves only the bytes to go by.
        const QString path = m_dir.filePath(QStringLiteral("limit.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        Limits limits;
        limits.bytes = limitBytes;
        const Document d = readDocument(path, limits);
        QVERIFY(d.pages.isEmpty());
        QVERIFY2(d.error.contains(error), qPrintable(d.error));
    }

    void pageCap() {
        billfixtures::Bill three = billfixtures::bill(QStringLiteral("acqua"));
        three.pages << three.pages[1];
        const QString pdf = billfixtures::writePdf(three, m_dir.filePath(QStringLiteral("3.pdf")));
        Limits limits;
        limits.pages = 2;
        const Document d = readDocument(pdf, limits);
        // Reaching the page cap is no error: the first two pages are kept and truncated tells of
        // the third.
        QVERIFY(d.error.isEmpty());
        QCOMPARE(d.pages.size(), 2);
        QVERIFY(d.truncated);
    }

    // A reading cancelled from another thread ends soon, with nothing read.
    void cancel() {
        const QString png = m_dir.filePath(QStringLiteral("c.png"));
        QVERIFY(billfixtures::scanOf(billfixtures::bill(QStringLiteral("gas"))).save(png));
        std::atomic_bool stop{false};
        // The pause lets the reading begin, so the flag rises in the middle of it; this counts on
        // OCR of the scan taking longer than 150 ms.
        std::thread t([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            stop = true;
        });
        QElapsedTimer clock;
        clock.start();
        const Document d = readDocument(png, {}, &stop);
        // Joined before any check: a failing one returns, and destroying a thread not yet joined
        // ends the program.
        t.join();
        QCOMPARE(d.error, QStringLiteral("lettura annullata"));
        QVERIFY(d.pages.isEmpty());
        // Running out of time stops a reading as the flag does, but with a message of its own; no
        // flag is passed here.
        Limits quick;
        quick.milliseconds = 50;
        QVERIFY(readDocument(png, quick).error.contains(QStringLiteral("troppo tempo")));
    }
};

// The moc file included next holds the class's meta-object, through which Qt Test finds the
// private slots to run.
QTEST_MAIN(TestPageText)
#include "tst_pagetext.moc"
