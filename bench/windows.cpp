// cartuvia-bench-windows FOLDER RUNS: the windows on the offscreen platform, driven as a person
// would from the bill editor. For each job, the time from the button press to the window
// showing its filled list or grid (shown, laid out and painted once), the median of RUNS runs,
// in milliseconds, one "name ms rows" line per job; then the largest resident set of the
// process ("peak_rss_mb"), which includes the 100,000-line lists it showed.
#include "archive/ProgramFolder.h"
#include "editor/TfrmBolletta.h"
#include "export/ExportGridModel.h"
#include "export/TfrmExpBollette.h"
#include "lists/CardListModel.h"
#include "lists/TfrmSospesi.h"
#include "lists/TfrmTrovaBollette.h"
#include "lists/CardListPanel.h"
#include "ui/Seams.h"
#include "app/WindowSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

// Shows the dialog and lets it lay out and paint once, as it would on the screen.
void showAndPaint(QDialog *dialog)
{
    dialog->show();
    QApplication::processEvents();
    dialog->grab(); // renders every visible row of the list or grid
}

struct Result {
    double ms = 0;
    int rows = -1;
};

// Times press() up to the moment the modal window it opens is shown and painted; done() is
// called inside that window and returns the rows it shows (or does more work first).
Result timeModal(const std::function<void()> &press,
                 const std::function<int(QDialog *, QElapsedTimer &)> &inside)
{
    Result r;
    QElapsedTimer timer;
    seams::setModalHook([&](QDialog *dialog) {
        r.rows = inside(dialog, timer);
        r.ms = double(timer.nsecsElapsed()) / 1e6;
        return 0;
    });
    timer.start();
    press();
    seams::setModalHook(nullptr);
    return r;
}

Result median(int runs, const std::function<Result()> &job)
{
    std::vector<Result> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(job());
    std::sort(all.begin(), all.end(), [](const Result &a, const Result &b) { return a.ms < b.ms; });
    return all[all.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: cartuvia-bench-windows FOLDER [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    programfolder::setPath(QString::fromLocal8Bit(argv[1]));
    // Warnings (unreadable cards and the like) are answered at once, as a person would.
    seams::setMessageHook([](seams::MessageKind, const QString &) { return true; });
    createWindowSet();
    TfrmBolletta *editor = windowSet().frmBolletta;
    editor->show();
    QApplication::processEvents();

    QTextStream out(stdout);
    const Result due = median(runs, [&] {
        return timeModal([&] { editor->btnScadenzeClick(); },
                         [](QDialog *d, QElapsedTimer &) {
                             showAndPaint(d);
                             return static_cast<TfrmSospesi *>(d)->panContainer->model->rowCount();
                         });
    });
    out << "due_window_ms " << due.ms << " " << due.rows << "\n";

    const Result search = median(runs, [&] {
        return timeModal([&] { editor->btnTrovaClick(); },
                         [](QDialog *d, QElapsedTimer &timer) {
                             auto *w = static_cast<TfrmTrovaBollette *>(d);
                             showAndPaint(w);
                             w->txtIntestatario->setText(QStringLiteral("rossi"));
                             // The search itself: from the Cerca press to the painted list.
                             timer.start();
                             w->btnCerca->click();
                             QApplication::processEvents();
                             w->grab();
                             return w->panContainer->model->rowCount();
                         });
    });
    out << "search_window_ms " << search.ms << " " << search.rows << "\n";

    const Result grid = median(runs, [&] {
        return timeModal([&] { editor->btnEsportaClick(); },
                         [](QDialog *d, QElapsedTimer &) {
                             showAndPaint(d);
                             return static_cast<TfrmExpBollette *>(d)->model()->rowCount();
                         });
    });
    out << "export_window_ms " << grid.ms << " " << grid.rows << "\n";

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out << "peak_rss_mb " << double(usage.ru_maxrss) / 1024.0 << "\n";
    out.flush();
    destroyWindowSet();
    return 0;
}
