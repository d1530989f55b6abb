/*
 * Runs poppler's command-line tools on a PDF and turns their text output into values a test can
 * compare. The readers for words, plain text and images go through one process runner, which marks
 * the current test as failed and hands back an empty string when a tool is missing, slow or
 * unsuccessful. Parsing that empty string gives an empty result, so callers must still check for
 * missing words or images before using them.
 */
#pragma once
// Reading our PDFs back with poppler-utils, which nobody here wrote. A missing tool fails the
// test with a clear message.
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTest>
#include <QXmlStreamReader>
#include <vector>

namespace pdfcheck {

struct Word {
    QString text;
    double xMin, yMin, xMax, yMax; // points from the page's top left corner
    int page;                      // 1-based
};

// QTest::qFail records the failure but does not leave the calling test, hence the empty return. A
// tool gets 60000 ms, one minute, to finish.
inline QString runTool(const QString &tool, const QStringList &args) {
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) {
        QTest::qFail(
            qPrintable(tool + QStringLiteral(" not found: install poppler-utils (scripts/deps)")),
            __FILE__, __LINE__);
        return {};
    }
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        QTest::qFail(qPrintable(tool + QStringLiteral(" failed: ") +
                                QString::fromUtf8(p.readAllStandardError())),
                     __FILE__, __LINE__);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every word with its box, from pdftotext -bbox.
inline std::vector<Word> words(const QString &pdf) {
    const QString html =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<Word> out;
    QXmlStreamReader xml(html);
    int page = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            // The attributes are taken first because readElementText() moves the reader on to the
            // closing tag.
            const auto a = xml.attributes();
            Word w{QString(),
                   a.value(QLatin1String("xMin")).toDouble(),
                   a.value(QLatin1String("yMin")).toDouble(),
                   a.value(QLatin1String("xMax")).toDouble(),
                   a.value(QLatin1String("yMax")).toDouble(),
                   page};
            w.text = xml.readElementText();
            out.push_back(w);
        }
    }
    return out;
}

// Gives the first exact, case-sensitive match, with page 0 meaning any page. The pointer refers
// into ws, so the vector must outlive it and stay unchanged; null means no match.
inline const Word *findWord(const std::vector<Word> &ws, const QString &text, int page = 0) {
    for (const Word &w : ws)
        if (w.text == text && (page == 0 || w.page == page))
            return &w;
    return nullptr;
}

inline QString plainText(const QString &pdf) {
    return runTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// Width and height count the stored image's pixels, not its size on the page.
struct Image {
    int page, width, height;
    QString type;
    int bitsPerComponent = 0;
    QString encoding; // "jpeg", "image" (deflated samples), ...
};

// The embedded images, from pdfimages -list.
inline std::vector<Image> images(const QString &pdf) {
    const QString table = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    std::vector<Image> out;
    const QStringList rows = table.split(QLatin1Char('\n'));
    for (int i = 2; i < rows.size(); ++i) { // two header rows
        const QStringList c =
            rows[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // Guards the indexes up to c[4], and drops the empty piece after the last newline.
        if (c.size() < 5)
            continue;
        // A row starting "1 0 image 640 480 rgb 3 8 jpeg" gives page 1, 640 by 480, 8 bits, jpeg.
        // value() yields 0 or an empty string if the later columns are absent.
        out.push_back(
            {c[0].toInt(), c[3].toInt(), c[4].toInt(), c[2], c.value(7).toInt(), c.value(8)});
    }
    return out;
}

constexpr double kPointsPerMm = 72.0 / 25.4;

} // namespace pdfcheck
