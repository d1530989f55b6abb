// Reading a copy: its member list, every member against the MANIFEST, every card.
#include "backup/Backup.h"
#include "backup/BackupParts.h"

#include "BuildConfig.h"
#include "archive/Archive.h"
#include "archive/CardCheck.h"
#include "archive/Duplicates.h"
#include "archive/FolderLock.h"
#include "archive/SafeFile.h"
#include "archive/TScheda.h"
#include "backup/DirectReader.h"
#include "backup/DirectWriter.h"
#include "backup/Sha256.h"
#include "base/Clock.h"
#include "base/FileIo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace backup {

namespace parts {

// Opens a backup for reading; Unreadable when the file cannot be read at all, Damaged when it
// is not a whole ZIP.
ZipPtr openZip(const QString &file, Verification &v) {
    QFileInfo info(file);
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        v.status = Verification::Status::Unreadable;
        v.damage << QStringLiteral("impossibile leggere %1").arg(QDir::toNativeSeparators(file));
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    // Every member is read whole and checked against the manifest's size and SHA-256, so the
    // local headers are not also compared with the central directory at opening (which
    // would read the whole file once more); names come from the central directory only.
    zip_source_t *source = directFileSource(file, &error);
    zip_t *za = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!za) {
        if (source)
            zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        if (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_MEMORY) {
            v.status = Verification::Status::Unreadable;
            v.damage << QStringLiteral("impossibile leggere %1: %2")
                            .arg(QDir::toNativeSeparators(file), zipErrorText(&error));
        } else {
            v.status = Verification::Status::Damaged;
            v.damage << QStringLiteral("non è un file ZIP integro: %1").arg(zipErrorText(&error));
        }
    }
    zip_error_fini(&error);
    return ZipPtr(za);
}

// Everything about the member list that can be known without unpacking: the manifest, names
// that may be written into a folder, sizes within what the file's own size allows. Fills
// v.manifest and the index of each member; false (with v.damage) when the list cannot be
// trusted.
bool checkMemberList(zip_t *za, qint64 fileSize, Verification &v, QList<zip_int64_t> &indexes) {
    const zip_int64_t entries = zip_get_num_entries(za, 0);
    QHash<QString, zip_int64_t> byName;
    zip_int64_t manifestIndex = -1;
    qint64 unpacked = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            v.damage << QStringLiteral("membro %1 illeggibile").arg(i + 1);
            continue;
        }
        const QString name = QString::fromUtf8(st.name);
        if (!acceptedMemberName(name)) {
            v.damage << QStringLiteral("nome di membro non ammesso: \"%1\"").arg(name);
            continue;
        }
        if (byName.contains(name)) {
            v.damage << QStringLiteral("membro ripetuto: %1").arg(name);
            continue;
        }
        byName.insert(name, i);
        if (name == QLatin1String(kManifestName))
            manifestIndex = i;
        const qint64 size = qint64(st.size);
        const qint64 packed = qint64(st.comp_size);
        const bool stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
        if (stored ? size != packed : size > packed * kMaxRatio + kRatioAllowance)
            v.damage << QStringLiteral("%1: si espanderebbe a %2 byte da %3")
                            .arg(name)
                            .arg(size)
                            .arg(packed);
        unpacked += size;
    }
    if (unpacked > fileSize * kMaxRatio + kRatioAllowance)
        v.damage << QStringLiteral(
                        "il contenuto si espanderebbe a %1 byte, troppi per un file di %2")
                        .arg(unpacked)
                        .arg(fileSize);
    if (!v.damage.isEmpty())
        return false;
    if (manifestIndex < 0) {
        v.damage << QStringLiteral("manca il MANIFEST");
        return false;
    }

    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(manifestIndex), 0, &st);
    if (qint64(st.size) > kMaxManifest) {
        v.damage << QStringLiteral("MANIFEST troppo grande");
        return false;
    }
    QByteArray text(qsizetype(st.size), Qt::Uninitialized);
    ZipFilePtr mf(zip_fopen_index(za, zip_uint64_t(manifestIndex), 0));
    if (!mf || zip_fread(mf.get(), text.data(), zip_uint64_t(text.size())) != text.size()) {
        v.damage << QStringLiteral("MANIFEST illeggibile: %1").arg(zipErrorText(za));
        return false;
    }
    QString why;
    v.manifest = Manifest::parse(text, &why);
    if (!v.manifest) {
        v.damage << QStringLiteral("MANIFEST non valido: %1").arg(why);
        return false;
    }
    QSet<QString> listed;
    for (const Member &m : v.manifest->members) {
        listed.insert(m.name);
        const auto at = byName.constFind(m.name);
        if (at == byName.constEnd() || m.name == QLatin1String(kManifestName)) {
            v.damage << QStringLiteral("%1: nel MANIFEST ma non nella copia").arg(m.name);
            continue;
        }
        zip_stat_t ms;
        zip_stat_index(za, zip_uint64_t(*at), 0, &ms);
        if (qint64(ms.size) != m.size)
            v.damage << QStringLiteral("%1: %2 byte, il MANIFEST ne dice %3")
                            .arg(m.name)
                            .arg(qint64(ms.size))
                            .arg(m.size);
        indexes.append(*at);
    }
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        if (it.key() != QLatin1String(kManifestName) && !listed.contains(it.key()))
            v.damage << QStringLiteral("%1: nella copia ma non nel MANIFEST").arg(it.key());
    return v.damage.isEmpty();
}

