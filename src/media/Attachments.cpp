#include "media/Attachments.h"

#include "archive/ProgramFolder.h"
#include "archive/SafeFile.h"
#include "archive/Text.h"
#include "backup/Changes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace attachments {

namespace {
const QString kFolderName = QStringLiteral("Documenti_Allegati");

bool sameFile(const QString &a, const QString &b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool copyBytes(const QString &source, const QString &target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 kBlock = 1 << 20;
    qint64 total = 0;
    while (!in.atEnd()) {
        const QByteArray block = in.read(kBlock);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(block) != block.size())
            return false;
        total += block.size();
    }
    if (in.error() != QFileDevice::NoError)
        return false;
    return safefile::commit(out, total);
}
} // namespace

QString folder() {
    return programfolder::file(kFolderName + u'/');
}

QString bareName(const QString &name) {
    const QString t = text::trim(name);
    const qsizetype cut = std::max(t.lastIndexOf(u'/'), t.lastIndexOf(u'\\'));
    const QString bare = text::trim(t.mid(cut + 1));
    if (bare == u"." || bare == u"..")
        return {};
    return bare;
}

QString documentPath(const QString &name) {
    const QString bare = bareName(name);
    return bare.isEmpty() ? QString() : folder() + bare;
}

QString openText(const QString &name) {
    return u'"' + folder() + bareName(name) + u'"';
}

CopyOutcome copyIn(const QString &source, const QString &name,
                   const std::function<bool()> &askReplace) {
    const QString target = documentPath(name);
    if (target.isEmpty())
        return CopyOutcome::Failed;
    if (!QDir().mkpath(folder()))
        return CopyOutcome::Failed;
    if (QFileInfo::exists(target)) {
        if (askReplace && !askReplace())
            return CopyOutcome::Kept;
        // Copying a document of the folder onto itself: it already holds those bytes.
        if (sameFile(source, target))
            return CopyOutcome::Copied;
    }
    if (!copyBytes(source, target))
        return CopyOutcome::Failed;
    backup::noteChange();
    return CopyOutcome::Copied;
}

} // namespace attachments
