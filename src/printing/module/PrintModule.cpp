// The module that prints: the printer dialog and the print preview window of Qt Print Support,
// loaded by the program when something is first printed (printing/PrintModule.h).
#include "printing/PrintModule.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace printing {

namespace {

void setUp(QPrinter &printer, const Job &job) {
    printer.setDocName(job.name);
    printer.setCreator(QStringLiteral("Cartuvia"));
    if (job.layout)
        printer.setPageLayout(*job.layout);
}

// The preview's tool bar ends with a close button, so that the window can be left with the
// mouse where there is no window frame to close it by.
void addCloseButton(QPrintPreviewDialog &dialog) {
    auto *bar = dialog.findChild<QToolBar *>();
    if (!bar)
        return;
    bar->addSeparator();
    QAction *close = bar->addAction(dialog.style()->standardIcon(QStyle::SP_DialogCloseButton),
                                    QStringLiteral("Chiudi"));
    close->setObjectName(QStringLiteral("actChiudi"));
    close->setToolTip(QStringLiteral("Chiudi l'anteprima"));
    QObject::connect(close, &QAction::triggered, &dialog, &QDialog::reject);
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(close))) {
        button->setObjectName(QStringLiteral("btnChiudi"));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
}

class QtPrinter : public Printer {
public:
    void print(QWidget *parent, const Job &job) const override {
        QPrinter printer(QPrinter::HighResolution);
        setUp(printer, job);
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Stampa"));
        if (job.runModal(&dialog) != QDialog::Accepted)
            return;
        job.paint(&printer);
    }

    void preview(QWidget *parent, const Job &job) const override {
        QPrinter printer(QPrinter::HighResolution);
        setUp(printer, job);
        QPrintPreviewDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Anteprima di stampa"));
        dialog.resize(1000, 760);
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&job](QPrinter *p) { job.paint(p); });
        addCloseButton(dialog);
        job.runModal(&dialog);
    }
};

} // namespace

} // namespace printing

extern "C" Q_DECL_EXPORT const printing::Printer *cartuvia_print_printer(int api) {
    static const printing::QtPrinter printer;
    return api == printing::kPrintApi ? &printer : nullptr;
}
