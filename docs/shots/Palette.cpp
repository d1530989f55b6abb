// A picture in 256 colours, as an 8-bit PNG holds it: a window's flat colours stay as they are,
// the many shades of its gradients and smoothed edges share the nearest of the rest, so that
// the guide's deflated pictures take a half of what their full colours would.
#include "Shots.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <vector>

namespace shots {

namespace {

struct Colour {
    QRgb rgb;
    qint64 count;
};

int channel(QRgb c, int k) {
    return k == 0 ? qRed(c) : k == 1 ? qGreen(c) : qBlue(c);
}

// Median cut over the colours present, weighted by how many pixels have each.
struct Box {
    std::vector<Colour> colours;
    qint64 pixels = 0;
    int widest = 0, range = 0;

    void measure() {
        pixels = 0;
        std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
        for (const Colour &c : colours) {
            pixels += c.count;
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], channel(c.rgb, k));
                hi[k] = std::max(hi[k], channel(c.rgb, k));
            }
        }
        range = -1;
        for (int k = 0; k < 3; ++k)
            if (hi[k] - lo[k] > range) {
                range = hi[k] - lo[k];
                widest = k;
            }
    }
    QRgb mean() const {
        std::array<qint64, 3> sum{};
        for (const Colour &c : colours)
            for (int k = 0; k < 3; ++k)
                sum[k] += channel(c.rgb, k) * c.count;
        const auto avg = [&](int k) { return int((sum[k] + pixels / 2) / pixels); };
        return qRgb(avg(0), avg(1), avg(2));
    }
};

} // namespace

QImage inPalette(const QImage &picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    // In the colours' own order, so that the palette does not depend on the hash's.
    std::vector<Colour> all;
    all.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        all.push_back({it.key(), it.value()});
    std::sort(all.begin(), all.end(),
              [](const Colour &a, const Colour &b) { return a.rgb < b.rgb; });

    std::vector<Box> boxes(1);
    boxes[0].colours = std::move(all);
    boxes[0].measure();
    while (boxes.size() < 256) {
        // The box whose pixels are furthest from one colour (spread squared times pixels: a
        // wide gradient before the few shades of a letter's edge) is cut in two at the median
        // pixel along its widest channel.
        const auto error = [](const Box &b) { return double(b.range) * b.range * b.pixels; };
        auto it = std::max_element(boxes.begin(), boxes.end(),
                                   [&](const Box &a, const Box &b) { return error(a) < error(b); });
        if (it->range <= 0)
            break;
        const int k = it->widest;
        std::sort(it->colours.begin(), it->colours.end(), [k](const Colour &a, const Colour &b) {
            const int ca = channel(a.rgb, k), cb = channel(b.rgb, k);
            return ca != cb ? ca < cb : a.rgb < b.rgb;
        });
        qint64 seen = 0;
        size_t cut = 1;
        for (; cut < it->colours.size(); ++cut) {
            seen += it->colours[cut - 1].count;
            if (seen * 2 >= it->pixels)
                break;
        }
        cut = std::clamp<size_t>(cut, 1, it->colours.size() - 1);
        Box upper;
        upper.colours.assign(it->colours.begin() + qsizetype(cut), it->colours.end());
        it->colours.resize(cut);
        it->measure();
        upper.measure();
        boxes.push_back(std::move(upper));
    }

    QList<QRgb> table;
    QHash<QRgb, uchar> index;
    for (const Box &b : boxes) {
        const auto i = uchar(table.size());
        table << b.mean();
        for (const Colour &c : b.colours)
            index.insert(c.rgb, i);
    }
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    out.setDevicePixelRatio(picture.devicePixelRatio());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *to = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            to[x] = index.value(line[x] | 0xff000000u);
    }
    return out;
}

} // namespace shots
