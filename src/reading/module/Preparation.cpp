#include "reading/module/Preparation.h"

#include <QList>
#include <QPointF>
#include <QThread>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace reading {

namespace {

// An A4 page at 300 dpi: where a photographed page is set straight.
constexpr int kPageShort = 2480;
constexpr int kPageLong = 3508;
// The corners are looked for on a small copy: the page's outline needs no detail.
constexpr int kFindSide = 600;

struct Pixels {
    Pix *pix = nullptr;
    explicit Pixels(Pix *p) : pix(p) {}
    ~Pixels() { pixDestroy(&pix); }
    Pixels(const Pixels &) = delete;
    Pixels &operator=(const Pixels &) = delete;
};

// The threshold that best splits the grey levels in two (Otsu).
int otsu(const std::array<qint64, 256> &hist, qint64 total) {
    double sum = 0;
    for (int i = 0; i < 256; ++i)
        sum += double(i) * double(hist[i]);
    double sumB = 0, best = -1;
    qint64 wB = 0;
    int threshold = 128;
    for (int t = 0; t < 256; ++t) {
        wB += hist[t];
        if (!wB)
            continue;
        const qint64 wF = total - wB;
        if (!wF)
            break;
        sumB += double(t) * double(hist[t]);
        const double mB = sumB / double(wB), mF = (sum - sumB) / double(wF);
        const double between = double(wB) * double(wF) * (mB - mF) * (mB - mF);
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    return threshold;
}

// The four corners of the page (top left, top right, bottom right, bottom left) in the
// picture's pixels: the largest bright region of the small copy, when it is clearly a page
// lying on something darker; none when the page fills the picture or no page stands out.
// The picture `factor` times smaller each way, each pixel the mean of a factor x factor square
// (Qt's smooth scaling would first turn the whole grey picture into colour).
QImage reduced(const QImage &grey, int factor) {
    const int w = grey.width() / factor, h = grey.height() / factor;
    QImage small(w, h, QImage::Format_Grayscale8);
    std::vector<int> sums(size_t(w), 0);
    const int area = factor * factor;
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int r = 0; r < factor; ++r) {
            const uchar *row = grey.constScanLine(y * factor + r);
            for (int x = 0; x < w; ++x) {
                const uchar *p = row + x * factor;
                int s = 0;
                for (int k = 0; k < factor; ++k)
                    s += p[k];
                sums[size_t(x)] += s;
            }
        }
        uchar *out = small.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = uchar((sums[size_t(x)] + area / 2) / area);
    }
    return small;
}

std::optional<std::array<QPointF, 4>> pageCorners(const QImage &grey) {
    const int side = std::max(grey.width(), grey.height());
    if (side <= kFindSide)
        return std::nullopt;
    const int factor = (side + kFindSide - 1) / kFindSide;
    const QImage small = reduced(grey, factor);
    const double f = 1.0 / factor;
    const int w = small.width(), h = small.height();
    std::array<qint64, 256> hist{};
    for (int y = 0; y < h; ++y) {
        const uchar *row = small.constScanLine(y);
        for (int x = 0; x < w; ++x)
            ++hist[row[x]];
    }
    const int t = otsu(hist, qint64(w) * h);
    // Regions of bright pixels, by a flood fill; the largest is the page.
    QList<int> label(w * h, 0);
    QList<int> stack;
    int bestLabel = 0, bestSize = 0, next = 0;
    for (int start = 0; start < w * h; ++start) {
        if (label[start] || small.constScanLine(start / w)[start % w] <= t)
            continue;
        ++next;
        int size = 0;
        stack = {start};
        label[start] = next;
        while (!stack.isEmpty()) {
            const int p = stack.takeLast();
            ++size;
            const int px = p % w, py = p / w;
            const int around[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
            for (const auto &n : around) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h)
                    continue;
                const int q = n[1] * w + n[0];
                if (!label[q] && small.constScanLine(n[1])[n[0]] > t) {
                    label[q] = next;
                    stack << q;
                }
            }
        }
        if (size > bestSize) {
            bestSize = size;
            bestLabel = next;
        }
    }
    const double share = double(bestSize) / (double(w) * h);
    if (share < 0.2 || share > 0.92)
        return std::nullopt;
    // The corners: the region's points farthest along the four diagonals.
    std::array<QPointF, 4> c;
    std::array<double, 4> score{-1e18, -1e18, -1e18, -1e18};
    bool touchesEdge = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (label[y * w + x] != bestLabel)
                continue;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                touchesEdge = true;
            const double s[4] = {double(-x - y), double(x - y), double(x + y), double(-x + y)};
            for (int i = 0; i < 4; ++i)
                if (s[i] > score[i]) {
                    score[i] = s[i];
                    c[i] = QPointF(x + 0.5, y + 0.5);
                }
        }
    if (touchesEdge)
        return std::nullopt;
    for (QPointF &p : c)
        p /= f;
    return c;
}

