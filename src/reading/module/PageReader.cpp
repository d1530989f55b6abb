// The module that reads the words of bills: Poppler for a PDF's own words with their boxes and
// for drawing its pages, Tesseract (Italian) for the words of pictures, Leptonica to prepare a
// picture for it. Loaded by the programs on first use (reading/ReaderModule.h).
#include "media/GreyPicture.h"
#include "reading/ReaderModule.h"
#include "reading/module/Preparation.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace reading {

namespace {

// Scans and pictures of pages are read at 300 dpi: the size at which Tesseract's models read
// body text best (lower-case letters 20 to 30 pixels high).
constexpr double kOcrDpi = 300.0;
// A PDF page with fewer words than this has no text of its own worth reading (a scan with a
// printed page number or a stamp's caption): its picture is read instead.
constexpr int kTextPageWords = 8;

QString cancelled() {
    return QStringLiteral("lettura annullata");
}

// The time and the cancel flag of one file, asked by Tesseract between its steps.
struct Budget {
    QElapsedTimer clock;
    int milliseconds = 0;
    const std::atomic_bool *cancel = nullptr;
    bool isCancelled() const { return cancel && cancel->load(); }
    bool timeUp() const { return clock.elapsed() > milliseconds; }
    int left() const { return int(std::max<qint64>(1, milliseconds - clock.elapsed())); }
};

QString timeUp() {
    return QStringLiteral("lettura interrotta: il file richiede troppo tempo");
}

Budget budgetOf(const Limits &limits, const std::atomic_bool *cancel) {
    Budget b;
    b.clock.start();
    b.milliseconds = limits.milliseconds;
    b.cancel = cancel;
    return b;
}

bool cancelOcr(void *budget, int) {
    const auto *b = static_cast<const Budget *>(budget);
    return b->isCancelled() || b->timeUp();
}

// A Tesseract set up for Italian. Setting one up (loading the model) costs a tenth of a second,
// so engines are kept once made, and each is lent to one thread at a time: an engine is not
// shared between threads.
struct Engine {
    tesseract::TessBaseAPI api;
    bool ready = false;
    Engine() {
        ready = api.Init(nullptr, "ita", tesseract::OEM_LSTM_ONLY) == 0;
        if (ready) {
            api.SetPageSegMode(tesseract::PSM_AUTO);
            // The word list would turn codes and amounts into Italian words.
            api.SetVariable("load_system_dawg", "0");
            api.SetVariable("load_freq_dawg", "0");
        }
    }
};

class Engines {
public:
    explicit Engines(std::unique_ptr<Engine> first) { give(std::move(first)); }
    std::unique_ptr<Engine> take() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_idle.empty()) {
                std::unique_ptr<Engine> e = std::move(m_idle.back());
                m_idle.pop_back();
                return e;
            }
        }
        return std::make_unique<Engine>();
    }
    void give(std::unique_ptr<Engine> e) {
        if (!e || !e->ready)
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_idle.push_back(std::move(e));
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Engine>> m_idle;
};

// Made with a first engine, so that the engines go at exit before Tesseract's own cache of the
// model's word lists, which that first engine set up (the cache complains of a leak otherwise).
Engines &engines() {
    static Engines e(std::make_unique<Engine>());
    return e;
}

QString noModel() {
    return QStringLiteral("mancano i dati della lettura dei caratteri in italiano "
                          "(pacchetto tesseract-ocr-ita): reinstallare il programma");
}

// Tesseract's own threads (OpenMP, four at a time inside each line) cost more than they give:
// they wait on one another many times a line, and on two cores a 12-megapixel photo took four
// times as long as on one (3.7 s against 0.9 s for the tesseract command). A page is read
// instead in blocks on threads of its own (ocrWords), and this keeps Tesseract to the thread
// that calls it. Set for each thread that reads: some OpenMP versions keep it per thread.
void oneThreadEach() {
#ifdef _OPENMP
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    omp_set_max_active_levels(0);
#endif
}

