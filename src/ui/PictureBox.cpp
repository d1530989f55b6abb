/*
 * Paints a picture that comes from a ready image, a function run once, or a function run again for
 * each size and screen scale, and lets it act as a button. Each setter drops the other two
 * sources, so one at most is in force. image() turns that source into m_image when it is first
 * needed, and paintEvent() paints from there. Mouse, keyboard and screen reader all report through
 * pressed(), released() and clicked(), in that order.
 */
#include "ui/PictureBox.h"

#include "base/Artwork.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// What a screen reader sees of a picture: a push button with a press action when it is one,
// else a graphic. The role follows setClickable() at any time.
class PictureBoxAccessible : public QAccessibleWidget {
public:
    explicit PictureBoxAccessible(PictureBox *box)
        : QAccessibleWidget(box, box->isClickable() ? QAccessible::Button : QAccessible::Graphic) {}

    PictureBox *box() const { return static_cast<PictureBox *>(widget()); }

    QAccessible::Role role() const override {
        return box()->isClickable() ? QAccessible::Button : QAccessible::Graphic;
    }

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        // A picture button without a name of its own is named by its hint.
        if (t == QAccessible::Name && s.isEmpty() && box()->isClickable())
            s = widget()->toolTip();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // Offered under the same conditions that click() checks, so a screen reader is not shown
        // an action that would do nothing.
        if (box()->isClickable() && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override {
        if (name == pressAction())
            box()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *pictureBoxInterface(const QString &className, QObject *object) {
    if (className == QLatin1String("PictureBox") && object && object->isWidgetType())
        return new PictureBoxAccessible(static_cast<PictureBox *>(object));
    return nullptr;
}

} // namespace

PictureBox::PictureBox(QWidget *parent, const QString &name) : QWidget(parent)
{
    static const bool accessibleFactory = [] {
        QAccessible::installFactory(pictureBoxInterface);
        return true;
    }();
    Q_UNUSED(accessibleFactory);
    if (!name.isEmpty())
        setObjectName(name);
}

void PictureBox::setImage(const QImage &image)
{
    m_draw = nullptr;
    m_scaledDraw = nullptr;
    // A deep copy: a QImage may be built over a buffer of the caller's, which need not outlive
    // this call.
    m_image = image.copy();
    update();
}

// For a picture with one fixed form: draw runs at the first image() and is then released with all
// it captured.
void PictureBox::setArtwork(std::function<QImage()> draw) {
    m_image = QImage();
    m_scaledDraw = nullptr;
    m_draw = std::move(draw);
    update();
}

void PictureBox::setArtwork(Drawing draw) {
    m_image = QImage();
    m_draw = nullptr;
    m_scaledDraw = std::move(draw);
    // No screen has a ratio of 0, so the next image() is bound to draw.
    m_drawnFor = 0;
    update();
}

// Resources compiled into a static library can be missing at run time unless they are initialised
// by name. The macro must be used outside any namespace, hence this function at file level.
static void initArtworkResources() {
    Q_INIT_RESOURCE(cartuvia);
}

void PictureBox::setSvg(const QString &resource, bool keepAspect) {
    // The comma expression calls the function and yields true, so the static makes it run once.
    static const bool loaded = (initArtworkResources(), true);
    Q_UNUSED(loaded);
    // size() is read when the drawing runs, not here, so the artwork fits the box after a resize.
    // The box owns the function, so this outlives it.
    setArtwork([this, resource, keepAspect](qreal ratio) {
        return artwork::render(resource, size(), {}, keepAspect, Qt::transparent, ratio);
    });
}

// Draws lazily although const. A scaled drawing is kept while the ratio stays the same: going from
// 1 to 1.5 draws again, and a second call at 1.5 returns the kept image.
const QImage &PictureBox::image() const {
    if (m_draw) {
        m_image = m_draw();
        m_draw = nullptr;
    }
    if (m_scaledDraw) {
        const qreal ratio = devicePixelRatioF();
        if (m_drawnFor != ratio) {
            m_image = m_scaledDraw(ratio);
            m_drawnFor = ratio;
        }
    }
    return m_image;
}

void PictureBox::resizeEvent(QResizeEvent *e) {
    // Drawings follow the box's size: draw again at the next need.
    m_drawnFor = 0;
    QWidget::resizeEvent(e);
}

bool PictureBox::event(QEvent *e) {
    // Moved to a screen of another scale: the next paint draws the artwork for it.
    if (e->type() == QEvent::ScreenChangeInternal && m_scaledDraw)
        update();
    return QWidget::event(e);
}

void PictureBox::setScaling(Scaling s)
{
    m_scaling = s;
    update();
}

void PictureBox::setClickable(bool on)
{
    m_clickable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Tab only: a click with the mouse must not take the focus from the box being typed in.
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    update();
}

// Sends the full sequence of a mouse click, so that a LinkLabel tied to the picture changes colour
// and returns to rest before it acts.
void PictureBox::click() {
    if (!m_clickable || !isEnabled())
        return;
    emit pressed();
    emit released();
    emit clicked();
}

void PictureBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // image() has to be called before m_image is read below, because it is what fills it.
    if (!image().isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QRect target = rect();
        // The size in logical pixels: an image of 200 x 100 with a ratio of 2 is shown as 100 x
        // 50.
        const QSize shown = m_image.deviceIndependentSize().toSize();
        if (m_scaling == Scaling::None) {
            target = QRect(QPoint(0, 0), shown);
        } else if (m_scaling == Scaling::Fit) {
            // A 100 x 50 picture in a 200 x 200 box grows to 200 x 100 and is placed at (0, 50).
            // Any scaling other than None and Fit stretches it over the whole box.
            const QSize s = shown.scaled(size(), Qt::KeepAspectRatio);
            target = QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
        }
        p.drawImage(target, m_image);
    }
    if (hasFocus()) {
        // A dark ring with a white one inside it: seen on light and dark artwork alike.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x10, 0x3A, 0x8C), 2));
        // The pen is two pixels wide and centred on the line, so an inset of 1 keeps the whole
        // ring inside the box.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
}

void PictureBox::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_down = true;
        emit pressed();
    }
    QWidget::mousePressEvent(e);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_down) {
        m_down = false;
        emit released();
        // released() has gone out in either case, so a tied link regains its colour even when the
        // pointer left the picture and no click follows.
        if (rect().contains(e->position().toPoint()))
            emit clicked();
    }
    QWidget::mouseReleaseEvent(e);
}

void PictureBox::keyPressEvent(QKeyEvent *e) {
    const int k = e->key();
    const bool press = k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // On a picture that is not a button these keys go to the base class, which lets them travel on
    // to the parent.
    if (m_clickable && press && mods == Qt::NoModifier) {
        e->accept();
        // The repeats of a held key are accepted, so they do not reach the parent, but they do not
        // click again.
        if (!e->isAutoRepeat())
            click();
        return;
    }
    QWidget::keyPressEvent(e);
}
