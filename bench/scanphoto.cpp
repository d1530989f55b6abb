// Reading payment codes from a 12-megapixel phone photo of a bill: one photo with a pagoPA QR
// code, one of the same page without any code. Prints the median of RUNS readings of each:
//   cartuvia-bench-scan [RUNS]
// Lines "name milliseconds"; the code must be read right every time, else the run fails.
#include "CodeFixtures.h"

#include "base/Modules.h"
#include "scan/CodeReader.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

// A photo of an A4 page lying on a table, taken at 4000x3000: the page is slightly turned,
// carries lines of print, and (optionally) a 25 mm QR code; the camera's JPEG at quality 85.
QImage photo(const QImage &symbol) {
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient table(0, 0, 4000, 3000);
    table.setColorAt(0, QColor(120, 90, 60));
    table.setColorAt(1, QColor(80, 60, 40));
    p.fillRect(img.rect(), table);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(2000, 1500);
    p.rotate(4);
    const QRectF page(-1000, -1414, 2000, 2828); // 9.5 pixels a millimetre
    p.fillRect(page, QColor(245, 245, 240));
    QRandomGenerator rng(19);
    for (int y = -1300; y < 1300; y += 45) {
        const int w = 400 + int(rng.bounded(1400));
        p.fillRect(QRectF(-900, y, w, 18), QColor(40, 40, 40));
    }
    if (!symbol.isNull()) {
        // 25 mm, printed with the blank margin of four modules that QR codes need around them
        // (the print of the page stops there).
        const QRectF code(550, 900, 238, 238);
        const qreal module = code.width() / (symbol.width() / 4); // zint draws 4 pixels a module
        const qreal margin = 4 * module;
        p.fillRect(code.adjusted(-margin, -margin, margin, margin), QColor(245, 245, 240));
        p.drawImage(code, symbol);
    }
    p.end();
    // Sensor noise, then the camera's JPEG.
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(rng.bounded(17)) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return img;
}

template <typename F> double medianMs(int runs, F &&job) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        job();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    modules::setFolder(QStringLiteral(CARTUVIA_SCAN_MODULE_DIR));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir dir;
    const QString notice = codefixtures::noticeNumber(QStringLiteral("3010000000001234"));
    const QString payload =
        codefixtures::pagoPaPayload(notice, QStringLiteral("01199250158"), QStringLiteral("8540"));
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    const QString failure = codefixtures::drawSymbol(codefixtures::Symbol::Qr, payload, png);
    if (!failure.isEmpty()) {
        fprintf(stderr, "%s\n", qPrintable(failure));
        return 2;
    }
    const QString withCode = dir.filePath(QStringLiteral("with.jpg"));
    const QString withoutCode = dir.filePath(QStringLiteral("without.jpg"));
    if (!photo(QImage(png)).save(withCode, "JPG", 85) ||
        !photo(QImage()).save(withoutCode, "JPG", 85)) {
        fprintf(stderr, "cannot write the photos\n");
        return 2;
    }
    const QImage one(withCode), none(withoutCode);
    bool right = true;
    const double oneMs = medianMs(runs, [&] {
        const auto codes = scan::readPicture(one);
        right = right && codes.size() == 1 && codes.first().notice == notice;
    });
    const double noneMs =
        medianMs(runs, [&] { right = right && scan::readPicture(none).isEmpty(); });
    const double fileMs =
        medianMs(runs, [&] { right = right && scan::readFile(withCode).codes.size() == 1; });
    if (!right) {
        fprintf(stderr, "the photo's code was not read right\n");
        return 1;
    }
    QTextStream out(stdout);
    out << "scan_one_code_ms " << oneMs << "\n";
    out << "scan_no_code_ms " << noneMs << "\n";
    out << "scan_file_one_code_ms " << fileMs << "\n";
    out << "photo_pixels " << one.width() << "x" << one.height() << "\n";
    return 0;
}
