#pragma once
#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Every file the program replaces (photos, attached documents, the password store) is written
// to a temporary file and moved into place only when all of it reached the disk: a failure or
// a crash leaves the old file whole.
namespace safefile {

// Writes bytes to path atomically; false (old file untouched) on any failure.
bool write(const QString &path, const QByteArray &bytes);

// Finishes a streamed QSaveFile: flushes it, checks that `expected` bytes reached the new file
// and commits. QSaveFile::commit() alone can report success after a short buffered write
// (a full disk, a file size limit), so the size is checked first. Cancels on any failure.
bool commit(QSaveFile &out, qint64 expected);

} // namespace safefile
