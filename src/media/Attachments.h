#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// The documents attached to cards live in one folder beside the program, shared by every card;
// a card keeps only their bare file names. Names read from a card are never trusted: every path
// is built from the bare name, so nothing outside the folder can be opened or written.
namespace attachments {

// One of a card's three attachment slots: a document of the folder by its bare name, and what
// it is.
struct Slot {
    QString file;
    QString description;
    bool operator==(const Slot &) const = default;
};
using Slots = std::array<Slot, 3>;

// The attachments folder: the program folder followed by "Documenti_Allegati/".
QString folder();

// The trimmed name without any folder part ("/" and "\" both count, as archives may come from
// another system). "." and ".." and a name ending in a separator give an empty name.
QString bareName(const QString &name);

// The path of a document in the folder, or empty when the bare name is empty.
QString documentPath(const QString &name);

// The text handed to the desktop's open action: the document's path between double quotes.
QString openText(const QString &name);

enum class CopyOutcome {
    Copied, // the folder holds the chosen file's bytes under the name
    Kept,   // a file of that name was there and the user chose to keep it
    Failed  // folder not creatable, source unreadable, target not writable
};

// Copies source into the folder under the bare form of name, creating the folder (and any
// missing folders above it) first. When a file of that name is already there, askReplace
// decides (false keeps it). Replacement is atomic: a failed copy leaves the old document whole.
// A file that already is the target is left as it is.
CopyOutcome copyIn(const QString &source, const QString &name,
                   const std::function<bool()> &askReplace);

// A file name that a card's field holds unchanged and that every system accepts: the bare
// name, with characters the archive's code page lacks, control characters and the characters
// other systems refuse in names (: * ? " < > |) turned into "_", cut to leave room in the field.
QString storableName(const QString &name);

// Puts bytes that came from outside (an invoice, the PDF copy inside it) into the folder under
// the storable form of name, or under a free variant of it ("name (2).pdf") when a different
// document already has that name: no document is ever replaced, and a document already there
// with the same bytes is shared. Returns the bare name used, empty on failure. The document
// is whole before its name appears in the folder; with sync it has reached the disk too, else
// syncDocuments() must follow before anything refers to it (many documents, one wait).
QString storeBytes(const QByteArray &bytes, const QString &name, bool sync = true);
// Makes the named documents of the folder, and the folder's list of names, reach the disk.
bool syncDocuments(const QStringList &names);

} // namespace attachments
