#pragma once
#include <QString>
#include <QStringList>

class QCoreApplication;

// The texts that Qt itself draws (the buttons of message boxes, the file and print dialogs)
// in Italian, from Qt's own catalogue.
namespace platformtexts {

inline constexpr char kCatalogue[] = "qtbase_it.qm";
// Folder of the program's own copy, beside the program: a portable folder run where the
// system's catalogue is not installed still speaks Italian.
inline constexpr char kOwnFolder[] = "translations";

// Where the catalogue is looked for, in order: the system's Qt translations, then the copy
// beside the program.
QStringList searchFolders();
// Installs the first catalogue found; false (and the texts stay English) when none loads.
bool install(QCoreApplication &app);

} // namespace platformtexts
