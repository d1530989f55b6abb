/*
 * Builds payloads as text, has zint draw them as symbols, and uses ImageMagick's convert or Qt
 * itself to make pages, photos, noisy pictures and PDFs. The steps hand over files by path:
 * drawSymbol writes the PNG that placeOnPage or photoOfPage reads, and addNoise can read their
 * output in turn. No state is kept between calls. The functions that write a file report trouble
 * only by the text they return, so callers must look at it before using the file.
 */
#include "CodeFixtures.h"

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <random>

namespace codefixtures {

namespace {

// Runs a tool to its end; any exit code but 0 gives a message with what the tool printed on
// standard error. Looking for the program first tells a missing tool apart from one that ran and
// failed. A run longer than 120 seconds counts as failed.
QString run(const QString &program, const QStringList &args) {
    if (QStandardPaths::findExecutable(program).isEmpty())
        return QStringLiteral("%1 is not installed (scripts/deps installs it)").arg(program);
    QProcess p;
    // ImageMagick splits a picture's rows among its threads, each with a random generator of
    // its own: with a seed, the noise still depends on the number of cores. One thread makes
    // every fixture the same on every machine.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("%1 failed: %2")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    return {};
}

} // namespace

QString noticeNumber(const QString &first16) {
    return first16 + scan::noticeCheckDigits(first16);
}

QString pagoPaPayload(const QString &notice, const QString &creditor, const QString &cents) {
    return QStringLiteral("PAGOPA|002|%1|%2|%3").arg(notice, creditor, cents);
}

// Joins the fields with fixed digits between them and pads nothing, so account and cents must
// arrive at the width the reader expects.
QString code128Payload(const QString &notice, const QString &account, const QString &cents) {
    return QStringLiteral("18") + notice + QStringLiteral("12") + account + QStringLiteral("10") +
           cents + QStringLiteral("3896");
}

// The text fields are padded with spaces and, through the true argument, cut to 16, 40 and 110
// characters: a payer name of 45 characters loses its last five. With the 12 spaces and the final
// letter, 179 characters follow the creditor, which itself goes in as it comes.
QString dataMatrixPayload(const QString &notice, const QString &account, const QString &cents,
                          const QString &creditor, const QString &payerCode,
                          const QString &payerName, const QString &reason) {
    return QStringLiteral("codfase=NBPA;") + code128Payload(notice, account, cents) +
           QStringLiteral("1P1") + creditor + payerCode.leftJustified(16, u' ', true) +
           payerName.leftJustified(40, u' ', true) + reason.leftJustified(110, u' ', true) +
           QString(12, u' ') + QStringLiteral("A");
}

QString drawSymbol(Symbol symbol, const QString &payload, const QString &pngPath) {
    // zint's scale 1 is two pixels a module: the QR code gets 4 pixels a module (about 20 mm
    // at 150 dpi), the Data Matrix 3 and the barcode 2 (about 10 cm wide, as on the bill).
    QStringList args;
    switch (symbol) {
    case Symbol::Qr:
        args = {QStringLiteral("--barcode=58"), QStringLiteral("--scale=2")};
        break;
    case Symbol::DataMatrix:
        args = {QStringLiteral("--barcode=71"), QStringLiteral("--scale=1.5")};
        break;
    case Symbol::Code128:
        args = {QStringLiteral("--barcode=20"), QStringLiteral("--scale=1"),
                QStringLiteral("--height=40"), QStringLiteral("--notext")};
        break;
    }
    // QProcess passes the payload without a shell, so the runs of spaces from dataMatrixPayload
    // and the bars from pagoPaPayload reach zint unchanged.
    args << QStringLiteral("--output=%1").arg(pngPath) << QStringLiteral("--data=%1").arg(payload);
    return run(QStringLiteral("zint"), args);
}

QString placeOnPage(const QString &symbolPng, int x, int y, const QStringList &spoil,
                    const QString &outPath) {
    QStringList args = {
        QStringLiteral("-size"), QStringLiteral("1240x1754"), QStringLiteral("xc:white"),
        // Some print around the code, as on a real notice.
        QStringLiteral("-fill"), QStringLiteral("black"), QStringLiteral("-draw"),
        QStringLiteral("rectangle 100,120 1140,150"), QStringLiteral("-draw"),
        QStringLiteral("rectangle 100,200 700,215"), QStringLiteral("-draw"),
        QStringLiteral("rectangle 100,240 900,255"), QStringLiteral("-draw"),
        QStringLiteral("rectangle 100,1650 1140,1652"), symbolPng, QStringLiteral("-geometry"),
        QStringLiteral("+%1+%2").arg(x).arg(y), QStringLiteral("-composite"),
        QStringLiteral("-background"), QStringLiteral("white")};
    // convert applies its arguments from left to right: after -composite the operations in spoil
    // act on print and symbol together, and the white background set just before fills the corners
    // a rotation uncovers.
    args << spoil;
    if (outPath.endsWith(QStringLiteral(".jpg")))
        args << QStringLiteral("-quality") << QStringLiteral("40");
    args << outPath;
    return run(QStringLiteral("convert"), args);
}

// x and y are pixels of the unturned page of 1900x2690. Turned, the page must fit into 4000x3000
// or it is cut: at 45 degrees it stands about 3246 pixels high and loses its top and bottom
// corners.
QString photoOfPage(const QString &symbolPng, int percent, int x, int y, int degrees,
                    const QString &outPath) {
    // The order matters to convert. Parentheses keep -scale to the symbol alone. The page is
    // turned with background none, leaving its corners transparent for the table to show through,
    // and +repage drops the offset the rotation leaves. +swap puts the gradient, made last,
    // beneath the page. The seed comes before the noise it governs.
    const QStringList args = {QStringLiteral("-size"),
                              QStringLiteral("1900x2690"),
                              QStringLiteral("xc:#f5f5f0"),
                              QStringLiteral("-fill"),
                              QStringLiteral("#282828"),
                              QStringLiteral("-draw"),
                              QStringLiteral("rectangle 100,120 1800,150"),
                              QStringLiteral("-draw"),
                              QStringLiteral("rectangle 100,200 1200,215"),
                              QStringLiteral("-draw"),
                              QStringLiteral("rectangle 100,1900 1100,1918"),
                              QStringLiteral("-draw"),
                              QStringLiteral("rectangle 100,1950 900,1968"),
                              QStringLiteral("("),
                              symbolPng,
                              QStringLiteral("-scale"),
                              QStringLiteral("%1%").arg(percent),
                              QStringLiteral(")"),
                              QStringLiteral("-geometry"),
                              QStringLiteral("+%1+%2").arg(x).arg(y),
                              QStringLiteral("-composite"),
                              QStringLiteral("-background"),
                              QStringLiteral("none"),
                              QStringLiteral("-rotate"),
                              QString::number(degrees),
                              QStringLiteral("+repage"),
                              QStringLiteral("("),
                              QStringLiteral("-size"),
                              QStringLiteral("4000x3000"),
                              QStringLiteral("gradient:#786040-#503c28"),
                              QStringLiteral(")"),
                              QStringLiteral("+swap"),
                              QStringLiteral("-gravity"),
                              QStringLiteral("center"),
                              QStringLiteral("-geometry"),
                              QStringLiteral("+0+0"),
                              QStringLiteral("-composite"),
                              QStringLiteral("-seed"),
                              QStringLiteral("5"),
                              QStringLiteral("-attenuate"),
                              QStringLiteral("0.4"),
                              QStringLiteral("+noise"),
                              QStringLiteral("Gaussian"),
                              QStringLiteral("-quality"),
                              QStringLiteral("85"),
                              outPath};
    return run(QStringLiteral("convert"), args);
}

QString addNoise(const QString &picturePath, double sigma, quint32 seed, const QString &outPath) {
    QImage picture(picturePath);
    if (picture.isNull())
        return QStringLiteral("cannot read %1").arg(picturePath);
    picture = picture.convertToFormat(QImage::Format_RGB32);
    // Box-Muller on the Mersenne twister, whose output the standard fixes (its normal
    // distribution it does not): the same pixels from every library and machine.
    std::mt19937 random(seed);
    // The twister gives 0 to 4294967295, so the result runs from 1/4294967297 to
    // 4294967296/4294967297: never 0, whose logarithm would be infinite.
    const auto uniform = [&random] { return (double(random()) + 1.0) / 4294967297.0; };
    const auto gaussian = [&] {
        return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * M_PI * uniform());
    };
    // Rounds and clamps to the range of a channel: 250 with sigma 10 and a draw of 1.2 makes 262,
    // kept as 255.
    const auto noisy = [&](int value) {
        return std::clamp(int(std::lround(value + sigma * gaussian())), 0, 255);
    };
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(noisy(qRed(line[x])), noisy(qGreen(line[x])), noisy(qBlue(line[x])));
    }
    return picture.save(outPath, nullptr, outPath.endsWith(QStringLiteral(".jpg")) ? 40 : -1)
               ? QString()
               : QStringLiteral("cannot write %1").arg(outPath);
}

QString pdfOfPicture(const QImage &picture, const QString &pdfPath) {
    if (picture.isNull())
        return QStringLiteral("no picture for the PDF page");
    QPdfWriter writer(pdfPath);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 150 dots an inch A4 is about 1240 wide, so a picture from placeOnPage goes in at nearly
    // one pixel a dot.
    writer.setResolution(150);
    QPainter painter(&writer);
    if (!painter.isActive())
        return QStringLiteral("QPdfWriter cannot write %1").arg(pdfPath);
    const QRect page = painter.viewport();
    // The height follows from the picture's own proportions, in whole-number division: 4000x3000
    // on a page 1240 wide becomes 1240x930. A picture taller in proportion than A4 runs over the
    // bottom edge.
    painter.drawImage(QRect(0, 0, page.width(), picture.height() * page.width() / picture.width()),
                      picture);
    return painter.end() ? QString() : QStringLiteral("QPdfWriter failed on %1").arg(pdfPath);
}

} // namespace codefixtures
