/*
 * Enlarges a picture in a maximised window over a gradient backdrop. The constructor nests the
 * picture in a container and filters the container's events; showing the window sizes both from
 * the screen, and each resize centres the container again. The dialog is accepted by the picture's
 * clicked signal or by a left button release that reaches the container.
 */
#include "media/TfrmZoom.h"

#include "ui/ScreenFrame.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

TfrmZoom::TfrmZoom(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmZoom"));
    setWindowTitle(QStringLiteral(" Fai clic sulla foto per chiudere questa finestra"));
    setWindowState(Qt::WindowMaximized);

    m_background = new GradientBackground(this, QColor(0x46, 0x82, 0xB4), Qt::white);
    panContainer = new QWidget(this);
    panContainer->setObjectName(QStringLiteral("panContainer"));
    panContainer->installEventFilter(this);
    imgFoto = new PictureBox(panContainer, QStringLiteral("imgFoto"));
    imgFoto->setScaling(PictureBox::Scaling::Fit);
    imgFoto->setClickable(true);
    imgFoto->setAccessibleName(QStringLiteral("Foto della ricevuta"));
    imgFoto->setAccessibleDescription(QStringLiteral("Premere per chiudere questa finestra."));
    connect(imgFoto, &PictureBox::clicked, this, &QDialog::accept);
}

void TfrmZoom::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // A 1920 x 1080 screen gives 1860 x 990; 800 x 600 stands in when there is no screen.
    const QSize area = s ? s->size() - QSize(60, 90) : QSize(800, 600);
    panContainer->resize(area);
    imgFoto->setGeometry(QRect(QPoint(0, 0), area));
    // Without a window manager nothing maximises the window: fill the screen ourselves.
    if (s && width() < area.width())
        setGeometry(s->availableGeometry());
    // Centres the container at its new size even if the window itself did not change; the handler
    // never reads its event, so null will do.
    resizeEvent(nullptr);
}

void TfrmZoom::resizeEvent(QResizeEvent *) {
    m_background->setGeometry(rect());
    panContainer->move(std::max(0, (width() - panContainer->width()) / 2),
                       std::max(0, (height() - panContainer->height()) / 2));
}

bool TfrmZoom::eventFilter(QObject *watched, QEvent *event) {
    if (watched == panContainer && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
