// cartuvia-guideshots GUIDA.md FOLDER: the pictures of the guide. Starts the program's windows
// offscreen on a generated household's archive, reaches each window the guide's figure lines
// name as a person would (pressing buttons, typing, dropping files), grabs it at twice the
// pixels and draws a numbered mark on each control the figure names, where the control is.
// Writes FOLDER/NAME.png for each figure and FOLDER/shots.tsv, which tells the guide's maker
// each picture's size and what each mark stands for (the control's name for a screen reader).
// Fails, naming it, when a figure names a window or a control the program no longer has.
#include "Shots.h"

#include "app/PlatformTexts.h"
#include "app/WindowSet.h"
#include "archive/ProgramFolder.h"
#include "base/Clock.h"
#include "base/Modules.h"
#include "lists/DeadlineListDialog.h"
#include "ui/Seams.h"
#include "ui/Tools.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <cstdio>
#include <functional>

namespace {

// Lets the windows finish what they started (lists filled off the window thread, timers at 0)
// before a picture is taken: events until the thread pool is idle and nothing is left to do.
void settle() {
    QElapsedTimer clock;
    clock.start();
    int quiet = 0;
    while (clock.elapsed() < 30000 && quiet < 6) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (QThreadPool::globalInstance()->activeThreadCount() == 0)
            ++quiet;
        else {
            quiet = 0;
            QThread::msleep(5);
        }
    }
}

QList<QWidget *> visibleWindows() {
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            out << w;
    return out;
}

QList<QMenu *> openMenus() {
    QList<QMenu *> out;
    for (QWidget *w : visibleWindows())
        if (auto *m = qobject_cast<QMenu *>(w))
            out << m;
    return out;
}

// The control of that object name in window: the shown one when several have it.
QWidget *control(QWidget *window, const QString &name) {
    if (window->objectName() == name)
        return window;
    const QList<QWidget *> all = window->findChildren<QWidget *>(name);
    for (QWidget *w : all)
        if (w->isVisibleTo(window))
            return w;
    return all.isEmpty() ? nullptr : all.first();
}

// What a mark stands for, in the words a screen reader gives the control.
QString spokenName(const QWidget *w) {
    QString name;
    if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w)))
        name = a->text(QAccessible::Name);
    if (name.isEmpty())
        if (auto *b = qobject_cast<const QAbstractButton *>(w))
            name = b->text();
    if (name.isEmpty())
        name = w->toolTip();
    name.remove(u'&');
    name = name.simplified();
    if (name.endsWith(u':'))
        name.chop(1);
    return name.trimmed();
}

struct Mark {
    QString object, label;
    QRectF rect; // in the picture's logical pixels
};

class Photographer {
public:
    Photographer(QString out, QStringList invoices)
        : m_out(std::move(out)), m_invoices(std::move(invoices)) {
        // One hook for the whole run: a window opened modally goes to the step waiting for it.
        seams::setModalHook([this](QDialog *d) {
            std::function<int(QDialog *)> next = std::move(m_modal);
            m_modal = nullptr;
            if (next)
                return next(d);
            complain(QStringLiteral("finestra inattesa: %1").arg(d->objectName()));
            return int(QDialog::Rejected);
        });
        // Messages (an empty list, a question) are answered at once and told.
        seams::setMessageHook([](seams::MessageKind, const QString &text) {
            std::fprintf(stderr, "cartuvia-guideshots: messaggio: %s\n",
                         qPrintable(text.simplified()));
            return false;
        });
    }

