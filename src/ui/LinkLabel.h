#pragma once
#include <QLabel>

// A link text (the lnk... controls): underlined Tahoma 14 with a hand cursor, dark blue at
// rest, orange while a mouse button is held on it or on a picture tied to it with follow().
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(QWidget *parent, const QString &name, const QString &text);

    // A picture that acts as part of the link: pressing it colours the link, clicking it clicks
    // the link. The picture must have pressed(), released() and clicked() signals.
    template <class Picture> void follow(Picture *picture) {
        connect(picture, &Picture::pressed, this, &LinkLabel::setPressedColour);
        connect(picture, &Picture::released, this, &LinkLabel::setRestColour);
        connect(picture, &Picture::clicked, this, &LinkLabel::click);
    }

    static QColor restColour();    // dark blue
    static QColor pressedColour(); // orange
    QColor colour() const;

public slots:
    void setPressedColour();
    void setRestColour();
    void click(); // rest colour, then clicked()

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void setColour(QColor c);
    bool m_down = false;
};
