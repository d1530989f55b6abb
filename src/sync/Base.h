#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

// What this computer last saw of a program folder that both computers had alike: the number
// of cards and a hash of each. It tells a card changed here from one changed there when two
// copies of the archive grew apart. It lives outside the folder
// (~/.local/share/Cartuvia-sincronia, one file per program folder), so a synchronising
// program never carries it to the other computer; deleting it costs only more questions at
// the next merge.
namespace syncing {

inline constexpr int kHashSize = 16; // bytes of a card's hash kept in the base

// The hash of a card as the program reads it: each field's trimmed bytes, so that two records
// that differ only in the bytes after a field's text are one card.
QByteArray cardHash(const char *record);

struct Base {
    std::vector<QByteArray> hashes; // one per card, position - 1
    qint64 count() const { return qint64(hashes.size()); }
};

// The file that keeps the base of folder.
QString baseFile(const QString &folder);
// Nullopt when there is none or it is damaged (then the merge asks about every difference).
std::optional<Base> loadBase(const QString &folder);
bool saveBase(const QString &folder, const Base &base);
void removeBase(const QString &folder);
// The base of the archive file of folder as it is now (nullopt when it cannot be read).
std::optional<Base> readBase(const QString &folder);
// Keeps the folder's archive as the base when this computer has none yet and the folder holds
// no conflict copy: the first start on a computer.
void rememberIfNew(const QString &folder);

// The cards this computer itself wrote since the last merge, by position: the card's hash and,
// when it wrote one, its photo's. When both computers added a card at one position and only one
// photo of that number reached the folder (no conflict copy), the card noted here tells which
// side of the merge is this computer's, and the photo's hash whose card the photo is. Kept
// beside the base, so never synchronised; a merge starts it afresh.
// The SHA-256 of a photo file of the folder (at most 64 MB, read without following a link);
// nullopt when it cannot be read.
std::optional<QByteArray> photoHash(const QString &path);

struct WrittenHere {
    QByteArray card;  // cardHash() of the record written
    QByteArray photo; // SHA-256 of the photo file written with it; empty: none
};
// Notes record (kRecordSize bytes) as written at position, with the photo file of that
// position when photoWritten.
void noteWrittenHere(const QString &folder, qint64 position, const char *record, bool photoWritten);
QHash<qint64, WrittenHere> writtenHere(const QString &folder);
void forgetWrittenHere(const QString &folder);

} // namespace syncing
