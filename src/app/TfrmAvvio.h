#pragma once
#include <QList>
#include <QWidget>

class CentredPanelHost;
class PictureBox;
class QToolButton;

// The main menu: a maximised screen whose pictures lead to the bill editor and the payment
// summary, open the information, about and help windows and the maker's web site, and end the
// program.
class TfrmAvvio : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAvvio(QWidget *owner = nullptr);

    PictureBox *imgInfo, *imgGuida, *imgCopyright, *imgEsci, *imgSito, *imgBolletta, *btnBolletta,
        *imgRiepilogo, *btnRiepilogo, *imgTitolo, *imgLogo, *imgSottotitolo;
    // The row of tools, in the registry's order; each is named as its tool (btnAttese...).
    QList<QToolButton *> toolButtons;

public slots:
    void imgInfoClick();
    void imgGuidaClick();
    void imgCopyrightClick();
    void imgEsciClick();
    void imgSitoClick();
    void imgBollettaClick();
    void imgRiepilogoClick();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    // Invoice files dropped on the menu open the import window.
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void addToolRow(QWidget *panel);
    void layOutToolRow();

    CentredPanelHost *m_host;
};
