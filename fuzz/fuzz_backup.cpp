// Backups from anywhere (a USB stick, a mail): any bytes, taken as a MANIFEST or as a whole ZIP
// with its member list, are read or refused without a fault. A MANIFEST that reads is written
// back to the same text and reads as the same; a ZIP is whole only with a MANIFEST whose every
// member has a name a folder may take.
// needs: backup/Manifest.cpp
// needs: backup/Verify.cpp
// needs: backup/DirectReader.cpp
// needs: backup/DirectWriter.cpp
// needs: backup/Sha256.cpp
// needs: base/FileIo.cpp
#include "backup/Backup.h"

#include <QFile>
#include <QTemporaryFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        QString why;
        const auto m = backup::Manifest::parse(bytes, &why);
        if (!m) {
            if (why.isEmpty())
                std::abort(); // a refusal says why
            return 0;
        }
        for (const backup::Member &member : m->members)
            if (!backup::acceptedMemberName(member.name) || member.sha256.size() != 32 ||
                member.size < 0)
                std::abort();
        const auto again = backup::Manifest::parse(m->text(), nullptr);
        if (!again || again->text() != m->text() || again->cards != m->cards ||
            again->members.size() != m->members.size())
            std::abort();
        return 0;
    }
    // The member list and every member, as verify reads a copy.
    static QTemporaryFile file(QStringLiteral("/dev/shm/fuzz_backup-XXXXXX.zip"));
    if (!file.isOpen() && !file.open())
        std::abort();
    file.resize(0);
    file.seek(0);
    if (file.write(bytes) != bytes.size() || !file.flush())
        std::abort();
    const backup::Verification v = backup::verify(file.fileName());
    if (v.status == backup::Verification::Status::Whole) {
        if (!v.manifest || !v.damage.isEmpty())
            std::abort();
        for (const backup::Member &member : v.manifest->members)
            if (!backup::acceptedMemberName(member.name))
                std::abort();
    } else if (v.damage.isEmpty()) {
        std::abort(); // damage is always named
    }
    return 0;
}
