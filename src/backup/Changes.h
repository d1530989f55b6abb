#pragma once

// Whether the folder's data changed since the program started (a card saved, with its photo,
// or a document attached): the program makes its automatic backup at closing only then.
namespace backup {

void noteChange();
bool changedSinceStart();
void forgetChanges(); // after the automatic backup, and between tests

} // namespace backup
