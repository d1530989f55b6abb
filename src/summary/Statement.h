#pragma once
#include "archive/Archive.h"
#include "archive/TScheda.h"
#include "lists/CardLine.h"
#include "lists/LineSet.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// What the payment statement covers: the payer and bill-type filters exactly as typed (a
// filter of blanks is no filter) and the period of payment dates, both ends included.
struct StatementCriteria {
    QString esecutore;
    QString tipo;
    QString from; // "dd/mm/yyyy"
    QString to;   // "dd/mm/yyyy"
};

struct StatementEntry {
    qint64 position;
};

// The paid cards of a period and their total.
struct Statement {
    QList<StatementEntry> entries; // in file order
    lists::LineSet lines;          // their card lines, in list order
    // The whole listed cards by position, only when compute() was asked to keep them.
    QHash<qint64, TScheda> cards;
    double sum = 0;
    // The total as shown: the sum normalised ("0,30", "15,00", "0,00" for none).
    QString total = QStringLiteral("0,00");
    // "Dal   dd/mm/yyyy   al   dd/mm/yyyy"; empty when the archive could not be read.
    QString interval;
    int filterCount = 0;
    // Paid cards matching the filters that had to be left out because their amount or
    // payment date cannot be read: they are named instead of making the total silently wrong.
    QList<qint64> leftOut;
    // False when the archive could not be opened or read to its end (entries read so far stay).
    bool complete = true;
};

namespace statement {

// Number of filters whose trimmed text is not empty (0, 1 or 2).
int countFilters(const StatementCriteria &criteria);
// True when a filter (not trimmed, a-z folded) occurs in a card field; a blank filter never
// occurs.
bool filterOccurs(const QString &filter, const QString &field);

// The card's amount as the statement adds it (the amount reading of the trimmed stored text),
// or nothing when it does not read. Every total of amounts reads them here, so that a total
// elsewhere agrees with the statement's to the cent.
std::optional<double> amountOf(const char *record);

// Reads the archive of folder from the first card to the last. The window opens it for
// reading and writing (creating it empty when missing); the command-line tool only reads.
// Each listed card's line is built as it is read; keepCards also keeps the whole card.
Statement compute(const QString &folder, const StatementCriteria &criteria,
                  Archive::Mode mode = Archive::Mode::ReadWrite, bool keepCards = false);

// The card lines of the listed cards, in list order.
std::vector<lists::ListEntry> sortedLines(const Statement &st);

// The one warning for cards left out, or empty when none was.
QString leftOutMessage(const QList<qint64> &positions);

} // namespace statement
