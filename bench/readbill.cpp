// Reading bills: a PDF page with its own text, and a 12-megapixel phone photo of a printed
// page (in perspective, under uneven light) prepared and read by OCR, as the import reads them.
//   cartuvia-bench-readbill pdf RUNS     median ms of a page read into its fields
//   cartuvia-bench-readbill photo RUNS   median ms of the photo read into its fields, and of the
//                                        tesseract command alone on the same photo (as it
//                                        comes, and on one thread)
// Lines "name value"; the fields must come out right every time, else the run fails.
#include "BillFixtures.h"

#include "base/Modules.h"
#include "reading/BillReader.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool right(const reading::BillReading &r, const billfixtures::Bill &bill) {
    if (r.cards.isEmpty())
        return false;
    return r.cards.first().card[Field::Importo] == bill.expected.value(Field::Importo) &&
           r.cards.first().card[Field::DataSca] == bill.expected.value(Field::DataSca);
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    modules::setFolder(QStringLiteral(CARTUVIA_MODULE_BUILD_DIR));
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pdf");
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    QTemporaryDir dir;
    const billfixtures::Bill bill = billfixtures::bill(QStringLiteral("luce"));
    std::vector<double> ms;
    if (mode == QLatin1String("pdf")) {
        const QString pdf = billfixtures::writePdf(bill, dir.filePath(QStringLiteral("b.pdf")));
        reading::readBill(pdf); // the module loaded and the first page's fonts met
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            const reading::BillReading r = reading::readBill(pdf);
            ms.push_back(t.nsecsElapsed() / 1e6);
            if (!right(r, bill)) {
                std::fprintf(stderr, "the PDF bill was read wrong\n");
                return 1;
            }
        }
        std::printf("pdf_page_ms %.2f\n", median(ms));
        // A pagoPA notice is also searched for its payment code (the decoding module).
        const billfixtures::Bill notice = billfixtures::bill(QStringLiteral("tari"));
        const QString npdf = billfixtures::writePdf(notice, dir.filePath(QStringLiteral("n.pdf")));
        ms.clear();
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            const reading::BillReading r = reading::readBill(npdf);
            ms.push_back(t.nsecsElapsed() / 1e6);
            if (!right(r, notice)) {
                std::fprintf(stderr, "the notice was read wrong\n");
                return 1;
            }
        }
        std::printf("notice_page_ms %.2f\n", median(ms));
        return 0;
    }
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    if (const QString e = billfixtures::writePhoto(bill, photo); !e.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    std::vector<double> alone, aloneOne;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const reading::BillReading r = reading::readBill(photo);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (!right(r, bill)) {
            std::fprintf(stderr, "the photo was read wrong\n");
            return 1;
        }
        // The tesseract command on the same photo, as a person would run it (the page's text),
        // and with its own threads (OpenMP) kept to one, as the reader keeps them.
        for (const bool oneThread : {false, true}) {
            QProcess p;
            if (oneThread) {
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
                p.setProcessEnvironment(env);
            }
            t.start();
            p.start(QStringLiteral("tesseract"),
                    {photo, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("ita")});
            if (!p.waitForFinished(120000) || p.exitCode() != 0) {
                std::fprintf(stderr, "tesseract failed (package tesseract-ocr)\n");
                return 1;
            }
            (oneThread ? aloneOne : alone).push_back(t.nsecsElapsed() / 1e6);
        }
    }
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    std::printf("photo_ms %.0f\ntesseract_ms %.0f\nratio %.2f\ntesseract_one_ms %.0f\n"
                "ratio_one %.2f\npeak_mb %.0f\n",
                median(ms), median(alone), median(ms) / median(alone), median(aloneOne),
                median(ms) / median(aloneOne), use.ru_maxrss / 1024.0);
    return 0;
}
