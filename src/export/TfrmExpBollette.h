#pragma once
#include <QDialog>

class ExportGridModel;
class PictureBox;
class QLabel;
class QTableView;
class ShapeRect;

// The export window: the whole archive in a grid, written to Bollette.xls beside the program.
// Typing into the editable columns changes what is exported, never the archive.
class TfrmExpBollette : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExpBollette(QWidget *owner = nullptr);

    QWidget *panContainer;
    ShapeRect *shpSfondo;
    PictureBox *imgLogo;
    PictureBox *icoHand;
    PictureBox *cmdEsporta;
    PictureBox *cmdGuida;
    PictureBox *cmdEsci;
    QTableView *grdRecords;
    ShapeRect *shpInfo;
    QLabel *panInfo;

    ExportGridModel *model() const { return m_model; }

    void FormShow();
    void cmdEsportaClick();
    void cmdGuidaClick();
    void cmdEsciClick();
    void cmdEsportaMouseMove();
    void cmdGuidaMouseMove();
    void cmdEsciMouseMove();
    void FormMouseMove();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ExportGridModel *m_model;
    bool m_filled = false;
};