// The words Tesseract reads in rows [top, bottom) of a prepared grey picture, with their boxes
// in the picture's pixels.
struct Block {
    int top = 0, bottom = 0;
    QList<Word> words;
    bool ok = false;
    QString error;
};

void readBlock(const QImage &grey, const Budget &budget, Block &block) {
    std::unique_ptr<Engine> engine = engines().take();
    if (!engine->ready) {
        block.error = noModel();
        return;
    }
    oneThreadEach();
    tesseract::TessBaseAPI &api = engine->api;
    api.SetImage(grey.constScanLine(block.top), grey.width(), block.bottom - block.top, 1,
                 int(grey.bytesPerLine()));
    api.SetSourceResolution(int(kOcrDpi));
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancelOcr;
    monitor.cancel_this = const_cast<Budget *>(&budget);
    monitor.set_deadline_msecs(budget.left());
    const int failed = api.Recognize(&monitor);
    if (budget.isCancelled() || budget.timeUp() || failed) {
        api.Clear();
        block.error = budget.isCancelled() ? cancelled() : timeUp();
        engines().give(std::move(engine));
        return;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            int x1, y1, x2, y2;
            if (!text || !it->BoundingBox(tesseract::RIL_WORD, &x1, &y1, &x2, &y2))
                continue;
            const QString t = QString::fromUtf8(text.get()).trimmed();
            if (!t.isEmpty())
                block.words << Word{t, QRectF(x1, y1 + block.top, x2 - x1, y2 - y1)};
        } while (it->Next(tesseract::RIL_WORD));
    }
    it.reset();
    api.Clear();
    engines().give(std::move(engine));
    block.ok = true;
}

// A page is read in two blocks at once, which on two cores takes little more than half the
// time of one reading. The blocks are cut where the picture says (readingBlocks), not by the
// number of cores, and their words are put together in the blocks' order: the words are the
// same whether the blocks are read at once or one after the other.
constexpr int kBlocks = 2;

bool ocrWords(const QImage &grey, const Budget &budget, QList<Word> &words, QString *error) {
    std::vector<Block> blocks;
    for (const auto &[top, bottom] : readingBlocks(grey, kBlocks)) {
        Block b;
        b.top = top;
        b.bottom = bottom;
        blocks.push_back(b);
    }
    std::vector<std::thread> helpers;
    const size_t atOnce = size_t(std::max(1, QThread::idealThreadCount()));
    for (size_t i = 1; i < blocks.size() && helpers.size() + 1 < atOnce; ++i) {
        try {
            helpers.emplace_back(readBlock, std::cref(grey), std::cref(budget),
                                 std::ref(blocks[i]));
        } catch (const std::system_error &) {
            break; // no thread to be had: this one reads the rest
        }
    }
    readBlock(grey, budget, blocks[0]);
    for (std::thread &t : helpers)
        t.join();
    for (size_t i = helpers.size() + 1; i < blocks.size(); ++i)
        readBlock(grey, budget, blocks[i]);
    for (const Block &b : blocks) {
        if (!b.ok) {
            if (error)
                *error = b.error;
            return false;
        }
        words << b.words;
    }
    return true;
}

Page ocrPage(int number, const QImage &grey, const Budget &budget, QString *error, bool photo) {
    Page p;
    p.number = number;
    p.source = Page::Source::Ocr;
    const auto picture =
        std::make_shared<const QImage>(photo ? preparePhoto(grey) : prepareScan(grey));
    p.picture = picture;
    p.size = picture->size();
    if (!ocrWords(*picture, budget, p.words, error))
        p.number = 0;
    return p;
}

QImage toQImage(const poppler::image &image) {
    if (image.format() == poppler::image::format_gray8) {
        QImage out(reinterpret_cast<const uchar *>(image.const_data()), image.width(),
                   image.height(), image.bytes_per_row(), QImage::Format_Grayscale8);
        return out.copy();
    }
    QImage out(reinterpret_cast<const uchar *>(image.const_data()), image.width(), image.height(),
               image.bytes_per_row(), QImage::Format_ARGB32);
    return out.copy();
}

