#pragma once
#include "backup/Backup.h"

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// "Copie di sicurezza": the backups of the folder (date, kind, cards, size, whether they
// verified), a new one now or onto another drive, the check of one and its restore over the
// current data (the editor left first) or into a new folder. The work
// runs on a thread of its own, with a progress bar; the window stays responsive and cannot be
// closed until the work is done.
class TfrmCopie : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCopie(QWidget *owner = nullptr);

    QLabel *lblRigo01, *lblVuoto, *lblStato;
    QTreeWidget *lstCopie;
    QProgressBar *barProgresso;
    QPushButton *btnCrea, *btnSalvaSu, *btnVerifica, *btnRipristina, *btnRipristinaIn, *btnChiudi;

    const QList<backup::Entry> &shown() const { return m_shown; }
    bool busy() const { return m_busy; }

    // The automatic backup when the program closes after a change; a failure is told in
    // Italian and loses nothing. Runs with a small progress window.
    static void backupAtClose(QWidget *parent = nullptr);

public slots:
    void FormShow();
    void btnCreaClick();
    void btnSalvaSuClick();
    void btnVerificaClick();
    void btnRipristinaClick();
    void btnRipristinaInClick();

signals:
    void workDone(); // after the list is refreshed and the outcome told

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    using Outcome = std::function<void()>; // runs on the window's thread once the work ended
    void run(const QString &what, std::function<Outcome(const backup::Progress &)> work);
    // A new copy at target (empty: in the Backup folder), told with doneText.
    void createCopy(const QString &target, const QString &doneText);
    // A restore of file into folder (replacing its data, or into a new folder).
    void restoreInto(const QString &file, const QString &folder, bool replace);
    const backup::Entry *selected() const;
    void selectFile(const QString &file);
    void updateButtons();

    QList<backup::Entry> m_shown;
    bool m_busy = false;
};
