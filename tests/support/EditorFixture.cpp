/*
 * Opens the editor from a new window set at a fixed size, and fills it from a card.
 */
#include "EditorFixture.h"

#include "editor/TfrmBolletta.h"
#include "app/WindowSet.h"

#include <QTest>

TfrmBolletta *showEditorForClicks() {
    createWindowSet();
    TfrmBolletta *ed = windowSet().frmBolletta;
    ed->setWindowState(Qt::WindowNoState);
    ed->setGeometry(0, 0, 1280, 1024);
    ed->show();
    return QTest::qWaitForWindowExposed(ed) ? ed : nullptr;
}

void fillEditor(TfrmBolletta *editor, const TScheda &card) {
    // The first eighteen Field values number both the boxes and the card's fields.
    for (int i = 0; i < 18; ++i)
        editor->fieldBox(Field(i))->setText(card.fields[i]);
    editor->chkPagato->setChecked(card[Field::Pagato] == kPaidYes);
}
