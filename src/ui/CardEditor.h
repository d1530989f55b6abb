#pragma once
#include "archive/TScheda.h"

#include <QtGlobal>
#include <functional>
#include <optional>

// What another window may ask of the bill editor: show a stored card, or start a card that is
// not stored yet. Lists, the expected bills and the invoice import hand cards over through this,
// without knowing the editor's window; the window set names the editor at start, and makes it
// when a card first needs it.
class CardEditor {
public:
    // The card stored at position, on screen as the editor shows a stored card.
    virtual void showCard(const TScheda &card, qint64 position) = 0;
    // A card not stored yet, filled in; nothing is stored until Salva.
    virtual void startNewCard(const TScheda &card) = 0;
    // The same for a card that lacks something (an imported invoice that does not tell the
    // bill type), with the focus on the box of the field to complete first.
    virtual void startCardToComplete(const TScheda &card, Field first) = 0;
    // The stored card's position on screen (nullopt: a card not stored yet), and the card as
    // the controls hold it now, so that a card changed behind the program's back is shown anew.
    virtual std::optional<qint64> shownPosition() const { return std::nullopt; }
    virtual TScheda cardOnScreen() const { return {}; }
    // Lets go of the card on screen unsaved and leaves the editor, because the archive is
    // about to change under it (a restore): nothing shown before may be saved over it after.
    virtual void leave() {}

protected:
    ~CardEditor() = default;
};

namespace cardeditor {
// The editor of this run, made if the user has not opened it yet; nullptr before the windows
// exist (and in tests without it).
CardEditor *current();
// The editor if it is made: one that was never opened shows no card to refresh or let go of.
CardEditor *existing();
// The editor itself (tests), or the window set's way to it: make says whether to make it.
void setCurrent(CardEditor *editor);
void setMaker(std::function<CardEditor *(bool make)> find);
} // namespace cardeditor
