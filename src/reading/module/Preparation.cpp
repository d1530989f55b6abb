#include "reading/module/Preparation.h"

#include <QList>
#include <QPointF>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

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
std::optional<std::array<QPointF, 4>> pageCorners(const QImage &grey) {
    const double f = double(kFindSide) / std::max(grey.width(), grey.height());
    if (f >= 1)
        return std::nullopt;
    const QImage small = grey.scaled(int(grey.width() * f), int(grey.height() * f),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

QImage straighten(const QImage &grey, const std::array<QPointF, 4> &c) {
    const double top = QLineF(c[0], c[1]).length(), bottom = QLineF(c[3], c[2]).length();
    const double left = QLineF(c[0], c[3]).length(), right = QLineF(c[1], c[2]).length();
    const bool landscape = top + bottom > left + right;
    const int w = landscape ? kPageLong : kPageShort, h = landscape ? kPageShort : kPageLong;
    const std::array<double, 8> m = homography(w, h, c);
    QImage out(w, h, QImage::Format_Grayscale8);
    const int sw = grey.width(), sh = grey.height();
    const qsizetype bpl = grey.bytesPerLine();
    const uchar *src = grey.constBits();
    for (int y = 0; y < h; ++y) {
        uchar *row = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double d = m[6] * x + m[7] * y + 1;
            const double u = (m[0] * x + m[1] * y + m[2]) / d - 0.5;
            const double v = (m[3] * x + m[4] * y + m[5]) / d - 0.5;
            const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
            if (x0 < 0 || y0 < 0 || x0 + 1 >= sw || y0 + 1 >= sh) {
                row[x] = 255;
                continue;
            }
            const double fx = u - x0, fy = v - y0;
            const uchar *p = src + y0 * bpl + x0;
            const double top = p[0] + (p[1] - p[0]) * fx;
            const double bot = p[bpl] + (p[bpl + 1] - p[bpl]) * fx;
            row[x] = uchar(std::lround(top + (bot - top) * fy));
        }
    }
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

QImage prepareScan(const QImage &grey) {
    Pixels pix(toPix(grey));
    if (!pix.pix)
        return grey;
    return deskewed(pix.pix);
}

QImage preparePhoto(const QImage &grey) {
    QImage page = grey;
    if (const auto corners = pageCorners(grey))
        page = straighten(grey, *corners);
    else if (std::max(page.width(), page.height()) < kPageLong * 2 / 3)
        // A small picture of a whole page: its letters are too small for the models.
        page =
            page.scaled(page.size() * (double(kPageLong) / std::max(page.width(), page.height())),
                        Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Pixels pix(toPix(page));
    if (!pix.pix)
        return page;
    // Uneven light (a lamp on one side, the phone's shadow): the background is brought to one
    // white, so that one threshold separates the print everywhere.
    Pixels even(pixBackgroundNormSimple(pix.pix, nullptr, nullptr));
    return deskewed(even.pix ? even.pix : pix.pix);
}

} // namespace reading
