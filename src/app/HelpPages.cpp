/*
 * Builds help pages from fixed Italian texts: private functions give lists of paragraphs, and the
 * public ones add a title and join a list into one body. The main page takes in the editor and
 * summary lists whole, so a change to those texts shows on two pages. Nothing is kept between
 * calls; a page is put together anew each time it is asked for.
 */
#include "app/HelpPages.h"

#include "BuildConfig.h"

#include <QStringList>

namespace {

// Goes between paragraphs only, so a body neither starts nor ends with it: the three export
// paragraphs get two breaks. The first CR LF ends the line and the second leaves an empty one. The
// string is set up at program start, so no page may be asked for from the constructor of a static
// object in another source file.
const QString kParagraphBreak = QStringLiteral("\r\n\r\n");

// One list element is one paragraph, and the order here is the order on the page. The compiler
// joins the pieces of a paragraph with nothing between them, so each piece but the last must end
// in a blank, or two words run together. Button names are written out as plain text, not taken
// from the screens, so a renamed button has to be renamed here too.
QStringList editorParagraphs() {
    return {
        QStringLiteral(
            "La schermata di lavoro raccoglie tutti i dati delle bollette pagate o da pagare. "
            "Ogni scheda contiene: il numero di conto corrente, l'importo versato, "
            "l'intestatario, l'esecutore del versamento, la data di scadenza, la causale e la "
            "data del pagamento, il codice del contratto di fornitura, il codice POD o PRD "
            "(per luce e gas), il codice cliente, il codice di migrazione, il tipo di bolletta "
            "(per esempio luce, gas, acqua, rifiuti, telefono, Internet, bollo auto), il numero "
            "della fattura con la sua data di emissione, l'ufficio e lo sportello presso cui "
            "è stato eseguito il pagamento, gli estremi del timbro postale o bancario, "
            "l'indicazione del pagamento effettuato o ancora in sospeso e le note personali."),
        QStringLiteral(
            "Per inserire una nuova scheda premere \"Nuovo\", compilare i campi, caricare se "
            "si desidera la foto della ricevuta e premere \"Salva\". Per modificare una scheda "
            "già registrata richiamarla con le frecce di scorrimento dei record oppure con la "
            "ricerca, apportare le modifiche e premere \"Salva\"."),
        QStringLiteral(
            "Per fotografare la ricevuta con la webcam premere \"Acquisisci foto\": si apre la "
            "finestra di cattura. Accendere la webcam, tenere la ricevuta davanti all'obiettivo "
            "e scattare la foto, quindi importarla nella scheda; infine salvare la scheda con "
            "\"Salva\"."),
        QStringLiteral(
            "La foto viene ridotta automaticamente per entrare nel riquadro di anteprima; "
            "l'icona della lente la mostra a schermo intero. Per ritoccarla basta salvarla su "
            "disco, modificarla con un programma di grafica e ricaricarla con \"Carica foto\". "
            "Allo stesso modo si carica una ricevuta acquisita con lo scanner da un altro "
            "programma e salvata in formato JPEG."),
        QStringLiteral(
            "Oltre alla foto, a ogni scheda si possono allegare file esterni di qualsiasi tipo "
            "(per esempio la scansione di una fattura), ciascuno con una sua descrizione, da "
            "aprire in ogni momento con il pulsante \"Apri\"."),
        QStringLiteral(
            "Il pulsante \"Duplica\" velocizza l'inserimento di una bolletta simile a una già "
            "registrata: richiamare la vecchia scheda, premere \"Duplica\", modificare i campi "
            "necessari, caricare se occorre la nuova foto e premere \"Salva\"."),
        QStringLiteral(
            "Si possono archiviare le bollette di persone diverse. La finestra di ricerca "
            "(\"Trova\") combina uno o più filtri: per esempio tutte le bollette pagate da un "
            "esecutore per un certo intestatario, oppure quelle di un tipo o con determinate "
            "note."),
        QStringLiteral(
            "In ogni scheda si indica con quanti giorni di anticipo sulla scadenza si desidera "
            "essere avvisati. Il pulsante \"Scadenze\" mostra le bollette in scadenza e quelle "
            "scadute e non ancora pagate; il pulsante \"Scadute\" mostra e stampa soltanto le "
            "bollette scadute e non pagate. Con il tasto destro sull'elenco di una delle due "
            "finestre, oppure con i pulsanti \"Scadenze nel calendario\" e \"Bollette "
            "attese\" del menu principale, \"Esporta nel calendario...\" scrive le scadenze in "
            "un file di calendario (Scadenze.ics) per Thunderbird, Evolution o il telefono, e "
            "\"Bollette attese...\" elenca le bollette che dovrebbero arrivare, ricavate dal "
            "ritmo di quelle archiviate, con la data attesa e l'importo stimato. Il promemoria "
            "\"cartuvia-cli remind\", avviato all'accesso al desktop, mostra una notifica delle "
            "bollette in scadenza, scadute o attese in ritardo (la guida in PDF spiega come)."),
        QStringLiteral(
            "Ogni scheda può essere visualizzata in anteprima o stampata con o senza la foto "
            "della ricevuta; l'intero archivio può essere esportato in un file di Excel, che "
            "si apre con qualsiasi programma in grado di gestire i file .XLS."),
    };
}

// These four paragraphs also stand on the main page, right after the nine of the editor, so they
// have to read well there without the summary page's title above them.
QStringList summaryParagraphs() {
    return {
        QStringLiteral(
            "Il riepilogo dei versamenti fornisce il prospetto dei pagamenti effettuati in un "
            "periodo qualsiasi, filtrati per esecutore e/o per tipo di bolletta."),
        QStringLiteral(
            "Per ottenerlo premere \"Riepilogo Importi Versati\" nella schermata iniziale, "
            "inserire l'esecutore, il tipo di bolletta, la data iniziale e quella finale, quindi "
            "premere \"Visualizza riepilogo\"."),
        QStringLiteral(
            "Il prospetto elenca ogni pagamento del periodo con il tipo di bolletta, l'importo "
            "versato, la data di scadenza, la causale, l'intestatario e l'esecutore."),
        QStringLiteral(
            "Lasciando vuoti i campi di ricerca si ottengono tutti i pagamenti; il pulsante "
            "\"Stampa riepilogo\" stampa il prospetto."),
    };
}

// Serves the export page alone. The main page tells of the Excel export only through the last
// editor paragraph, so a paragraph added here does not reach it unless mainParagraphs() appends
// this list as well.
QStringList exportParagraphs() {
    return {
        QStringLiteral(
            "Il pulsante \"Esporta archivio\" trasferisce le schede in un foglio di lavoro di "
            "Excel, che si apre con qualsiasi programma in grado di gestire i file XLS."),
        QStringLiteral(
            "Aperta la finestra con la griglia dei dati, un clic sull'icona di Excel crea "
            "subito un file XLS con le schede archiviate, che si apre immediatamente se si "
            "risponde sì alla domanda che compare."),
        QStringLiteral(
            "A questo punto si può salvare il file su disco con il nome che si preferisce."),
    };
}

// Gathers 19 paragraphs in reading order: two of introduction, nine from the editor, four from the
// summary and four closing ones.
QStringList mainParagraphs() {
    QStringList p;
    p << QStringLiteral(
             "Cartuvia archivia bollette di ogni genere e fotografa le ricevute cartacee dei "
             "pagamenti direttamente con la webcam. Offre inoltre uno scadenzario dei pagamenti "
             "in scadenza e di quelli scaduti, e un riepilogo degli importi versati in un "
             "periodo a scelta, anche per esecutore (\"Esecutore\") e per tipo di bolletta.")
      << QStringLiteral(
             "La vita è piena di bollette: utenze domestiche, tasse scolastiche o universitarie, "
             "multe stradali. Un pagamento può essere richiesto dal creditore o contestato in "
             "qualsiasi momento; con Cartuvia non si perde mai traccia di un versamento "
             "effettuato.");
    // Streaming a list into a list appends its elements one by one, so the borrowed paragraphs
    // later get the same breaks as the page's own. Both functions return fresh lists, so adding to
    // p leaves the editor and summary pages as they are.
    p << editorParagraphs() << summaryParagraphs();
    // The arg() call belongs to the one paragraph it follows, since a member call binds tighter
    // than <<; %1 is replaced there and the neighbouring texts stay as written. The password is
    // the build setting, fixed at compile time and not read from the password store, so this text
    // does not follow a later change of password.
    p << QStringLiteral(
             "Il programma può essere usato in una rete locale per condividere l'archivio tra "
             "più postazioni di lavoro.")
      << QStringLiteral(
             "Cartuvia funziona anche da una chiavetta USB: basta copiare la cartella del "
             "programma e avviarlo da lì. Copiare la cartella è anche il modo più rapido per "
             "fare una copia di sicurezza dei dati.")
      << QStringLiteral(
             "L'accesso è protetto da una password che si può cambiare a piacere. Per il primo "
             "accesso usare la password iniziale \"%1\".")
             .arg(QStringLiteral(CARTUVIA_INITIAL_PASSWORD))
      << QStringLiteral(
             "Con Cartuvia tutte le bollette sono sempre a portata di mano, con la certezza che "
             "nessun pagamento effettuato possa essere contestato, e il suo uso non richiede "
             "praticamente alcun tempo di apprendimento.");
    return p;
}

} // namespace

// The braces fill HelpPage by position, title first and body second. Both are QString, so swapping
// them would still compile. The 19 paragraphs are joined with 18 breaks.
HelpPage helpMainPage() {
    return {QStringLiteral("Uno sguardo ad Cartuvia."), mainParagraphs().join(kParagraphBreak)};
}

HelpPage helpEditorPage() {
    return {QStringLiteral("Applicazione Registrazione Ricevute Bollette."),
            editorParagraphs().join(kParagraphBreak)};
}

// No arg() call is made on these paragraphs, so a %1 added to them would appear on the page as
// typed.
HelpPage helpSummaryPage() {
    return {QStringLiteral("Applicazione Riepilogo versamenti."),
            summaryParagraphs().join(kParagraphBreak)};
}

HelpPage helpExportPage() {
    return {QStringLiteral("Esportazione archivio bollette in Microsoft Excel."),
            exportParagraphs().join(kParagraphBreak)};
}
