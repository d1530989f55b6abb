#pragma once
#include "archive/TScheda.h"

#include <QString>
#include <QStringList>
#include <atomic>

// What the index reads: the card's own fields, its receipt photo and the documents it names,
// each as the text of its pages.
namespace search {

enum class Kind {
    Card,    // the card's fields, one page
    Photo,   // the receipt photo: text by OCR
    Pdf,     // its text layer, OCR for pages without one
    Picture, // an attached picture: text by OCR
    Invoice, // an electronic invoice (XML, signed .p7m): its text, and the text of its PDF copy
    Text,    // plain text
    Other    // nothing to read
};

// A document's kind by its name.
Kind kindOf(const QString &name);
// True for the kinds only OCR reads: the slow part, done after every text source.
bool needsOcr(Kind kind);

// The text a card gives the index, one "Field: value" line for each field filled in (the
// paid flag left out: "Sì" or "No" on every card is no word to look for).
QString cardText(const TScheda &card);
// The field of a line of cardText, and its value.
std::pair<QString, QString> cardLine(const QString &line);

struct PageTexts {
    QStringList pages;
    QList<int> numbers; // each page's number, from 1; 0 for a text that has no pages
    QString error;      // why the file gave no text; its pages stay empty
};

// Bounds for files from outside: nothing bigger is read at all.
constexpr qint64 kMaxSourceSize = qint64(256) << 20;

// The text of each page of the file at path.
PageTexts readSource(const QString &path, Kind kind, const std::atomic_bool *cancel);

} // namespace search
