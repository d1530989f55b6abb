// The editor's keys and focus: names and tab order for the keyboard and screen readers, the
// typing rules of the boxes, the highlight that follows the focus, and the hint bar.
#include "editor/EditorLayout.h"
#include "editor/TfrmBolletta.h"

#include "archive/Amount.h"
#include "archive/DateText.h"
#include "archive/Text.h"
#include "editor/TfrmCalendario.h"
#include "ui/KeyAccess.h"
#include "ui/Seams.h"
#include "ui/Tools.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

using editorlayout::kDateHint;

void TfrmBolletta::nameForReaders() {
    for (auto [box, text] : {std::pair{txtDataSca, kDateHint}, std::pair{txtDataPag, kDateHint}})
        box->setAccessibleDescription(text);
    chkPagato->setAccessibleDescription(m_hints.value(chkPagato));
    imgTitolo->setAccessibleName(QStringLiteral("Registrazione ricevute bollette"));
    imgFoto->setAccessibleName(QStringLiteral("Foto della ricevuta"));
    lblPosizione->setAccessibleDescription(QStringLiteral("Posizione della scheda in archivio"));
    panInfo->setAccessibleDescription(QStringLiteral("Suggerimento"));

    // Tab goes through the boxes in the order Enter walks them, the paid flag, then the
    // buttons: the column from the top, the arrows, the photo's tools and the date erasers.
    QList<QWidget *> order;
    for (QLineEdit *box : m_boxes)
        order << box;
    order << chkPagato << btnNuovo << btnDuplica << btnSalva << btnTrova << btnAllegati
          << btnAnteprima << btnStampa << btnScadenze << btnScadute << btnEsporta << btnGuida
          << btnEsci << cmdPrimo << cmdIndietro << cmdAvanti << cmdUltimo << btnCaricaFoto
          << btnAcquisisciFoto << btnSalvaFoto << btnZoomFoto << btnCancFoto << delDataSca
          << delDataPag;
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    // The common actions have keys, named in their buttons' tooltips.
    const struct {
        QKeySequence key;
        PictureBox *button;
    } keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_S), btnSalva},
        {QKeySequence(Qt::CTRL | Qt::Key_N), btnNuovo},
        {QKeySequence(Qt::CTRL | Qt::Key_D), btnDuplica},
        {QKeySequence(Qt::CTRL | Qt::Key_F), btnTrova},
        {QKeySequence(Qt::CTRL | Qt::Key_P), btnStampa},
        {QKeySequence(Qt::Key_PageUp), cmdIndietro},
        {QKeySequence(Qt::Key_PageDown), cmdAvanti},
        {QKeySequence(Qt::CTRL | Qt::Key_Home), cmdPrimo},
        {QKeySequence(Qt::CTRL | Qt::Key_End), cmdUltimo},
    };
    for (const auto &k : keys)
        keyaccess::bind(this, k.key, k.button, m_hints.value(k.button));
}

void TfrmBolletta::setHint(QWidget *control, const QString &hint) {
    m_hints.insert(control, hint);
    control->setMouseTracking(true);
    control->installEventFilter(this);
}

// ---- Typing rules -------------------------------------------------------------------------

void TfrmBolletta::delDataScaClick() {
    txtDataSca->clear();
}
void TfrmBolletta::delDataPagClick() {
    txtDataPag->clear();
}

void TfrmBolletta::openDatePicker(const QString &marker) {
    auto *d = new TfrmCalendario(this);
    d->lblMemory->setText(marker);
    runDialog(d, [&] {
        QLineEdit *box =
            d->lblMemory->text() == QStringLiteral("datasca") ? txtDataSca : txtDataPag;
        box->setText(datetext::write(d->date()));
    });
    // The window may not be active again yet, and an inactive window gets no focus events.
    syncHighlights();
}

void TfrmBolletta::syncHighlights() {
    const QWidget *focused = focusWidget();
    for (auto it = m_highlights.cbegin(); it != m_highlights.cend(); ++it)
        it.value()->setVisible(it.key() == focused);
}

std::optional<QString> TfrmBolletta::unreadableAmount() const {
    if (amount::read(txtImporto->text()) || text::trim(txtImporto->text()).isEmpty())
        return std::nullopt;
    return txtImporto->text();
}

void TfrmBolletta::tellUnreadableAmount(const QString &typed) {
    // The box at issue is highlighted, with its text selected, while the message is read.
    txtImporto->setFocus();
    txtImporto->selectAll();
    syncHighlights();
    seams::warning(this, QStringLiteral("Importo non valido: %1\n\r\n\rIndicare l'importo in euro "
                                        "con la virgola prima dei centesimi, per esempio 84,50.")
                             .arg(typed));
    txtImporto->setFocus();
}

