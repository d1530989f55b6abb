#include "archive/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString &overridePath()
{
    static QString p;
    return p;
}
} // namespace

namespace programfolder {

QString path()
{
    QString p = overridePath();
    if (p.isEmpty())
        p = QCoreApplication::applicationDirPath();
    if (!p.endsWith(u'/'))
        p += u'/';
    return p;
}

void setPath(const QString &folder) { overridePath() = folder.isEmpty() ? QString() : QDir(folder).absolutePath(); }

QString file(const QString &name) { return path() + name; }

} // namespace programfolder