    bool take(const shots::Scene &scene, const shots::Figure &figure, QTextStream &manifest) {
        m_figure = &figure;
        m_manifest = &manifest;
        m_taken = false;
        QWidget *start = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == scene.steps.value(0))
                start = w;
        if (!start) {
            complain(QStringLiteral("nessuna finestra %1").arg(scene.steps.value(0)));
        } else {
            start->show();
            start->activateWindow();
            walk(start, scene.steps, 1);
        }
        // Back to nothing on screen, for the next picture.
        for (QMenu *m : openMenus())
            m->hide();
        for (QWidget *w : visibleWindows())
            w->hide();
        if (m_undo) {
            m_undo();
            m_undo = nullptr;
            tools::refresh();
        }
        settle();
        if (!m_taken && m_errors.isEmpty())
            complain(QStringLiteral("nessuna immagine"));
        const bool ok = m_errors.isEmpty();
        for (const QString &e : std::as_const(m_errors))
            std::fprintf(stderr, "cartuvia-guideshots: %s: %s\n", qPrintable(scene.name),
                         qPrintable(e));
        m_errors.clear();
        return ok;
    }

private:
    void complain(const QString &what) { m_errors << what; }

    // Goes on from steps[i] in window; after the last step, takes the picture.
    void walk(QWidget *window, const QStringList &steps, int i) {
        settle();
        if (i == steps.size()) {
            capture(window);
            return;
        }
        bool opened = false;
        m_modal = [this, &opened, &steps, i](QDialog *d) {
            opened = true;
            d->show();
            d->activateWindow();
            walk(d, steps, i + 1);
            d->hide();
            return int(QDialog::Rejected);
        };
        const QList<QWidget *> before = visibleWindows();
        if (!act(window, steps[i])) {
            m_modal = nullptr;
            return;
        }
        settle();
        m_modal = nullptr;
        if (opened || !m_errors.isEmpty())
            return;
        // A window the step showed (a screen, not a modal dialog) is the next steps' window.
        QWidget *next = window;
        for (QWidget *w : visibleWindows())
            if (!before.contains(w) && !qobject_cast<QMenu *>(w))
                next = w;
        if (next != window)
            next->activateWindow();
        walk(next, steps, i + 1);
    }

    bool act(QWidget *window, const QString &step) {
        if (step == QLatin1String("conflitto:")) {
            m_undo = shots::makeConflict(programfolder::path());
            tools::refresh();
            return true;
        }
        if (step.startsWith(QLatin1String("drop:"))) {
            const QString what = step.mid(5);
            QMimeData mime;
            QList<QUrl> urls;
            for (const QString &f : std::as_const(m_invoices))
                if (what == QLatin1String("fatture") ? f.endsWith(QLatin1String(".xml"))
                                                     : QFileInfo(f).fileName() == what)
                    urls << QUrl::fromLocalFile(f);
            if (urls.isEmpty()) {
                complain(QStringLiteral("nessun file %1 da trascinare").arg(what));
                return false;
            }
            mime.setUrls(urls);
            const QPointF at(window->width() / 2.0, window->height() / 2.0);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(window, &enter);
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window, &drop);
            return true;
        }
        const bool menu = step.startsWith(QLatin1String("menu:"));
        const qsizetype eq = step.indexOf(u'=');
        const bool enter = step.endsWith(u'+');
        QString name = menu ? step.mid(5) : eq > 0 ? step.left(eq) : enter ? step.chopped(1) : step;
        QWidget *w = control(window, name);
        if (!w) {
            complain(QStringLiteral("nessun controllo %1 in %2").arg(name, window->objectName()));
            return false;
        }
        if (menu) {
            const QPoint centre = w->rect().center();
            QContextMenuEvent e(QContextMenuEvent::Keyboard, centre, w->mapToGlobal(centre));
            QApplication::sendEvent(w, &e);
        } else if (eq > 0 || enter) {
            w->setFocus(Qt::TabFocusReason);
            // A date box takes a date written in its own format.
            if (auto *edit = qobject_cast<QDateTimeEdit *>(w); edit && eq > 0) {
                const QDate d = QDate::fromString(step.mid(eq + 1), edit->displayFormat());
                if (!d.isValid()) {
                    complain(QStringLiteral("%1 non prende %2").arg(name, step.mid(eq + 1)));
                    return false;
                }
                edit->setDate(d);
                return true;
            }
            // A drop-down's value is picked from its list, as with the mouse.
            if (auto *combo = qobject_cast<QComboBox *>(w); combo && eq > 0) {
                const int index = combo->findText(step.mid(eq + 1));
                if (index < 0) {
                    complain(QStringLiteral("%1 non elenca %2").arg(name, step.mid(eq + 1)));
                    return false;
                }
                combo->setCurrentIndex(index);
                QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index));
                QMetaObject::invokeMethod(combo, "textActivated",
                                          Q_ARG(QString, combo->itemText(index)));
                return true;
            }
            const auto key = [w](int code, const QString &text) {
                QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
                QApplication::sendEvent(w, &press);
                QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
                QApplication::sendEvent(w, &release);
            };
            if (enter)
                key(Qt::Key_Return, QStringLiteral("\r"));
            else
                for (const QChar c : step.mid(eq + 1))
                    key(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A') : 0, c);
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            b->click();
        } else if (!QMetaObject::invokeMethod(w, "click")) {
            complain(QStringLiteral("%1 non si può premere").arg(name));
            return false;
        }
        return true;
    }

    // The rectangle of a named control in window, or of an entry of an open menu.
    std::optional<QRectF> placeOf(QWidget *window, const QString &name, QString *label) {
        if (QWidget *w = control(window, name); w && w->isVisibleTo(window)) {
            *label = spokenName(w);
            return QRectF(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
        }
        for (QMenu *m : openMenus())
            for (QAction *a : m->actions())
                if (a->objectName() == name && a->isVisible()) {
                    *label = a->text().remove(u'&');
                    const QRect r = m->actionGeometry(a);
                    return QRectF(
                        QRect(window->mapFromGlobal(m->mapToGlobal(r.topLeft())), r.size()));
                }
        return std::nullopt;
    }

    void capture(QWidget *window) {
        window->raise();
        settle();
        const QPixmap shot = window->grab();
        if (shot.devicePixelRatio() != shots::kRatio) {
            complain(QStringLiteral("schermo a %1 pixel per punto invece di %2")
                         .arg(shot.devicePixelRatio())
                         .arg(shots::kRatio));
            return;
        }
        QList<Mark> marks;
        for (const QString &name : m_figure->marks) {
            QString label;
            const std::optional<QRectF> r = placeOf(window, name, &label);
            if (!r) {
                complain(QStringLiteral("nessun controllo %1 visibile in %2")
                             .arg(name, window->objectName()));
                return;
            }
            marks.append({name, label.isEmpty() ? name : label,
                          r->translated(shots::kMargin, shots::kMargin)});
        }
        const QSize logical = window->size() + QSize(2, 2) * shots::kMargin;
        QImage picture(logical * shots::kRatio, QImage::Format_RGB32);
        picture.setDevicePixelRatio(shots::kRatio);
        picture.fill(Qt::white);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QPoint origin(shots::kMargin, shots::kMargin);
        p.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 1));
        p.drawRect(QRectF(origin, window->size()).adjusted(-0.5, -0.5, 0.5, 0.5));
        p.drawPixmap(origin, shot);
        for (QMenu *m : openMenus()) {
            const QPixmap menu = m->grab();
            const QPoint at = origin + window->mapFromGlobal(m->mapToGlobal(QPoint(0, 0)));
            p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
            p.drawRect(QRectF(at, m->size()).adjusted(-0.5, -0.5, 0.5, 0.5));
            p.drawPixmap(at, menu);
        }
        QFont number(QStringLiteral("DejaVu Sans"));
        number.setPixelSize(12);
        number.setBold(true);
        p.setFont(number);
        const QColor colour = QColor::fromRgb(shots::kMarkColour);
        constexpr qreal radius = 10;
        for (qsizetype k = 0; k < marks.size(); ++k) {
            const QRectF r = marks[k].rect;
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colour, 2));
            p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), 3, 3);
            // The number sits on the control's top left corner, just inside it, so that it
            // hides little of the control; beside a control too small to carry it.
            const bool small = r.width() < 3 * radius || r.height() < radius;
            const bool onTheLeft = r.center().x() > logical.width() / 2.0;
            const QPointF c = !small      ? r.topLeft() + QPointF(1, 1)
                              : onTheLeft ? QPointF(r.left() - radius - 3, r.center().y())
                                          : QPointF(r.right() + radius + 3, r.center().y());
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(colour);
            p.drawEllipse(c, radius, radius);
            p.setPen(Qt::white);
            p.drawText(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius),
                       Qt::AlignCenter, QString::number(k + 1));
            *m_manifest << "mark\t" << m_figure->scene << '\t' << (k + 1) << '\t' << marks[k].object
                        << '\t' << r.x() * shots::kRatio << '\t' << r.y() * shots::kRatio << '\t'
                        << r.width() * shots::kRatio << '\t' << r.height() * shots::kRatio << '\t'
                        << c.x() * shots::kRatio << '\t' << c.y() * shots::kRatio << '\t'
                        << marks[k].label << '\n';
        }
        p.end();
        const QString file = m_figure->scene + QStringLiteral(".png");
        if (!shots::inPalette(picture).save(m_out + u'/' + file)) {
            complain(QStringLiteral("impossibile scrivere %1").arg(file));
            return;
        }
        *m_manifest << "picture\t" << m_figure->scene << '\t' << file << '\t' << picture.width()
                    << '\t' << picture.height() << '\n';
        m_taken = true;
    }

    QString m_out;
    QStringList m_invoices;
    const shots::Figure *m_figure = nullptr;
    QTextStream *m_manifest = nullptr;
    std::function<int(QDialog *)> m_modal;
    std::function<void()> m_undo; // puts the folder back after a picture that changed it
    QStringList m_errors;
    bool m_taken = false;
};

} // namespace

