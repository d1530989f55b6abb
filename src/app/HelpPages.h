#pragma once
#include <QString>

// The fixed help pages that the screens hand to a fresh help window: a title and a body of
// paragraphs joined by CR LF CR LF.
struct HelpPage {
    QString title;
    QString body;
};

HelpPage helpMainPage();
HelpPage helpEditorPage();
HelpPage helpSummaryPage();
HelpPage helpExportPage();
