#pragma once
#include <QString>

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

// The start-up instances of the nineteen window classes, created in a fixed order at start
// and owned here. Screens are used through these instances; dialog classes get a fresh
// instance at every opening and their start-up instances are never shown.
struct WindowSet {
    TfrmPassword *frmPassword = nullptr;
    TfrmAvvio *frmAvvio = nullptr;
    TfrmCambiaPassword *frmCambiaPassword = nullptr;
    TfrmGuida *frmGuida = nullptr;
    TfrmInfo *frmInfo = nullptr;
    TfrmSplash *frmSplash = nullptr;
    TfrmBolletta *frmBolletta = nullptr;
    TfrmZoom *frmZoom = nullptr;
    TfrmWebCam *frmWebCam = nullptr;
    TfrmCalendario *frmCalendario = nullptr;
    TfrmAllegaCartella *frmAllegaCartella = nullptr;
    TfrmSospesi *frmSospesi = nullptr;
    TfrmScadute *frmScadute = nullptr;
    TfrmExpBollette *frmExpBollette = nullptr;
    TfrmTrovaBollette *frmTrovaBollette = nullptr;
    TfrmAnteprimaPrev *frmAnteprimaPrev = nullptr;
    TfrmStampaBol *frmStampaBol = nullptr;
    TfrmMenuRiepCosti *frmMenuRiepCosti = nullptr;
    TfrmRiepCosti *frmRiepCosti = nullptr;

    // Puts a screen in place of the one the user leaves: a work screen takes the main menu's
    // place, and coming back to the menu puts the work screens away.
    void show(Screen screen);
};

WindowSet &windowSet();
// Creates the nineteen windows in start-up order (the login window first).
void createWindowSet();
// Destroys them in reverse order (tests create a fresh set per case).
void destroyWindowSet();

// The desktop program's watch of its folder: conflict copies left by a synchronising program
// open "Copie in conflitto" by themselves (and put it in the main menu's row while there are
// any); a card changed behind the program's back is shown anew in the editor. Ends with
// destroyWindowSet().
void watchFolder(const QString &folder);