// The projective map that takes the corners of a w x h rectangle to `quad`: solved from the
// eight equations of the four corner pairs.
std::array<double, 8> homography(double w, double h, const std::array<QPointF, 4> &quad) {
    const double src[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = src[i][0], y = src[i][1], u = quad[i].x(), v = quad[i].y();
        double *r1 = a[2 * i], *r2 = a[2 * i + 1];
        const double e1[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double e2[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::copy(e1, e1 + 9, r1);
        std::copy(e2, e2 + 9, r2);
    }
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        std::swap(a[col], a[pivot]);
        for (int r = 0; r < 8; ++r) {
            if (r == col || a[col][col] == 0)
                continue;
            const double k = a[r][col] / a[col][col];
            for (int c = col; c < 9; ++c)
                a[r][c] -= k * a[col][c];
        }
    }
    std::array<double, 8> m{};
    for (int i = 0; i < 8; ++i)
        m[i] = a[i][i] != 0 ? a[i][8] / a[i][i] : 0;
    return m;
}

// The page inside the corners `c` set straight onto an A4 picture at 300 dpi, sampled between
// the four nearest pixels; made straight into Leptonica's picture, where the next steps work.
Pix *straightened(const QImage &grey, const std::array<QPointF, 4> &c) {
    const double top = QLineF(c[0], c[1]).length(), bottom = QLineF(c[3], c[2]).length();
    const double left = QLineF(c[0], c[3]).length(), right = QLineF(c[1], c[2]).length();
    const bool landscape = top + bottom > left + right;
    const int w = landscape ? kPageLong : kPageShort, h = landscape ? kPageShort : kPageLong;
    const std::array<double, 8> m = homography(w, h, c);
    Pix *out = pixCreateNoInit(w, h, 8);
    if (!out)
        return nullptr;
    l_uint32 *data = pixGetData(out);
    const int wpl = pixGetWpl(out);
    const int sw = grey.width(), sh = grey.height();
    const qsizetype bpl = grey.bytesPerLine();
    const uchar *src = grey.constBits();
    const auto rows = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            l_uint32 *line = data + qsizetype(y) * wpl;
            // The map's numerators and denominator grow by a constant along a row.
            double nu = m[1] * y + m[2], nv = m[4] * y + m[5], d = m[7] * y + 1;
            for (int x = 0; x < w; ++x, nu += m[0], nv += m[3], d += m[6]) {
                const double u = nu / d - 0.5, v = nv / d - 0.5;
                if (!(u >= 0 && v >= 0 && u < sw - 1 && v < sh - 1)) {
                    SET_DATA_BYTE(line, x, 255);
                    continue;
                }
                const int x0 = int(u), y0 = int(v);
                // Weights in 256ths: the picture has 256 grey levels, no finer step is seen.
                const int fx = int((u - x0) * 256), fy = int((v - y0) * 256);
                const uchar *p = src + y0 * bpl + x0;
                const int upper = p[0] * 256 + (p[1] - p[0]) * fx;
                const int lower = p[bpl] * 256 + (p[bpl + 1] - p[bpl]) * fx;
                SET_DATA_BYTE(line, x, (upper * 256 + (lower - upper) * fy + 32768) >> 16);
            }
        }
    };
    // Each pixel on its own: the lower half on a second core where there is one, the same
    // pixels either way.
    std::optional<std::thread> lower;
    if (QThread::idealThreadCount() > 1) {
        try {
            lower.emplace(rows, h / 2, h);
        } catch (const std::system_error &) {
        }
    }
    rows(0, lower ? h / 2 : h);
    if (lower)
        lower->join();
    return out;
}

QImage deskewed(Pix *pix) {
    Pixels straight(pixDeskew(pix, 0));
    return fromPix(straight.pix ? straight.pix : pix);
}

} // namespace

