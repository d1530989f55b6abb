#pragma once
#include "TestSupport.h"
#include "archive/TScheda.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace syncfixture {

// Two copies of a program folder grown apart on two computers, as a synchronising program
// leaves them: a card is named by a label ("B" a card of bill B, "B~x" the same bill with
// other notes, "D@fattura.pdf" a card with an attached document), its photo is "foto di" and
// the label.
extern const QString kOther; // the archive's conflict copy (Syncthing's name)
TScheda card(const QString &name);
QByteArray records(const QStringList &names);
QByteArray photo(const QString &name);
QStringList labelsOf(const QByteArray &archive);
// This computer's archive under its name, the other's as a conflict copy, each photo that both
// wrote as its file and a conflict copy (swapPhotos: the other computer's won the names), and
// this computer's base (none when base is null).
void layOut(const TempProgramFolder &f, const QStringList *base, const QStringList &mine,
            const QStringList &theirs, bool swapPhotos = false);
// The photo of every card is the picture that card's side took.
void verifyPhotos(const TempProgramFolder &f, const QStringList &merged);

} // namespace syncfixture
