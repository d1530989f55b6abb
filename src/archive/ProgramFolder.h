#pragma once
#include <QString>

// The program folder: every file of the program is this folder plus a fixed name, never a
// path relative to the current directory. Defaults to the folder of the executable; tests and
// the command-line tool's --folder point it elsewhere.
namespace programfolder {

QString path();                         // always ends with "/"
void setPath(const QString &folder);    // empty restores the default
QString file(const QString &name);      // path() + name

} // namespace programfolder
