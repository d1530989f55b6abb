#pragma once
#include "reading/BillFields.h"

#include <QHash>
#include <QImage>
#include <QWidget>

// A bill's page as read, with the place of every value marked on it and the field's name beside
// each mark, for the import window: a person checks a card at a glance against its page.
class BillPagePanel : public QWidget {
    Q_OBJECT
public:
    explicit BillPagePanel(QWidget *parent = nullptr);

    // The page, drawn; `scale` takes word boxes to its pixels; the marks by field.
    void showPage(const QImage &page, double scale, const QHash<int, reading::ValueSource> &marks,
                  int pageNumber);
    void clear(const QString &why = QString());

    // The rectangle of a field's mark in the panel's coordinates; empty when not shown.
    QRectF markRect(Field field) const;
    const QImage &page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRectF pageRect() const;

    QImage m_page;
    double m_scale = 1;
    QHash<int, reading::ValueSource> m_marks;
    QString m_why;
};
