#include "lists/CardLine.h"

#include "archive/Cp1252.h"
#include "archive/Text.h"

#include <QSysInfo>

#include <algorithm>
#include <bit>
#include <cstring>

namespace lists {

namespace {

QString fixed(const QString &s, int width) {
    return s.size() >= width ? s.left(width) : s + QString(width - s.size(), QLatin1Char(' '));
}

QString build(const QString &tipo, const QString &importo, const QString &dataSca,
              const QString &causale, const QString &intestatario, const QString &esecutore) {
    QString line;
    line.reserve(kFixedWidth + esecutore.size());
    line += fixed(tipo, 25);
    line += QStringLiteral("  \u20AC ");
    line += fixed(importo, 12);
    line += QStringLiteral("  Scad. ");
    line += fixed(dataSca, 10);
    line += QStringLiteral("  ");
    line += fixed(causale, 30);
    line += QStringLiteral("  A: ");
    line += fixed(intestatario, 30);
    line += QStringLiteral(" Da: ");
    line += esecutore;
    return line;
}

} // namespace

QString cardLine(const TScheda &c) {
    using text::trim;
    return build(trim(c[Field::TipoBolletta]), trim(c[Field::Importo]), trim(c[Field::DataSca]),
                 trim(c[Field::Causale]), trim(c[Field::Intestatario]), trim(c[Field::Esecutore]));
}

namespace {

// Copies a field's trimmed stored bytes, padded with blanks or cut to width (width < 0: whole).
char *putField(char *out, const char *record, Field f, int width) {
    const auto [bytes, length] = trimmedFieldBytes(record, f);
    const int take = width < 0 ? length : std::min(length, width);
    std::memcpy(out, bytes, size_t(take));
    if (take < width)
        std::memset(out + take, ' ', size_t(width - take));
    return out + std::max(take, width);
}

template <size_t N> char *put(char *out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// Each byte's place in list order: Windows-1252 gives every byte a character of its own, so
// ordering the bytes by their characters (a-z folded to A-Z) orders lines as lineLess does.
struct Ranks {
    unsigned char of[256];
    Ranks() {
        auto folded = [](int b) {
            const char16_t c = cp1252::charFor(static_cast<unsigned char>(b)).unicode();
            return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        };
        int order[256];
        for (int b = 0; b < 256; ++b)
            order[b] = b;
        std::sort(order, order + 256, [&](int x, int y) { return folded(x) < folded(y); });
        int rank = 0;
        for (int i = 0; i < 256; ++i) {
            if (i > 0 && folded(order[i]) != folded(order[i - 1]))
                ++rank;
            of[order[i]] = static_cast<unsigned char>(rank);
        }
    }
};
const Ranks kRanks;

} // namespace

int cardLineBytes(const char *r, char *out) {
    char *p = out;
    p = putField(p, r, Field::TipoBolletta, 25);
    p = put(p, "  \x80 "); // the euro sign is byte 0x80
    p = putField(p, r, Field::Importo, 12);
    p = put(p, "  Scad. ");
    p = putField(p, r, Field::DataSca, 10);
    p = put(p, "  ");
    p = putField(p, r, Field::Causale, 30);
    p = put(p, "  A: ");
    p = putField(p, r, Field::Intestatario, 30);
    p = put(p, " Da: ");
    p = putField(p, r, Field::Esecutore, -1);
    return int(p - out);
}

QString cardLine(const char *r) {
    char bytes[kMaxLineBytes];
    return cp1252::decode(bytes, cardLineBytes(r, bytes));
}

int compareLineBytes(std::string_view a, std::string_view b) {
    // Lines of one list share long stretches (the padded bill type, the "  € " between pieces):
    // equal bytes are skipped eight at a time; only a difference is ranked.
    const size_t n = std::min(a.size(), b.size());
    const char *x = a.data(), *y = b.data();
    size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            quint64 u, v;
            std::memcpy(&u, x + i, 8);
            std::memcpy(&v, y + i, 8);
            if (u == v) {
                i += 8;
                continue;
            }
            if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
                i += size_t(std::countr_zero(u ^ v) / 8);
        }
        if (x[i] != y[i]) {
            const unsigned char rx = kRanks.of[static_cast<unsigned char>(x[i])];
            const unsigned char ry = kRanks.of[static_cast<unsigned char>(y[i])];
            if (rx != ry)
                return rx < ry ? -1 : 1;
        }
        ++i;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool lineLess(const QString &a, const QString &b) {
    return text::compareFolded(a, b) < 0;
}

void sortEntries(std::vector<ListEntry> &entries) {
    // Sorted in place: equal lines fall back on their card positions, which is file order, so
    // no merge buffer is needed to keep it.
    std::sort(entries.begin(), entries.end(), [](const ListEntry &a, const ListEntry &b) {
        const int c = text::compareFolded(a.line, b.line);
        return c < 0 || (c == 0 && a.position < b.position);
    });
}

} // namespace lists