void TfrmBolletta::leaveAmount() {
    const auto bad = unreadableAmount();
    if (!bad) {
        txtImporto->setText(amount::normalise(txtImporto->text()));
        return;
    }
    // An amount that cannot be read is not turned into "0,00" behind the user's back: the
    // box says so and keeps the focus. Both wait until the focus change under way is over.
    if (m_amountComplaintQueued)
        return;
    m_amountComplaintQueued = true;
    QTimer::singleShot(0, this, [this, text = *bad] {
        m_amountComplaintQueued = false;
        if (isVisible() && txtImporto->text() == text)
            tellUnreadableAmount(text);
    });
}

bool TfrmBolletta::filterKey(QLineEdit *box, QKeyEvent *key) {
    const int k = key->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;

    if (box == txtDataSca || box == txtDataPag) {
        if (k == Qt::Key_Backspace || k == Qt::Key_Delete) {
            box->clear();
            return true;
        }
        // Moving on with Tab and pressing a modifier alone are not requests for a date.
        if (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Shift ||
            k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta || k == Qt::Key_AltGr ||
            k == Qt::Key_CapsLock)
            return false;
        openDatePicker(box == txtDataSca ? QStringLiteral("datasca") : QStringLiteral("datapag"));
        return true;
    }
    if (enter) {
        if (QLineEdit *next = m_enterNext.value(box))
            next->setFocus();
        return true;
    }
    if (box == txtImporto || box == txtPreavviso) {
        // Tab and Shift+Tab leave these boxes as they leave every other one: swallowing them
        // would trap the keyboard in the box.
        if (k == Qt::Key_Tab || k == Qt::Key_Backtab)
            return false;
        if (k == Qt::Key_Backspace || k == Qt::Key_Delete || k == Qt::Key_Left ||
            k == Qt::Key_Right)
            return false;
        const QString t = key->text();
        const bool digit = t.size() == 1 && t.at(0) >= u'0' && t.at(0) <= u'9';
        const bool comma = box == txtImporto && t == QStringLiteral(",");
        const bool room = box != txtImporto || box->text().size() - box->selectedText().size() <
                                                   fieldSpec(Field::Importo).capacity;
        return !((digit || comma) && room);
    }
    return false;
}

bool TfrmBolletta::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::Drop:
        // Invoice files dropped on a box go to the import, not into the box as text.
        if (!tools::droppedFiles(static_cast<QDropEvent *>(event)->mimeData()).isEmpty()) {
            if (event->type() == QEvent::DragEnter)
                dragEnterEvent(static_cast<QDragEnterEvent *>(event));
            else
                dropEvent(static_cast<QDropEvent *>(event));
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (auto *box = qobject_cast<QLineEdit *>(watched); box && m_highlights.contains(box))
            return filterKey(box, static_cast<QKeyEvent *>(event));
        break;
    case QEvent::FocusIn:
        if (auto *box = qobject_cast<QLineEdit *>(watched); box && m_highlights.contains(box)) {
            syncHighlights();
            // A box entered from the keyboard or by the program offers its whole text, so
            // that typing replaces it; a click places the caret where it lands, and coming
            // back from another window keeps the caret where it was.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
                reason != Qt::PopupFocusReason)
                box->selectAll();
        }
        break;
    case QEvent::FocusOut:
        if (auto *box = qobject_cast<QLineEdit *>(watched); box && m_highlights.contains(box)) {
            // A box keeps its highlight while another window or a menu is in front: it still
            // has the focus of this window and gets the keys again when the user comes back.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                syncHighlights();
                if (box == txtImporto)
                    leaveAmount();
            }
        }
        break;
    case QEvent::WindowActivate:
        if (watched == this)
            syncHighlights();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A click into the untouched "0,00" or "0" of the amount and notice-days boxes
        // selects it, so that what is typed next replaces it instead of landing beside it
        // ("84,500,00", "012").
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            QLineEdit *box = watched == txtImporto     ? txtImporto
                             : watched == txtPreavviso ? txtPreavviso
                                                       : nullptr;
            const QString untouched =
                box == txtImporto ? amount::normalise(QString()) : QStringLiteral("0");
            if (box && box->text() == untouched) {
                box->setFocus(Qt::MouseFocusReason);
                box->selectAll();
                return true;
            }
        }
        break;
    case QEvent::Enter:
        if (m_hints.contains(watched))
            panInfo->setText(m_hints.value(watched));
        break;
    case QEvent::MouseMove: {
        // A move that no control takes travels up to the panel, which would empty the bar:
        // the control under the mouse keeps it, whether it sets a hint or leaves the bar as
        // it was (boxes without a hint). A window shown under a resting mouse keeps its text.
        if (static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton)
            break;
        if (m_hints.contains(watched)) {
            panInfo->setText(m_hints.value(watched));
            return true;
        }
        if (m_hintClearers.contains(watched)) {
            panInfo->clear();
            return true;
        }
        if (m_highlights.contains(qobject_cast<QLineEdit *>(watched)))
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
