#pragma once
#include "archive/TScheda.h"

class TfrmBolletta;

// A fresh window set whose editor is shown at a desktop's size (the offscreen screen is
// smaller than the editor's design, which would leave controls outside the window and out of
// reach of a click). Null when the window could not be shown.
TfrmBolletta *showEditorForClicks();

// Types a card into the editor's eighteen boxes and paid flag, as a person would leave them.
void fillEditor(TfrmBolletta *editor, const TScheda &card);
