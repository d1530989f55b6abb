/*
 * Makes picture buttons reachable by key and names boxes after their captions. bind() joins two
 * parts: a QShortcut that clicks the button, and the window's one KeyKeeper, which stops line
 * edits and spin boxes from claiming the key first. The boxes should exist before the last bind()
 * of a window, since they are looked up at that moment.
 */
#include "ui/KeyAccess.h"

#include "ui/PictureBox.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

namespace {

// Lets a window's own keys through the boxes that would keep them: a box asked whether it
// wants one of these keys says no, so the window's shortcut runs.
class KeyKeeper : public QObject {
public:
    explicit KeyKeeper(QWidget *window) : QObject(window) {
        setObjectName(QStringLiteral("keyKeeper"));
    }
    // Searches the window again at each call, so boxes made since the previous key are picked up;
    // m_watched keeps a box from being entered twice.
    void add(const QKeySequence &key) {
        m_keys << key;
        auto *window = static_cast<QWidget *>(parent());
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w)) &&
                !m_watched.contains(w)) {
                w->installEventFilter(this);
                m_watched << w;
            }
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto *key = static_cast<QKeyEvent *>(event);
            const QKeySequence pressed(key->keyCombination());
            for (const QKeySequence &k : std::as_const(m_keys)) {
                if (k.matches(pressed) == QKeySequence::ExactMatch) {
                    key->ignore();
                    // Returning true keeps the event from the box, whose own handler could accept
                    // it again.
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QKeySequence> m_keys;
    QList<QObject *> m_watched;
};

} // namespace

namespace keyaccess {

QString keyText(const QKeySequence &key) {
    return key.toString(QKeySequence::NativeText);
}

void bind(QWidget *window, const QKeySequence &key, PictureBox *button, const QString &hint) {
    // Direct children only, so that the keeper of a nested window is not taken for this one.
    // KeyKeeper has no Q_OBJECT, which rules out qobject_cast.
    auto *keeper = dynamic_cast<KeyKeeper *>(
        window->findChild<QObject *>(QStringLiteral("keyKeeper"), Qt::FindDirectChildrenOnly));
    if (!keeper)
        keeper = new KeyKeeper(window);
    keeper->add(key);
    auto *shortcut = new QShortcut(key, window);
    QObject::connect(shortcut, &QShortcut::activated, button, &PictureBox::click);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(hint, keyText(key)));
}

void nameByCaption(QLabel *caption, QWidget *box) {
    caption->setBuddy(box);
    // " Importo : " is trimmed to "Importo :", loses its colon, and the second trim leaves
    // "Importo".
    QString name = caption->text().trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    box->setAccessibleName(name.trimmed());
}

} // namespace keyaccess