Pix *toPix(const QImage &grey) {
    Pix *pix = pixCreate(grey.width(), grey.height(), 8);
    if (!pix)
        return nullptr;
    l_uint32 *data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *src = grey.constScanLine(y);
        l_uint32 *line = data + y * wpl;
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(line, x, src[x]);
    }
    return pix;
}

QImage fromPix(Pix *pix) {
    if (!pix)
        return {};
    Pixels eight(pixConvertTo8(pix, 0));
    if (!eight.pix)
        return {};
    const int w = int(pixGetWidth(eight.pix)), h = int(pixGetHeight(eight.pix));
    QImage out(w, h, QImage::Format_Grayscale8);
    const l_uint32 *data = pixGetData(eight.pix);
    const int wpl = pixGetWpl(eight.pix);
    for (int y = 0; y < h; ++y) {
        const l_uint32 *line = data + y * wpl;
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < w; ++x)
            dst[x] = uchar(GET_DATA_BYTE(line, x));
    }
    return out;
}

QList<std::pair<int, int>> readingBlocks(const QImage &grey, int count) {
    const int w = grey.width(), h = grey.height();
    QList<std::pair<int, int>> blocks;
    if (w <= 0 || h <= 0)
        return {{0, std::max(0, h)}};
    // Print is what is darker than the threshold that splits the page's grey levels in two.
    std::array<qint64, 256> hist{};
    // Every fourth pixel of every fourth row: the threshold needs the levels, not the detail.
    for (int y = 0; y < h; y += 4) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < w; x += 4)
            ++hist[row[x]];
    }
    qint64 samples = 0;
    for (const qint64 n : hist)
        samples += n;
    const int t = otsu(hist, samples);
    QList<int> ink(h, 0);
    qint64 total = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *row = grey.constScanLine(y);
        int n = 0;
        for (int x = 0; x < w; ++x)
            n += row[x] <= t;
        ink[y] = n;
        total += n;
    }
    // A row with a few dark specks (noise, a speck of dust) is still blank; a band is a gap
    // between lines when it is at least as high as a thin stroke is long at 300 dpi.
    const int specks = std::max(2, w / 400);
    constexpr int kBand = 8;
    // Cuts only where they leave each block a fair share of the print: a block of nothing but
    // a page number would leave the other reader all the work.
    std::vector<int> cuts;
    int bandStart = -1;
    for (int y = 0; y < h; ++y) {
        if (ink[y] <= specks) {
            if (bandStart < 0)
                bandStart = y;
            continue;
        }
        if (bandStart >= 0 && y - bandStart >= kBand)
            cuts.push_back((bandStart + y) / 2);
        bandStart = -1;
    }
    QList<qint64> before(h + 1, 0);
    for (int y = 0; y < h; ++y)
        before[y + 1] = before[y] + ink[y];
    int top = 0;
    for (int k = 1; k < count && total > 0; ++k) {
        const double want = double(total) * k / count;
        int best = -1;
        double bestMiss = double(total) / (2.0 * count);
        for (const int c : cuts) {
            if (c <= top)
                continue;
            const double miss = std::abs(double(before[c]) - want);
            if (miss < bestMiss) {
                bestMiss = miss;
                best = c;
            }
        }
        if (best < 0)
            continue;
        blocks.append({top, best});
        top = best;
    }
    blocks.append({top, h});
    return blocks;
}

QImage prepareScan(const QImage &grey) {
    Pixels pix(toPix(grey));
    if (!pix.pix)
        return grey;
    return deskewed(pix.pix);
}

QImage preparePhoto(const QImage &grey) {
    Pixels pix(nullptr);
    const auto corners = pageCorners(grey);
    if (corners)
        pix.pix = straightened(grey, *corners);
    else if (std::max(grey.width(), grey.height()) < kPageLong * 2 / 3)
        // A small picture of a whole page: its letters are too small for the models.
        pix.pix = toPix(
            grey.scaled(grey.size() * (double(kPageLong) / std::max(grey.width(), grey.height())),
                        Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        pix.pix = toPix(grey);
    if (!pix.pix)
        return grey;
    // Uneven light (a lamp on one side, the phone's shadow): the background is brought to one
    // white, so that one threshold separates the print everywhere.
    Pixels even(pixBackgroundNormSimple(pix.pix, nullptr, nullptr));
    return deskewed(even.pix ? even.pix : pix.pix);
}

} // namespace reading
