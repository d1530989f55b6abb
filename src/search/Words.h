#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// How the full-text search sees text: words folded in case and accents ("Società" and
// "SOCIETA" are the same word), words found by their start, and codes (account numbers, POD
// codes, transaction numbers) found by any run of at least four of their letters and digits.
namespace search {

// The text with accents taken off and case folded, one character of the result for each
// character of the text where the folding keeps one (so offsets into the result are offsets
// into the text; a character that folds to nothing or to several is kept as it is).
QString fold(const QString &text);

// The codes of a text: each blank-separated piece that holds a digit, folded, with everything
// but letters and digits taken out, when at least four characters remain; one per line.
QString codesOf(const QString &text);

constexpr int kCodeRun = 4;

// One typed word: found when the page holds words starting with each of its parts (for
// "A-1312/B": a, 1312, b), or, for a word with at least four letters and digits, when a code
// of the page holds them in a run.
struct Term {
    QStringList parts; // folded
    QString code;      // folded letters and digits; empty when shorter than kCodeRun
};

// The words of a typed text (every one must be found); empty when nothing is to be looked for.
QList<Term> parseTerms(const QString &typed);

// The index's query for the words of a term, and for its code.
QString wordQuery(const Term &term);
QString codeQuery(const Term &term);

// A few words around the first place in the text where a term is found, on one line.
struct Snippet {
    QString text;
    int markStart = -1; // the matched characters within text
    int markLength = 0;
    bool found() const { return markStart >= 0; }
    // The text with the match between « and ».
    QString marked() const;
};
Snippet snippet(const QString &text, const QList<Term> &terms, int around = 40);

} // namespace search
