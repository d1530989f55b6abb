#pragma once
#include "archive/Archive.h"
#include "trend/Unusual.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// Where the money goes: the amounts of the cards added up by month of the due date and by
// bill type, over one pass of the archive. Types are grouped as the series of repeating bills
// group them (trimmed, blanks collapsed, a-z folded) and shown in their most frequent spelling;
// amounts are read as the payment statement reads them, so a year's total of a type is the
// statement's total for the cards of that year and type.
namespace trend {

// Months are counted from year 0: year * 12 + month - 1.
int monthIndex(const QDate &date);
QDate monthStart(int index);
QString monthKey(int index);       // "2026-03"
QString monthLabel(int index);     // "03/2026"
QString monthName(int month);      // "Gennaio" ... "Dicembre" (1-12)
QString shortMonthName(int month); // "Gen" ... "Dic"

struct Criteria {
    int fromMonth = 0; // first and last month of the range, both included
    int toMonth = 0;
    // Filters as the statement takes them: a-z folded, occurring anywhere in the field, exactly
    // as typed; a filter of blanks is no filter.
    QString esecutore;
    QString intestatario;
    QString tipo;
    bool paidOnly = false;    // else every card, paid or not
    bool withUnusual = false; // also judge every card's amount (needs every card's group)
};

// The last n months up to and including the month of today.
Criteria lastMonths(const QDate &today, int n);

struct Cell {
    double sum = 0;
    qint64 cards = 0;
};

// An unusual card that falls in the range and passes the filters.
struct Marked {
    unusual::Finding finding;
    int type = -1; // index into Table::types
};

struct Table {
    bool ok = true;
    QString error;
    int firstMonth = 0;
    int lastMonth = -1;
    QStringList types; // shown spelling of each type, in list order ("(senza tipo)" for none)
    std::vector<std::vector<Cell>> cells; // [type][month - firstMonth]
    std::vector<Marked> unusual;          // by due date, then position (withUnusual only)

    int monthCount() const { return lastMonth - firstMonth + 1; }
    Cell at(int type, int month) const;
    Cell monthTotal(int month) const;
    Cell typeTotal(int type) const;
    Cell yearOf(int type, int year) const;
    Cell yearTotal(int year) const;
    Cell total() const;
    QList<int> years() const; // the calendar years the range touches
    // The same figures over fewer months (within this range), keeping only the types that have
    // cards there and the unusual cards due there.
    Table sliced(int fromMonth, int toMonth) const;
};

// One pass over the archive in folder (read in runs, one thread each). currentYear places due
// dates written without a year, as the lists place them.
Table compute(const QString &folder, const Criteria &criteria, int currentYear);

// The change of a total from the one before, in percent; nothing when there is no base.
std::optional<double> changePercent(double before, double now);
QString percentText(double percent); // "+12,5%", "-3%"

enum class By { Month, Year };
struct Row {
    QString period; // "2026-03" or "2026"
    int type = 0;
    Cell cell;
};
// The periods in order and within each the types in order; only cells that hold cards.
std::vector<Row> rows(const Table &table, By by);

// Each year's total of every type and of all types together, with its change from the year
// before: the year-over-year table.
struct YearTable {
    QList<int> years;
    QStringList rows;                     // the types, then "Totale"
    std::vector<std::vector<Cell>> cells; // [row][year]
    // [row][year]: none for the first year and where the year before spent nothing.
    std::vector<std::vector<std::optional<double>>> changes;
};
YearTable compareYears(const Table &table);

// One year's months beside the same months of the year before, all types together; the
// thirteenth row holds the two whole years.
struct MonthsAgainst {
    int thisYear = 0;
    int lastYear = 0;
    std::array<Cell, 13> before{};
    std::array<Cell, 13> now{};
    std::array<std::optional<double>, 13> change{};
};
MonthsAgainst compareMonths(const Table &table, int thisYear);
// The year compareMonths shows by default: the last year of the range (or fallback without one).
int lastYearOf(const Table &table, int fallback);

} // namespace trend
