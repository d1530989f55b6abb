#pragma once
#include <QString>

class QWidget;
class TfrmPassword;
class TfrmAvvio;
class TfrmCambiaPassword;
class TfrmGuida;
class TfrmInfo;
class TfrmSplash;
class TfrmBolletta;
class TfrmZoom;
class TfrmWebCam;
class TfrmCalendario;
class TfrmAllegaCartella;
class TfrmSospesi;
class TfrmScadute;
class TfrmExpBollette;
class TfrmTrovaBollette;
class TfrmAnteprimaPrev;
class TfrmStampaBol;
class TfrmMenuRiepCosti;
class TfrmRiepCosti;

// The screens: the main menu and the two work screens it opens, one at a time on the screen.
enum class Screen { Menu, Editor, SummaryCriteria };

// One window of the set, made by the set when it is first used (through the pointer it stands
// for, or ->): start-up builds the login window alone, and a window the user never reaches
// costs nothing. While the set is not running (before createWindowSet, after
// destroyWindowSet) it stands for no window. made() looks without making it.
template <class Window> class SetWindow {
public:
    Window *get() const;
    operator Window *() const { return get(); }
    Window *operator->() const { return get(); }
    Window *made() const { return m_window; }

private:
    friend void destroyWindowSet();
    mutable Window *m_window = nullptr;
};

// The instances of the nineteen window classes, owned here, each made on first use (the
// login window at start). Screens are used through these instances; dialog classes get a
// fresh instance at every opening and their instances here are never shown.
struct WindowSet {
    SetWindow<TfrmPassword> frmPassword;
    SetWindow<TfrmAvvio> frmAvvio;
    SetWindow<TfrmCambiaPassword> frmCambiaPassword;
    SetWindow<TfrmGuida> frmGuida;
    SetWindow<TfrmInfo> frmInfo;
    SetWindow<TfrmSplash> frmSplash;
    SetWindow<TfrmBolletta> frmBolletta;
    SetWindow<TfrmZoom> frmZoom;
    SetWindow<TfrmWebCam> frmWebCam;
    SetWindow<TfrmCalendario> frmCalendario;
    SetWindow<TfrmAllegaCartella> frmAllegaCartella;
    SetWindow<TfrmSospesi> frmSospesi;
    SetWindow<TfrmScadute> frmScadute;
    SetWindow<TfrmExpBollette> frmExpBollette;
    SetWindow<TfrmTrovaBollette> frmTrovaBollette;
    SetWindow<TfrmAnteprimaPrev> frmAnteprimaPrev;
    SetWindow<TfrmStampaBol> frmStampaBol;
    SetWindow<TfrmMenuRiepCosti> frmMenuRiepCosti;
    SetWindow<TfrmRiepCosti> frmRiepCosti;

    // Puts a screen in place of the one the user leaves: a work screen takes the main menu's
    // place, and coming back to the menu puts the work screens away.
    void show(Screen screen);
    // The window of the set with that object name ("frmBolletta"), made if it is not yet; null
    // for a name that is none of the set's.
    QWidget *named(const QString &objectName);
};

WindowSet &windowSet();
// Starts the set: sets the process-wide formats and makes the login window; the other windows
// are made when first used.
void createWindowSet();
// Destroys the windows made, in the reverse order of the set (tests create a fresh set per
// case).
void destroyWindowSet();

// The desktop program's watch of its folder: conflict copies left by a synchronising program
// open "Copie in conflitto" by themselves (and put it in the main menu's row while there are
// any); a card changed behind the program's back is shown anew in the editor. Ends with
// destroyWindowSet(). Its first look at the archive is taken before this returns.
void watchFolder(const QString &folder);
// The same for the program's start: the first look reads the whole archive, so it starts on the
// watch's own thread once the login window has been painted, and the editor, when it is made,
// waits for it (it never shows a card the watch has not seen).
void watchFolderOnceShown(const QString &folder);
