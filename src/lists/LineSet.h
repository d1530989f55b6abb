#pragma once
#include "archive/ByteBlocks.h"
#include "lists/CardLine.h"

#include <QString>
#include <cstdio>
#include <string_view>
#include <vector>

// Card lines of a large list kept compact: each line as its Windows-1252 bytes in blocks of
// memory shared by many lines, with the position of its card. Building a list of many cards
// this way makes no allocation per card, sorts by comparing bytes, and writes UTF-8 straight
// from the bytes; a window turns it into its entries (one text per line) only when it shows it.
namespace lists {

class LineSet {
public:
    LineSet() = default;
    LineSet(LineSet &&) = default;
    LineSet &operator=(LineSet &&) = default;

    // Adds the card line of a record (the same text as cardLine(record)).
    void add(const char *record, qint64 position);

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    qint64 position(size_t i) const { return m_items[i].position; }
    std::string_view bytes(size_t i) const { return {m_items[i].bytes, m_items[i].length}; }
    QString line(size_t i) const;

    // Puts the lines in list order (as sortEntries does: lineLess, then card position).
    void sort();
    // Sorts each part by a thread of its own and merges them into one set in list order.
    static LineSet sortedJoin(std::vector<LineSet> parts);

    // Every line in UTF-8, each followed by a newline, written to the standard output.
    // False when the output could not be written.
    bool writeUtf8(std::FILE *out) const;
    // The lines as list entries, in the set's order.
    std::vector<ListEntry> entries() const;

private:
    struct Item {
        const char *bytes;
        quint32 length;
        qint64 position;
    };
    ByteBlocks m_bytes;
    std::vector<Item> m_items;
};

} // namespace lists
