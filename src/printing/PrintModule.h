#pragma once
#include "base/Modules.h"

#include <QPageLayout>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QPagedPaintDevice;
class QWidget;

// The seam between the program and the loadable module that prints (cartuvia_print.so, over Qt
// Print Support): the printer dialog and the print preview window. The program loads the
// module when something is first printed, so starting it costs nothing of the printing code.
// The module knows nothing of reports: the program paints the pages and runs the dialogs.
namespace printing {

struct Job {
    QString name;                      // the document's name for the printer queue
    std::optional<QPageLayout> layout; // the first page's layout
    std::function<void(QPagedPaintDevice *device)> paint; // every page, on the printer
    std::function<int(QDialog *dialog)> runModal;         // the program's way to run a dialog
};

class Printer {
public:
    virtual ~Printer() = default;
    // The printer dialog titled "Stampa", then the printer; nothing when it is cancelled.
    virtual void print(QWidget *parent, const Job &job) const = 0;
    // The print preview window titled "Anteprima di stampa", with a "Chiudi" button in its
    // tool bar, modal until it closes.
    virtual void preview(QWidget *parent, const Job &job) const = 0;
};

// Raised whenever Printer or Job changes: a module built for another version serves nothing.
constexpr int kPrintApi = 1;
inline constexpr modules::Module kPrintModule{"cartuvia_print.so", "cartuvia_print_printer",
                                              "di stampa"};
// The module's printer (owned by the module), or null for another interface version.
using PrintEntry = const Printer *(*)(int api);

} // namespace printing
