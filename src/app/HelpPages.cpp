#include "app/HelpPages.h"

// The page texts are filled in with the help windows.
HelpPage helpMainPage() { return {QStringLiteral("Uno sguardo ad Cartuvia."), QString()}; }
HelpPage helpEditorPage() { return {QStringLiteral("Applicazione Registrazione Ricevute Bollette."), QString()}; }
HelpPage helpSummaryPage() { return {QStringLiteral("Applicazione Riepilogo versamenti."), QString()}; }
HelpPage helpExportPage() { return {QStringLiteral("Esportazione archivio bollette in Microsoft Excel."), QString()}; }
