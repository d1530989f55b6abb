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
// run off the window's thread; the reading can be cancelled.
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
    QPushButton *btnAggiungi, *btnChiudi, *btnImporta, *btnAnnulla;

    // Reads these files too (with those read before) and lists their cards.
    void addFiles(const QStringList &files);
    bool isBusy() const { return m_busy; }
    const einvoice::Plan &plan() const { return m_plan; }

signals:
    // The list shows the cards of every file given so far, or the storing has ended.
    void workFinished();

public slots:
    void btnAggiungiClick();
    void btnImportaClick();
    void lstFattureDblClick(QTreeWidgetItem *item);
    // Closing waits for the work in flight, which uses the window's list of cards.
    void reject() override;

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void showPlan();
    void setBusy(bool busy, const QString &what);
    QString stateText(const einvoice::Line &l) const;
    void showLine(int line);
    QImage pageImage(const einvoice::Line &l, int number, double *scale);
    // The line's state and its file, whole, for the detail line and the tooltips.
    QString detailText(const einvoice::Line &l) const;
    void showDetail(QTreeWidgetItem *item);

    QStringList m_files;
    einvoice::Plan m_plan;
    bool m_busy = false;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QHash<QString, QImage> m_drawn; // PDF pages drawn so far, by file and page
};
