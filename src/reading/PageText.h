#pragma once
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>

// The words of a bill's pages, each with its place: a PDF's own text, or what OCR reads on a
// page that has none (a scan) and on a picture (a scan or a phone photo, prepared first). The
// reading is done by a module loaded on first use (ReaderModule.h): Poppler for the PDF's words
// and pages, Tesseract and Leptonica for pictures, so that the programs start, and the
// command-line tool runs every other job, without those libraries.
namespace reading {

struct Word {
    QString text;
    QRectF box; // in page points (a PDF's text) or in pixels of Page::picture (OCR)
};

struct Page {
    enum class Source { Text, Ocr };
    int number = 0; // from 1
    QSizeF size;    // in the unit of the word boxes
    QList<Word> words;
    Source source = Source::Text;
    // What OCR read, as prepared (straightened, evened out, scaled): the picture the boxes of
    // an OCR page refer to; none for a page with its own text. Shared, and made and freed by
    // the module only, so that the command-line tool, which never draws, needs no graphics
    // library to carry pages.
    std::shared_ptr<const QImage> picture;
};

// A file from outside is capped before it is decoded and while it is read.
struct Limits {
    int pages = 20;            // pages read from a PDF; the rest are left out
    double megapixels = 50;    // a larger picture is refused before it is decoded
    qint64 bytes = 64ll << 20; // a larger file is refused unread
    int milliseconds = 120000; // the whole file; OCR stops there
};

struct Document {
    QList<Page> pages;
    QString error;          // Italian, for the user; empty when the file was read
    bool truncated = false; // more pages than Limits::pages
};

// The words of a PDF (its own text; OCR for a page without text) or of a picture (PNG, JPEG,
// TIFF, BMP: OCR after preparation), capped by `limits`. `cancel`, when given, is polled: a
// cancelled reading ends soon with the error "lettura annullata". Safe to call from any thread.
Document readDocument(const QString &path, const Limits &limits = {},
                      const std::atomic_bool *cancel = nullptr);

// A picture already in memory (the editor's receipt photo): OCR after preparation.
Document readPicture(const QImage &picture, const Limits &limits = {},
                     const std::atomic_bool *cancel = nullptr);

// A PDF page drawn at `dpi` (at most `maxSide` pixels a side), for showing where values were
// read; null when the file or the page does not open.
QImage renderPdfPage(const QString &path, int number, double dpi, int maxSide = 4000);

// True for the files readDocument takes, by their first bytes.
bool isReadableKind(const QString &path);

// Whether the reading module is there and loads; when not, `why` says so in Italian.
bool readerAvailable(QString *why = nullptr);

} // namespace reading
