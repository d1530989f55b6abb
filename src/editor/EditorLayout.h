#pragma once
#include <QFont>
#include <QString>

// What the editor's files share: the hint bar's texts and the editor's font.
namespace editorlayout {

inline const QString kReadyHint = QStringLiteral("Pronto per archiviare una nuova scheda...");
inline const QString kDateHint = QStringLiteral(
    "Fai clic su questo campo e premi un tasto qualsiasi per importare una data dal calendario.");

QFont verdana(int pixelSize, bool bold);

} // namespace editorlayout