// Drawn at `dpi`, smaller when the page would exceed `maxPixels` or `maxSide`.
QImage drawPage(const poppler::page &page, double dpi, double maxPixels, int maxSide, bool grey) {
    const poppler::rectf r = page.page_rect();
    const double w = std::max(1.0, r.width()) / 72.0, h = std::max(1.0, r.height()) / 72.0;
    dpi = std::min(dpi, std::sqrt(maxPixels / (w * h)));
    dpi = std::min({dpi, maxSide / w, maxSide / h});
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    if (grey)
        renderer.set_image_format(poppler::image::format_gray8);
    const poppler::image image = renderer.render_page(&page, dpi, dpi);
    if (!image.is_valid())
        return {};
    return toQImage(image);
}

void quiet(const std::string &, void *) {}

std::unique_ptr<poppler::document> openPdf(const QByteArray &bytes) {
    poppler::set_debug_error_function(quiet, nullptr);
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.constData(), int(bytes.size())));
    if (!doc || doc->is_locked())
        return nullptr;
    return doc;
}

QString named(const QString &path) {
    return QFileInfo(path).fileName();
}

Document readPdf(const QString &path, const QByteArray &bytes, const Limits &limits,
                 const Budget &budget) {
    Document d;
    const auto doc = openPdf(bytes);
    if (!doc) {
        d.error = QStringLiteral("il PDF %1 non si apre (danneggiato o protetto da password)")
                      .arg(named(path));
        return d;
    }
    const int count = doc->pages();
    d.truncated = count > limits.pages;
    d.pageCount = count;
    for (int i = 0; i < std::min(count, limits.pages); ++i) {
        if (budget.isCancelled() || budget.timeUp()) {
            d.error = budget.isCancelled() ? cancelled() : timeUp();
            d.pages.clear();
            return d;
        }
        const std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page)
            continue;
        Page p;
        p.number = i + 1;
        const poppler::rectf r = page->page_rect();
        p.size = QSizeF(r.width(), r.height());
        for (const poppler::text_box &box : page->text_list()) {
            const poppler::ustring u = box.text();
            const poppler::byte_array utf8 = u.to_utf8();
            // Ligatures ("ﬁ") and other compatibility forms become the letters they stand
            // for, so that labels and names compare as typed.
            const QString t = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))
                                  .normalized(QString::NormalizationForm_KC)
                                  .trimmed();
            const poppler::rectf b = box.bbox();
            if (!t.isEmpty())
                p.words << Word{t, QRectF(b.x(), b.y(), b.width(), b.height())};
        }
        if (p.words.size() < kTextPageWords) {
            const QImage grey = drawPage(*page, kOcrDpi, limits.megapixels * 1e6, 1 << 14, true);
            if (grey.isNull())
                continue;
            QString error;
            Page o = ocrPage(p.number, grey, budget, &error, false);
            if (!o.number) {
                d.error = error;
                d.pages.clear();
                return d;
            }
            // Word boxes of an OCR page are in pixels of its picture.
            p = o;
        }
        d.pages << p;
    }
    if (d.pages.isEmpty() && d.error.isEmpty())
        d.error = QStringLiteral("il PDF %1 non ha pagine leggibili").arg(named(path));
    return d;
}

Document readPictureImage(QImage picture, const Limits &limits, const Budget &budget) {
    Document d;
    if (picture.isNull()) {
        d.error = QStringLiteral("l'immagine non si legge");
        return d;
    }
    if (double(picture.width()) * picture.height() > limits.megapixels * 1e6) {
        d.error = QStringLiteral("l'immagine è troppo grande (oltre %1 megapixel)")
                      .arg(limits.megapixels);
        return d;
    }
    QString error;
    Page p = ocrPage(1, media::greyOf(picture), budget, &error, true);
    if (!p.number)
        d.error = error;
    else
        d.pages << p;
    return d;
}