void readMembers(zip_t *za, const QList<zip_int64_t> &indexes, Verification &v,
                 const Progress &progress, const Sink &sink, QString &sinkError) {
    Job job;
    job.progress = progress;
    for (const Member &m : v.manifest->members)
        job.total += m.size;
    const int currentYear = appclock::today().year();
    // Members whose bytes are read and whose sums the hasher may still be making: compared
    // with the manifest a few dozen at a time, so that the reading never waits for the sums.
    std::vector<std::pair<const Member *, std::shared_ptr<Sum>>> summing;
    auto compareSums = [&] {
        job.hasher.drain();
        for (auto &[m, sum] : summing)
            if (m && sum->hash.result() != m->sha256)
                v.damage << QStringLiteral("%1: il contenuto non corrisponde al MANIFEST (SHA-256)")
                                .arg(m->name);
        summing.clear();
    };
    // Whatever way the reading ends, the hasher is done with the sums before they go.
    const auto done = qScopeGuard([&] { job.hasher.drain(); });
    // The same bill entered twice, listed as the archive's check lists it.
    duplicates::GroupFinder repeated(currentYear);
    for (qsizetype k = 0; k < indexes.size(); ++k) {
        if (summing.size() >= 64)
            compareSums();
        const Member &m = v.manifest->members.at(k);
        const bool isArchive = m.name == QLatin1String(kArchiveName);
        if (isArchive && m.size % kRecordSize != 0)
            v.damage << QStringLiteral("%1: %2 byte, non un numero intero di schede")
                            .arg(m.name)
                            .arg(m.size);
        ZipFilePtr f(zip_fopen_index(za, zip_uint64_t(indexes.at(k)), 0));
        if (!f) {
            v.damage << QStringLiteral("%1: illeggibile: %2").arg(m.name, zipErrorText(za));
            continue;
        }
        auto sum = std::make_shared<Sum>();
        qint64 total = 0;
        QByteArray partial; // the archive's bytes not yet checked as a whole card
        qint64 checked = 0; // cards checked
        bool failed = false;
        bool first = true;
        // Whole records only, so that each card is checked in one piece.
        const qint64 step = isArchive ? (kChunk / kRecordSize) * kRecordSize : kChunk;
        for (;;) {
            // The hasher meanwhile reads the buffers handed to it before.
            QByteArray &buffer = job.next();
            const zip_int64_t n = zip_fread(f.get(), buffer.data(), zip_uint64_t(step));
            if (n < 0) {
                v.damage << QStringLiteral("%1: dati danneggiati: %2")
                                .arg(m.name, zipErrorText(f.get()));
                failed = true;
                break;
            }
            if (n == 0)
                break;
            if (total + n > m.size) {
                v.damage << QStringLiteral("%1: più lungo di quanto dice il MANIFEST").arg(m.name);
                failed = true;
                break;
            }
            job.handed();
            job.hasher.add(sum, buffer.constData(), n, false);
            if (isArchive) {
                // A short read may end inside a card: its start waits for the rest.
                partial.append(buffer.constData(), n);
                qint64 r = 0;
                for (; r + kRecordSize <= partial.size(); r += kRecordSize) {
                    repeated.add(partial.constData() + r, checked + 1);
                    const QStringList problems =
                        cardcheck::problems(partial.constData() + r, currentYear);
                    if (!problems.isEmpty())
                        v.cardProblems << QStringLiteral("scheda %1: %2")
                                              .arg(checked + 1)
                                              .arg(problems.join(QStringLiteral("; ")));
                    ++checked;
                }
                partial.remove(0, r);
            }
            if (sink && !sink(m, buffer.constData(), n, first)) {
                failed = true;
                break;
            }
            first = false;
            total += n;
            job.add(n);
        }
        if (!sinkError.isEmpty() || (sink && !failed && m.size == 0 && !sink(m, nullptr, 0, true)))
            return;
        // The sum is compared only for a member read whole; it is kept until then either way.
        const bool whole = !failed && total == m.size;
        summing.emplace_back(whole ? &m : nullptr, std::move(sum));
        if (failed)
            continue;
        if (!whole)
            v.damage << QStringLiteral("%1: %2 byte letti, il MANIFEST ne dice %3")
                            .arg(m.name)
                            .arg(total)
                            .arg(m.size);
        if (isArchive)
            v.cards = total / kRecordSize;
    }
    compareSums();
    for (const QList<qint64> &group : repeated.groups())
        v.cardProblems << duplicates::describeGroup(group);
    if (v.cards != v.manifest->cards && v.damage.isEmpty())
        v.damage << QStringLiteral("l'archivio ha %1 schede, il MANIFEST ne dice %2")
                        .arg(v.cards)
                        .arg(v.manifest->cards);
}

void settle(Verification &v) {
    if (v.status == Verification::Status::Unreadable)
        return;
    // What the cards say (a bill entered twice, a date that is no date) is what the archive
    // held when the copy was made, and comes back as it was: no damage of the copy.
    v.status = v.damage.isEmpty() ? Verification::Status::Whole : Verification::Status::Damaged;
}

} // namespace parts

using namespace parts;

Verification verify(const QString &file, const Progress &progress) {
    Verification v;
    ZipPtr za = openZip(file, v);
    if (!za)
        return v;
    v.status = Verification::Status::Damaged;
    QList<zip_int64_t> indexes;
    if (checkMemberList(za.get(), QFileInfo(file).size(), v, indexes)) {
        QString none;
        readMembers(za.get(), indexes, v, progress, {}, none);
    }
    settle(v);
    return v;
}

} // namespace backup
