#pragma once
#include <QByteArray>
#include <QDir>
#include <QRandomGenerator>
#include <QString>

// Where tests put folders of many large files: memory when the machine has /dev/shm.
inline QString memoryTempRoot() {
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                     : QDir::tempPath();
}

// Bytes that no compressor shrinks, the same for the same seed.
inline QByteArray randomBytes(qint64 size, quint32 seed) {
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    rng.fillRange(reinterpret_cast<quint32 *>(b.data()), size / 4);
    for (qint64 i = size / 4 * 4; i < size; ++i)
        b[i] = char(rng.generate());
    return b;
}
