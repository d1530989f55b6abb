/*
 * Shows the program's version and description and starts a mail to the maker. A press on the link
 * goes through lnkWebClick, which takes the address, subject and body from mailLink, wraps them in
 * quotes and hands them to TMisc::Open.
 */
#include "app/TfrmInfo.h"

#include "BuildConfig.h"
#include "ui/DialogFrame.h"
#include "ui/LinkLabel.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"
#include "ui/TMisc.h"

TfrmInfo::TfrmInfo(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmInfo"));
    setWindowTitle(QStringLiteral(" Informazioni su Cartuvia"));
    setFixedFrame(this, QSize(473, 579));
    auto *bg = fillWithGradient(this, Qt::black, Qt::white);
    imgLogo = whiteBanner(bg, QRect(0, 0, 473, 74), QRect(40, 10, 392, 54));

    lblDescrizione = new QLabel(bg);
    lblDescrizione->setObjectName(QStringLiteral("lblDescrizione"));
    lblDescrizione->setGeometry(30, 100, 413, 250);
    lblDescrizione->setWordWrap(true);
    lblDescrizione->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // arg() replaces %1 with the version, so a percent sign followed by a digit would be taken for
    // a marker if added to this text.
    lblDescrizione->setText(
        QStringLiteral("Cartuvia %1\n\nL'archivio delle bollette di casa, con la foto delle "
                       "ricevute di pagamento, lo scadenzario dei pagamenti e il riepilogo "
                       "degli importi versati.\n\nPer domande, suggerimenti o assistenza "
                       "scrivici: fai clic sull'indirizzo qui sotto e il tuo programma di "
                       "posta preparerà il messaggio.")
            .arg(QStringLiteral(CARTUVIA_VERSION)));
    QFont df(QStringLiteral("Tahoma"));
    df.setPointSize(12);
    lblDescrizione->setFont(df);
    QPalette dp = lblDescrizione->palette();
    dp.setColor(QPalette::WindowText, Qt::white);
    lblDescrizione->setPalette(dp);

    lnkWeb = new LinkLabel(bg, QStringLiteral("lnkWeb"), QStringLiteral(CARTUVIA_INFO_MAIL));
    lnkWeb->setGeometry(94, 440, 350, 32);
    imgEmail = linkPicture(bg, QStringLiteral("imgEmail"), QRect(40, 440, 44, 32),
                           QStringLiteral(":/app/email.svg"), lnkWeb);
    btnChiudi = closeButton(this, bg, QRect(176, 515, 120, 36));
    connect(lnkWeb, &LinkLabel::clicked, this, &TfrmInfo::lnkWebClick);
}

// Nothing is escaped here: spaces and the comma go out as they stand. An & added to the subject or
// body would be read as the start of another mailto field. Being static, it gives the link without
// a window.
QString TfrmInfo::mailLink() {
    return QStringLiteral("mailto:") + QStringLiteral(CARTUVIA_INFO_MAIL) +
           QStringLiteral("?subject=") + QStringLiteral("Software Cartuvia") +
           QStringLiteral("&body=") +
           QStringLiteral("Salve, desidererei avere le seguenti informazioni sul software in "
                          "oggetto:");
}

void TfrmInfo::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    centreWindow(this);
}

void TfrmInfo::lnkWebClick() {
    lnkWeb->setRestColour();
    // The quotes belong to this call and not to the link, so mailLink() stays free of them.
    TMisc::Open(u'"' + mailLink() + u'"');
}
