#pragma once
#include "lists/CardLine.h"
#include "lists/LineSet.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// Which cards the due list, the overdue list and the search show, read straight from the
// archive in large blocks, decoding only the fields each test needs.
namespace lists {

enum class Deadline {
    Due,    // unpaid, and the notice period (due date minus notice days) has begun
    Overdue // unpaid, and today is after the due date
};

enum class Verdict { Listed, NotListed, Unreadable };

// The pieces of a deadline, read straight from the record as every deadline test reads them
// (the lists, the calendar file and the reminder). Only unpaid cards (trimmed Pagato exactly
// "No") have a deadline; dueDate places a missing or short year around currentYear.
bool isUnpaid(const char *record);
std::optional<QDate> dueDate(const char *record, int currentYear);
std::optional<int> noticeDays(const char *record);

// Only unpaid cards can be listed. Of those, a card whose due date (or, for the due list,
// notice days) cannot be read is Unreadable: a paid card never needs its dates, so it is
// never reported.
Verdict select(Deadline list, const char *record, const QDate &today);

// The ten search filters, in the order of the search window's boxes.
constexpr int kFilterCount = 10;
extern const std::array<Field, kFilterCount> kFilterFields;
using Filters = std::array<QString, kFilterCount>;

// Filters whose trimmed text is not empty.
int requiredCount(const Filters &filters);
// Every filled-in filter, exactly as typed (a-z folding only), occurs in its field; blank-only
// filters take no part, so all-blank filters match every card.
bool matches(const Filters &filters, const char *record);

// The same test with the filters prepared once for a whole archive: each filter is turned into
// its Windows-1252 bytes and looked for in the stored bytes, so no field is decoded. A filter
// with a character the code page lacks can occur in no field.
class Matcher
{
public:
    explicit Matcher(const Filters &filters);
    bool operator()(const char *record) const;

private:
    struct Needle {
        Field field;
        QByteArray bytes; // a-z folded to A-Z
        bool possible;
    };
    std::vector<Needle> m_needles;
};

struct Listing {
    bool ok = true; // false: the archive could not be opened or read
    QString error;
    std::vector<ListEntry> entries; // sorted in list order
    QList<qint64> unreadable;       // positions skipped because a date or number was unreadable
};

// The same lists kept compact, for jobs over very many cards (the command-line tool).
struct LineListing {
    bool ok = true;
    QString error;
    LineSet lines; // sorted in list order
    QList<qint64> unreadable;
};

// The archive in the program folder is opened read-write, so a missing file is created empty;
// readOnly (the command-line tool) never creates or changes anything and fails on a missing file.
Listing listDeadlines(Deadline list, const QDate &today, bool readOnly = false);
Listing search(const Filters &filters, bool readOnly = false);
LineListing deadlineLines(Deadline list, const QDate &today, bool readOnly = false);
LineListing searchLines(const Filters &filters, bool readOnly = false);

// The message shown when the archive cannot be opened or read.
inline const QString kArchiveAccessMessage =
    QStringLiteral("Attenzione: il sistema non permette di accedere "
                   "all'archivio.\n\r\n\rAccertarsi di possedere i "
                   "privilegi di scrittura nella cartella di installazione del programma.");

// The warning a list shows once when cards had to be skipped.
QString unreadableWarning(const QList<qint64> &positions);

} // namespace lists