// A TIFF scan, through Leptonica (Qt reads no TIFF without an extra plugin); the header's size
// is checked before the pixels are decoded.
QImage readTiff(const QByteArray &bytes, const Limits &limits, QString *error) {
    l_int32 w = 0, h = 0;
    if (pixReadHeaderMem(reinterpret_cast<const l_uint8 *>(bytes.constData()), size_t(bytes.size()),
                         nullptr, &w, &h, nullptr, nullptr, nullptr)) {
        *error = QStringLiteral("l'immagine non si legge");
        return {};
    }
    if (double(w) * h > limits.megapixels * 1e6) {
        *error = QStringLiteral("l'immagine è troppo grande (oltre %1 megapixel)")
                     .arg(limits.megapixels);
        return {};
    }
    Pix *pix =
        pixReadMem(reinterpret_cast<const l_uint8 *>(bytes.constData()), size_t(bytes.size()));
    if (!pix) {
        *error = QStringLiteral("l'immagine non si legge");
        return {};
    }
    const QImage out = fromPix(pix);
    pixDestroy(&pix);
    return out;
}

class Reader final : public PageReader {
public:
    Document readFile(const QString &path, const Limits &limits,
                      const std::atomic_bool *cancel) const override {
        const Budget budget = budgetOf(limits, cancel);
        Document d;
        QFile f(path);
        if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
            d.error = QStringLiteral("il file %1 non si apre").arg(named(path));
            return d;
        }
        if (f.size() > limits.bytes) {
            d.error = QStringLiteral("il file %1 è troppo grande (oltre %2 MB)")
                          .arg(named(path))
                          .arg(limits.bytes >> 20);
            return d;
        }
        const QByteArray bytes = f.readAll();
        if (bytes.startsWith("%PDF-"))
            return readPdf(path, bytes, limits, budget);
        if (bytes.startsWith("II*") || bytes.startsWith(QByteArray("MM\0*", 4))) {
            QString error;
            const QImage picture = readTiff(bytes, limits, &error);
            if (picture.isNull()) {
                d.error = error;
                return d;
            }
            return readPictureImage(picture, limits, budget);
        }
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (!reader.canRead() || !size.isValid()) {
            d.error =
                QStringLiteral("il file %1 non è un PDF o un'immagine leggibile").arg(named(path));
            return d;
        }
        if (double(size.width()) * size.height() > limits.megapixels * 1e6) {
            d.error = QStringLiteral("l'immagine %1 è troppo grande (oltre %2 megapixel)")
                          .arg(named(path))
                          .arg(limits.megapixels);
            return d;
        }
        reader.setAllocationLimit(int(limits.megapixels * 4 + 16));
        QImage picture;
        if (!reader.read(&picture)) {
            d.error = QStringLiteral("l'immagine %1 non si legge").arg(named(path));
            return d;
        }
        return readPictureImage(picture, limits, budget);
    }

    Document readPicture(const QImage &picture, const Limits &limits,
                         const std::atomic_bool *cancel) const override {
        return readPictureImage(picture, limits, budgetOf(limits, cancel));
    }

    QImage renderPdfPage(const QString &path, int number, double dpi, int maxSide) const override {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > Limits().bytes)
            return {};
        const QByteArray bytes = f.readAll();
        const auto doc = openPdf(bytes);
        if (!doc || number < 1 || number > doc->pages())
            return {};
        const std::unique_ptr<poppler::page> page(doc->create_page(number - 1));
        if (!page)
            return {};
        return drawPage(*page, dpi, 50e6, maxSide, false);
    }
};

} // namespace

} // namespace reading

extern "C" Q_DECL_EXPORT const reading::PageReader *cartuvia_reading_reader(int api) {
    static const reading::Reader reader;
    return api == reading::kReaderApi ? &reader : nullptr;
}
