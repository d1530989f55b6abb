#pragma once
#include "archive/TScheda.h"
#include "base/FileIo.h"
#include "import/Limits.h"
#include "reading/BillFields.h"
#include "reading/PageText.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Importing electronic invoices as cards, for the import window and cartuvia-cli alike: the
// files are read, their cards looked up in the archive in one pass (bill type and notice days
// from the holder's latest card, cards already stored) and then, on demand, stored one at a
// time through the archive's own lock, journal and sync.
namespace einvoice {

enum class State {
    Nuova,       // a complete card the archive does not hold yet
    Presente,    // already stored (or read earlier in the same run)
    Incompleta,  // lacks something the editor requires before it stores a card
    Illeggibile, // the file gives no card
};

// "nuova", "presente", "incompleta", "illeggibile".
QString stateName(State s);

struct Line {
    QString file; // the path given, with "!ENTRY" for a file inside a ZIP
    State state = State::Illeggibile;
    TScheda card;
    // The new card's position (once stored, or the one it would get), or for "presente" the
    // stored card's; 0 when there is none (a card repeating an earlier one not stored).
    qint64 position = 0;
    QList<Field> missing;
    bool stored = false; // stored by this run, at position
    QString error;       // why the file gave no card
    QString supplier;    // for the lists

    // What storing the card needs: the invoice file as received and its PDF copy.
    QByteArray received;
    QString receivedName;
    QString fileDescription;
    QByteArray pdf;
    QString pdfName;

    // A card read from a bill's pages (a PDF, a scan, a photo): where each value came from, by
    // field, and the pages read; empty for an electronic invoice.
    QHash<int, reading::ValueSource> sources;
    std::shared_ptr<const reading::Document> document;
    // What the user must know of a card read all the same (pages of the file left unread),
    // Italian; empty when there is nothing to say.
    QString notice;
};

struct Options {
    QString tipo; // the bill type when neither the archive nor the invoice tells it
    Limits limits;
    reading::Limits pageLimits;               // for bills read from their pages
    const std::atomic_bool *cancel = nullptr; // polled while pages are read
};

struct Plan {
    std::vector<Line> lines;
    bool archiveOk = true;
    QString archiveError;
    // The archive file the plan read and how many cards it held then.
    std::optional<fileio::Identity> archiveIdentity;
    qint64 archiveCards = 0;
};

// One file as read, before its cards are looked up in the archive. Reading is the slow part
// (OCR takes seconds a photo), the look-up is one pass over the archive: the import window
// keeps each file's reading and looks its cards up again whenever the archive may have changed.
struct FileReading {
    QString path;                       // as given
    std::vector<Line> lines;            // each card as read ("nuova"), or why the file gives none
    std::vector<QString> tipoFromWords; // by line: the bill type the file's words tell
    bool cancelled = false;             // the reading was cancelled: nothing in it is to be kept
};

// Reads one file: an electronic invoice, a ZIP of them, or a bill's pages.
FileReading read(const QString &path, const Options &options);

// Settles the state of every card of the readings, in their order, against the archive of the
// program folder (read only: nothing is created or written). The readings are left as read.
Plan judge(const std::vector<std::shared_ptr<const FileReading>> &readings, const Options &options);

// read() for each file, then judge(). progress, when given, gets the files read so far.
Plan plan(const QStringList &files, const Options &options,
          const std::function<void(int done)> &progress = {});

// Copies the line's documents into the attached documents' folder under free names and fills
// the card's attachment slots. False when a document could not be copied (slots left empty).
bool attachDocuments(Line &line);

struct Stored {
    int stored = 0;
    bool ok = true;
    QString error; // why storing stopped (Italian)
};

// Stores, in order, every "nuova" line that chosen accepts: its documents first, then the card
// appended to the archive (locked, synced before the next one). Under the folder's writer lock
// each card is looked up again in what was stored since the plan (by another import, the
// editor): one found there turns "presente" with that position and is not stored. Each line
// stored gets its position; storing stops at the first failure, and what was stored stays
// stored. progress, when given, gets the count stored so far.
Stored store(Plan &plan, const std::function<bool(const Line &)> &chosen,
             const std::function<void(int stored)> &progress = {});

// The names of the fields as the record names them, for JSON (messages use the editor's words).
QStringList fieldNames(const QList<Field> &fields);

} // namespace einvoice
