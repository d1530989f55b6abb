#include "SyncFixtures.h"

#include "sync/Base.h"

#include <QFileInfo>
#include <QtTest>

namespace syncfixture {

const QString kOther = QStringLiteral("Bollette.sync-conflict-20261219-101112-ABCDEF1.pro");

// "B" is a card of bill B; "B~x" the same bill with other notes (a change of card B, or a near
// repeat of it); "D@fattura.pdf" a card with an attached document.
TScheda card(const QString &name) {
    const QString label = name.section(QLatin1Char('@'), 0, 0);
    const QString doc = name.section(QLatin1Char('@'), 1);
    TScheda c = sampleCard(1);
    c[Field::Conto] = QStringLiteral("CC-") + label.section(QLatin1Char('~'), 0, 0);
    c[Field::Note] = label;
    if (!doc.isEmpty()) {
        c[Field::File01] = doc;
        c[Field::Desc01] = QStringLiteral("fattura");
    }
    return c;
}

QByteArray records(const QStringList &names) {
    QByteArray bytes;
    for (const QString &s : names) {
        QByteArray r(kRecordSize, '\0');
        card(s).encode(r.data());
        bytes += r;
    }
    return bytes;
}

QByteArray photo(const QString &name) {
    return "foto di " + name.section('@', 0, 0).toUtf8();
}

QStringList labelsOf(const QByteArray &archive) {
    QStringList out;
    for (qsizetype i = 0; i + kRecordSize <= archive.size(); i += kRecordSize) {
        const TScheda c = TScheda::decode(archive.constData() + i);
        out << c[Field::Note] + (c[Field::File01].isEmpty() ? QString() : "@" + c[Field::File01]);
    }
    return out;
}

// Lays out a folder as a synchronising program leaves it: this computer's archive under its
// name, the other's as a conflict copy, each photo that both wrote as its file and a conflict
// copy. swapPhotos: the other computer's photos won the names (their copies name this one).
void layOut(const TempProgramFolder &f, const QStringList *base, const QStringList &mine,
            const QStringList &theirs, bool swapPhotos) {
    f.write(QStringLiteral("Bollette.pro"), records(mine));
    if (theirs != mine)
        f.write(kOther, records(theirs));
    const QString otherTag = swapPhotos ? QStringLiteral("QWERTY1") : QStringLiteral("ABCDEF1");
    for (qsizetype q = 1; q <= std::max(mine.size(), theirs.size()); ++q) {
        const QString name = QString::number(q) + QStringLiteral(".jpg");
        const QString copy =
            QStringLiteral("%1.sync-conflict-20261219-101112-%2.jpg").arg(q).arg(otherTag);
        const bool a = q <= mine.size(), b = q <= theirs.size();
        if (a && b && photo(mine[q - 1]) != photo(theirs[q - 1])) {
            f.write(swapPhotos ? name : copy, photo(theirs[q - 1]));
            f.write(swapPhotos ? copy : name, photo(mine[q - 1]));
        } else {
            f.write(name, photo(a ? mine[q - 1] : theirs[q - 1]));
        }
    }
    if (base) {
        syncing::Base b;
        const QByteArray r = records(*base);
        for (qsizetype i = 0; i < r.size(); i += kRecordSize)
            b.hashes.push_back(syncing::cardHash(r.constData() + i));
        QVERIFY(syncing::saveBase(f.path(), b));
    } else {
        syncing::removeBase(f.path());
    }
}

// The photo of every card is the picture that card's side took.
void verifyPhotos(const TempProgramFolder &f, const QStringList &merged) {
    for (qsizetype k = 1; k <= merged.size(); ++k)
        QCOMPARE(f.read(QString::number(k) + QStringLiteral(".jpg")), photo(merged[k - 1]));
    QVERIFY(!QFileInfo::exists(f.file(QString::number(merged.size() + 1) + ".jpg")));
}

} // namespace syncfixture
