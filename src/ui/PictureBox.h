#pragma once
#include <QImage>
#include <QWidget>
#include <functional>

// A picture on a window: the receipt photo, artwork, or a picture used as a button (hand
// cursor, clicked()). Holds its own copy of the image; copying between boxes copies by value.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    enum class Scaling { Stretch, Fit, None }; // Fit keeps proportions and centres

    explicit PictureBox(QWidget *parent = nullptr, const QString &name = QString());

    void setImage(const QImage &image);
    // Artwork drawn only when the picture is first needed (painted or asked for): a window
    // made at start-up and never opened never draws its pictures.
    void setArtwork(std::function<QImage()> draw);
    const QImage &image() const;
    bool hasImage() const { return !image().isNull(); }
    void setScaling(Scaling s);
    Scaling scaling() const { return m_scaling; }
    void setClickable(bool on); // hand cursor and clicked()

signals:
    void clicked();
    void pressed();
    void released();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    mutable QImage m_image;
    mutable std::function<QImage()> m_draw;
    Scaling m_scaling = Scaling::Stretch;
    bool m_clickable = false;
    bool m_down = false;
};
