#pragma once
// The fields read from our bills compared with what their pages state, counted per kind of file:
// read right, read wrong, left empty.
#include "BillFixtures.h"
#include "reading/BillFields.h"

#include <QMap>
#include <QStringList>
#include <QtTest>

struct Tally {
    int right = 0, wrong = 0, empty = 0;
    QStringList wrongs;

    void compare(const billfixtures::Bill &bill, const reading::BillFields &f) {
        for (auto it = bill.expected.cbegin(); it != bill.expected.cend(); ++it) {
            const QString got = f.card[it.key()];
            if (got == it.value())
                ++right;
            else if (got.isEmpty())
                ++empty;
            else {
                ++wrong;
                wrongs << QStringLiteral("%1 %2: %3 for %4")
                              .arg(bill.name, QString::fromLatin1(fieldSpec(it.key()).name), got,
                                   it.value());
            }
        }
    }

    // Prints the shares; a reading that gets more than one field in twenty wrong, or fewer than
    // nine in ten right, fails: an empty box costs a typing, a wrong one a wrong archive.
    void report(const char *kind) const {
        const double all = std::max(1, right + wrong + empty);
        qInfo("%s: %d fields, right %.0f%%, wrong %.0f%%, empty %.0f%%", kind,
              right + wrong + empty, 100 * right / all, 100 * wrong / all, 100 * empty / all);
        for (const QString &w : wrongs)
            qInfo("  wrong: %s", qPrintable(w));
        QVERIFY2(wrong / all <= 0.05, "too many fields read wrong");
        QVERIFY2(right / all >= 0.9, "too few fields read");
    }
};

// A notice of several payments read card by card against what its page states: every field of
// each card, the shared ones and the card's own; empty text when all agree, else the first
// difference.
inline QString cardsDiffer(const billfixtures::Bill &notice,
                           const QList<reading::BillFields> &cards) {
    if (cards.size() != notice.cards.size())
        return QStringLiteral("%1 cards for %2").arg(cards.size()).arg(notice.cards.size());
    for (qsizetype c = 0; c < cards.size(); ++c) {
        QHash<Field, QString> expected = notice.expected;
        expected.insert(notice.cards[c]);
        for (int i = 0; i < int(Field::Pagato); ++i) {
            const Field f = Field(i);
            if (f == Field::Preavviso || f == Field::TipoBolletta)
                continue;
            if (cards[c].card[f] != expected.value(f))
                return QStringLiteral("card %1 %2: %3 for %4")
                    .arg(c + 1)
                    .arg(QString::fromLatin1(fieldSpec(f).name), cards[c].card[f],
                         expected.value(f));
        }
    }
    return {};
}

// The rows of a data function over the notices in instalments, by their index.
inline void noticeRows() {
    QTest::addColumn<int>("which");
    const QList<billfixtures::Bill> notices = billfixtures::instalmentNotices();
    for (int i = 0; i < notices.size(); ++i)
        QTest::newRow(qPrintable(notices[i].name)) << i;
}