int main(int argc, char *argv[]) {
    // Always the same screen without a display: the pictures do not depend on the machine.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" CARTUVIA_SHOTS_SCREEN);
    qunsetenv("QT_SCALE_FACTOR");
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s GUIDA.md CARTELLA\n", argv[0]);
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    platformtexts::install(app);
    modules::setFolder(QStringLiteral(CARTUVIA_SHOTS_MODULES));
    QApplication::setCursorFlashTime(0); // the text cursor shown, never half a blink
    QFile guide(QString::fromLocal8Bit(argv[1]));
    if (!guide.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "impossibile leggere %s\n", argv[1]);
        return 1;
    }
    const QList<shots::Figure> figures = shots::figures(QString::fromUtf8(guide.readAll()));
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    QFile manifestFile(out + QStringLiteral("/shots.tsv"));
    if (!manifestFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "impossibile scrivere %s\n", qPrintable(manifestFile.fileName()));
        return 1;
    }
    QTextStream manifest(&manifestFile);

    // A fixed day, so that the lists, the expected bills and the copies are the same each time.
    appclock::setNow(QDateTime(QDate(2026, 11, 24), QTime(10, 30)));
    QTemporaryDir root;
    // What this computer remembers of a synchronised folder lives in the user's data folder:
    // here, in the run's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("dati"))));
    const QStringList invoices = shots::makeFolder(root.path());
    QDir::setCurrent(root.path()); // where the invoices' paths start
    createWindowSet();
    Photographer photographer(out, invoices);
    bool ok = true;
    for (const shots::Figure &figure : figures) {
        const shots::Scene *scene = nullptr;
        for (const shots::Scene &s : shots::scenes())
            if (s.name == figure.scene)
                scene = &s;
        if (!scene) {
            std::fprintf(stderr, "cartuvia-guideshots: nessuna finestra di nome %s\n",
                         qPrintable(figure.scene));
            ok = false;
            continue;
        }
        ok = photographer.take(*scene, figure, manifest) && ok;
    }
    manifest.flush();
    destroyWindowSet();
    seams::resetAll();
    return ok ? 0 : 1;
}
