#pragma once
#include "archive/TScheda.h"

#include <QString>
#include <string_view>
#include <vector>

// The card line: the fixed-width text that stands for one card in the search, the deadline
// lists and the payment statement. Bill type (25), "  € ", amount (12), "  Scad. ", due date
// (10), "  ", reason (30), "  A: ", holder (30), " Da: " take 131 characters; the payer follows
// whole. Each piece is trimmed, then padded with blanks or cut to its width.
//
// A list keeps each line together with the position of the card it came from (ListEntry), so
// opening a line always opens its own card, even when two cards give the same line. Sort a
// list once with sortEntries(); show it through CardListModel (lists/CardListModel.h).
namespace lists {

constexpr int kFixedWidth = 131; // pieces 1 to 10

QString cardLine(const TScheda &card);
// Straight from record bytes, decoding only the six fields the line shows.
QString cardLine(const char *record);

// The same line as Windows-1252 bytes (the code page covers every character a line can hold):
// writes at most kMaxLineBytes bytes to out and returns how many.
constexpr int kMaxLineBytes = kFixedWidth + 255;
int cardLineBytes(const char *record, char *out);
// List order on such bytes: the order lineLess gives the decoded lines.
int compareLineBytes(std::string_view a, std::string_view b);

struct ListEntry {
    QString line;
    qint64 position = 0; // 1-based card position in the archive
};

// The list order: a-z folded to A-Z, UTF-16 code units, a shorter prefix first; lines that
// compare equal keep file order (their card positions).
bool lineLess(const QString &a, const QString &b);
void sortEntries(std::vector<ListEntry> &entries);

} // namespace lists
