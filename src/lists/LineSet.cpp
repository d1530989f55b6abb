/*
 * Gathers card lines as raw bytes, orders them and hands them out as UTF-8 or as list entries.
 * Sorting and merging move small Item records while the text stays put in the byte blocks, so a
 * set must own the blocks its items point into. Large lists are filled as separate parts, then
 * sorted in parallel and joined.
 */
#include "lists/LineSet.h"

#include "archive/Cp1252.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

namespace lists {

namespace {

// The card position settles ties, so lines that compare equal still come out in a fixed order
// although std::sort is not stable.
bool itemLess(std::string_view a, qint64 pa, std::string_view b, qint64 pb) {
    const int c = compareLineBytes(a, b);
    return c < 0 || (c == 0 && pa < pb);
}

// UTF-8 of every Windows-1252 byte: at most three bytes each.
struct Utf8Table {
    // The fixed three-byte slots let the writer copy a whole slot and advance by the real length:
    // "è" is byte 0xE8, stored as C3 A8 with length 2.
    char bytes[256][3];
    unsigned char length[256];
    Utf8Table() {
        for (int b = 0; b < 256; ++b) {
            const QByteArray u = QString(cp1252::charFor(static_cast<unsigned char>(b))).toUtf8();
            length[b] = static_cast<unsigned char>(u.size());
            std::memcpy(bytes[b], u.constData(), size_t(u.size()));
        }
    }
};

} // namespace

// Room for the longest possible line is requested first, the line is written in place, and just
// the bytes used are committed. The item keeps that address, so the block must not move
// afterwards.
void LineSet::add(const char *record, qint64 position) {
    char *at = m_bytes.room(kMaxLineBytes);
    const int length = cardLineBytes(record, at);
    m_bytes.commit(size_t(length));
    m_items.push_back({at, quint32(length), position});
}

QString LineSet::line(size_t i) const {
    return cp1252::decode(m_items[i].bytes, int(m_items[i].length));
}

void LineSet::sort() {
    std::sort(m_items.begin(), m_items.end(), [](const Item &a, const Item &b) {
        return itemLess({a.bytes, a.length}, a.position, {b.bytes, b.length}, b.position);
    });
}

// The calling thread sorts part 0 itself, so four parts need three extra threads. The joins must
// come before the merge, which reads what the threads are still ordering.
LineSet LineSet::sortedJoin(std::vector<LineSet> parts) {
    std::vector<std::thread> threads;
    for (size_t p = 1; p < parts.size(); ++p)
        threads.emplace_back([&parts, p] { parts[p].sort(); });
    if (!parts.empty())
        parts[0].sort();
    for (std::thread &t : threads)
        t.join();
    LineSet out;
    size_t total = 0;
    for (const LineSet &p : parts)
        total += p.size();
    out.m_items.reserve(total);
    for (LineSet &p : parts) {
        // Merged into what is already joined; a line equal to one of an earlier part comes
        // after it, since its card lies further on in the file.
        const size_t mid = out.m_items.size();
        out.m_items.insert(out.m_items.end(), p.m_items.begin(), p.m_items.end());
        // With parts of 3 and 2 lines, the second round has mid = 3 and merges the sorted ranges
        // 0-2 and 3-4.
        std::inplace_merge(
            out.m_items.begin(), out.m_items.begin() + qsizetype(mid), out.m_items.end(),
            [](const Item &a, const Item &b) {
                return itemLess({a.bytes, a.length}, a.position, {b.bytes, b.length}, b.position);
            });
        // The copied items still point into this part's blocks, so ownership has to pass to the
        // result before the parts are destroyed.
        out.m_bytes.adopt(std::move(p.m_bytes));
        p.m_items.clear();
    }
    return out;
}

bool LineSet::writeUtf8(std::FILE *out) const {
    static const Utf8Table table;
    constexpr size_t kBuffer = size_t(1) << 16;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
    size_t used = 0;
    bool ok = true;
    for (const Item &item : m_items) {
        // Three bytes per character plus the newline is the worst case, which also covers copying
        // a full slot for a two-byte character. A line must fit the empty buffer: 3 x 21845 + 1 is
        // exactly 65536.
        if (kBuffer - used < 3 * size_t(item.length) + 1) {
            // After one failed write ok stays false and later writes are skipped.
            ok = ok && std::fwrite(buffer.get(), 1, used, out) == used;
            used = 0;
        }
        char *d = buffer.get() + used;
        const char *s = item.bytes;
        const char *end = s + item.length;
        while (s < end) {
            // Eight plain ASCII bytes at a time stand for themselves.
            if (end - s >= 8) {
                quint64 eight;
                std::memcpy(&eight, s, 8);
                // The mask tests the top bit of all eight bytes at once; a single accented letter
                // sends the loop to the byte-by-byte path for one byte.
                if ((eight & 0x8080808080808080ULL) == 0) {
                    std::memcpy(d, s, 8);
                    d += 8;
                    s += 8;
                    continue;
                }
            }
            const auto b = static_cast<unsigned char>(*s++);
            if (b < 0x80) {
                *d++ = char(b);
            } else {
                std::memcpy(d, table.bytes[b], 3);
                d += table.length[b];
            }
        }
        *d++ = '\n';
        used = size_t(d - buffer.get());
    }
    ok = ok && std::fwrite(buffer.get(), 1, used, out) == used;
    // The flush comes first in the condition so that it runs even after a failure, and it brings
    // out errors that stdio had still buffered.
    return std::fflush(out) == 0 && ok;
}

std::vector<ListEntry> LineSet::entries() const {
    std::vector<ListEntry> out;
    out.reserve(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i)
        out.push_back({line(i), m_items[i].position});
    return out;
}

} // namespace lists
