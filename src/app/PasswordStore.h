#pragma once
#include "archive/ProgramFolder.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The password store: an INI text file "unins000.dll" in the program folder whose section
// "Accesso", key "Valore" holds the enciphered password. Only the change of password writes it,
// and then atomically, so a failed write leaves the old store whole.
namespace passwordstore {

inline constexpr const char *kFileName = programfolder::kStoreFileName;

QString path(); // the store in the program folder

// The value of section/key in INI text (names compared without regard to a-z case, blanks
// around names and values dropped); empty when the section or key is missing.
QString iniValue(const QByteArray &ini, const QString &section, const QString &key);
// The INI text with section/key set to value ("key=value", no blanks around "="); other lines
// are kept, a missing section or key is added, and the file's own line ends are kept (CR LF
// for a new file).
QByteArray iniWithValue(const QByteArray &ini, const QString &section, const QString &key,
                        const QString &value);

// The stored value ("Accesso" / "Valore"); empty when the file, section or key is missing;
// nothing when the file is there but cannot be read.
std::optional<QString> readValue(const QString &file = path());
// Replaces the stored value atomically; false (and the old file untouched) on failure.
bool writeValue(const QString &value, const QString &file = path());

// The form of a password that is stored and compared: a-z upper-cased, then trimmed.
QString normalise(const QString &typed);
// True when every character of the text survives the cipher (codes up to 255).
bool fitsCipher(const QString &text);

} // namespace passwordstore
