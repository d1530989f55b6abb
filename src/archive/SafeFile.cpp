#include "archive/SafeFile.h"

namespace safefile {

bool commit(QSaveFile &out, qint64 expected)
{
    if (!out.flush() || out.size() != expected) {
        out.cancelWriting(); // the temporary file is discarded with the object
        return false;
    }
    return out.commit();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return commit(out, bytes.size());
}

} // namespace safefile
