#pragma once
#include "import/Importer.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QStringList>

#include <atomic>
#include <memory>

class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMimeData;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class BillPagePanel;

// "Importa bollette": the bills (PDF, scans, photos) and electronic invoices dropped on the
// window (or on the editor or the main menu, which open it), one line per card with its state.
// New complete cards are ticked and "Importa" stores the ticked ones; a double click on an
// incomplete card, or on any card read from a bill's page, opens it in the editor, filled but
// not stored, to be completed and saved with Salva. Selecting a card read from a page shows
// the page with the place of every value marked, and the values beside it. Reading and storing
// run off the window's thread; the reading can be cancelled. Each file is read once (again only
// when it changes on disk), while its cards are looked up in the archive again at every change
// of the list and whenever the archive changed since.
class TfrmImporta : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImporta(QWidget *owner = nullptr);

    // Opens a fresh import window owned by owner, modally, reading files at once; returns the
    // window's result.
    static int run(QWidget *owner, const QStringList &files = {});
    // The local files a drag carries that the window takes: .xml, .p7m and .zip, PDF bills and
    // pictures (.png, .jpg, .jpeg, .tif, .tiff, .bmp). The window set makes the import the taker
    // of files dropped on the other windows (ui/Tools.h).
    static QStringList invoiceFiles(const QMimeData *data);

    QLabel *lblRigo01, *lblRigo02, *lblDettaglio, *lblEsito;
    QTreeWidget *lstFatture;
    QTreeWidget *lstValori; // the values of the selected card and where each was read
    BillPagePanel *pnlPagina;
    QProgressBar *barLavoro;
    QPushButton *btnAggiungi, *btnTogli, *btnChiudi, *btnImporta, *btnAnnulla;

    // Reads these files too and lists their cards with those of the files given before, which
    // are read again only when they changed on disk.
    void addFiles(const QStringList &files);
    bool isBusy() const { return m_busy; }
    const einvoice::Plan &plan() const { return m_plan; }

signals:
    // The list shows the cards of every file given so far, or the storing has ended.
    void workFinished();

public slots:
    void btnAggiungiClick();
    // Takes the current line's file (every card it gave) off the list.
    void btnTogliClick();
    void btnImportaClick();
    void lstFattureDblClick(QTreeWidgetItem *item);
    // Closing waits for the work in flight, which uses the window's list of cards.
    void reject() override;

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    bool event(QEvent *e) override;

private:
    // A file as it was when read: the same path with another size or time is read again.
    struct Stamp {
        qint64 size = -1;
        qint64 modified = 0; // ms since the epoch
        bool operator==(const Stamp &) const = default;
    };
    struct Kept {
        Stamp stamp;
        std::shared_ptr<const einvoice::FileReading> reading;
    };
    static Stamp stampOf(const QString &path);

    // Reads the listed files not read yet (or changed since), off the window's thread, then
    // looks every card up in the archive and shows the list.
    void startWork();
    void showPlan();
    void setBusy(bool busy, const QString &what, bool cancellable = false);
    QString stateText(const einvoice::Line &l) const;
    void showLine(int line);
    QImage pageImage(const einvoice::Line &l, int number, double *scale);
    // The line's state and its file, whole, for the detail line and the tooltips.
    QString detailText(const einvoice::Line &l) const;
    // The chosen line: its page and values, its detail line, and whether it can be taken off.
    void showCurrent(QTreeWidgetItem *item);

    QStringList m_files;         // as given, each once
    QHash<QString, Kept> m_read; // each file's reading, by path
    einvoice::Plan m_plan;
    std::vector<QString> m_lineFiles; // by line of the plan: the file given that holds it
    Stamp m_archiveSeen;              // the archive file when the plan looked at it
    bool m_busy = false;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QHash<QString, QImage> m_drawn; // PDF pages drawn so far, by file and page
};
