#pragma once
#include <QImage>
#include <QWidget>
#include <functional>

// A picture on a window: the receipt photo, artwork, or a picture used as a button (hand
// cursor, clicked()). Holds its own copy of the image; copying between boxes copies by value.
//
// A picture used as a button is a button for the keyboard and for screen readers too: it is
// reached by Tab (a click with the mouse leaves the focus where it was, as before), shows a
// focus mark, Space and Enter press it, and it is exposed as a push button with a press
// action, named by its accessible name or else its tooltip. A picture that is not a button
// stays out of the focus chain and is exposed as a graphic; one that carries words is given
// them as its accessible name by its window.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    enum class Scaling { Stretch, Fit, None }; // Fit keeps proportions and centres

    explicit PictureBox(QWidget *parent = nullptr, const QString &name = QString());

    // Artwork drawn for a device pixel ratio: an image of ratio times the size it is shown
    // at, with that ratio set on it, so that it stays sharp on a scaled screen.
    using Drawing = std::function<QImage(qreal ratio)>;

    void setImage(const QImage &image);
    // Artwork drawn only when the picture is first needed (painted or asked for): a window
    // made at start-up and never opened never draws its pictures. A picture that stands for
    // a photo (a placeholder that may be stored as one) is drawn once, at its own size.
    void setArtwork(std::function<QImage()> draw);
    // Drawn again for the screen's ratio whenever the picture is shown on another one.
    void setArtwork(Drawing draw);
    // An SVG of the resources drawn at the box's size (keepAspect: whole, centred).
    void setSvg(const QString &resource, bool keepAspect = false);
    // The picture as drawn for the box's screen now.
    const QImage &image() const;
    bool hasImage() const { return !image().isNull(); }
    void setScaling(Scaling s);
    Scaling scaling() const { return m_scaling; }
    void setClickable(bool on); // hand cursor, keyboard focus and clicked()
    bool isClickable() const { return m_clickable; }

public slots:
    // What a click does: pressed(), released() and clicked(), for the keyboard and for a
    // screen reader's press action. Nothing when the picture is not a button or is disabled.
    void click();

signals:
    void clicked();
    void pressed();
    void released();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    mutable QImage m_image;
    mutable std::function<QImage()> m_draw;
    Drawing m_scaledDraw;         // kept: drawn again for another ratio
    mutable qreal m_drawnFor = 0; // the ratio m_image was drawn for
    Scaling m_scaling = Scaling::Stretch;
    bool m_clickable = false;
    bool m_down = false;
};
