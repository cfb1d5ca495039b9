#pragma once

#include "KelvoPrint/Spooler/PrintSpooler.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QPageLayout>

#include <expected>
#include <functional>
#include <optional>

class QPrinter;

namespace KelvoPrint::PrintPanel {

// What the print dialog chose: a PDF file to write, or a job for the print
// system.
struct Choice {
    std::optional<QString> file;
    PrintSpooler::Job job;
};

// Stands in for the dialog (tests): sets the printer's choices as a user
// would, false for Cancel.
using Hook = std::function<bool(QPrinter& printer)>;

// The print dialog and the default printer's paper, with QtPrintSupport, in
// a module of its own: loaded on the first export or print, so that a launch
// maps none of it.
struct Entries {
    QPageLayout (*defaultPageLayout)();
    // None when the dialog is cancelled.
    std::optional<Choice> (*choose)(QSizeF pageSize, const QString& title, int pages, const Hook& hook);
};

inline const QString fileName = QStringLiteral("libKelvoPrintPanel.so");
// The module's one export: `const Entries* kelvoPrintPanel()`.
inline constexpr const char* entryName = "kelvoPrintPanel";
using Entry = const Entries* (*)();

// Through the module; a module that does not load gives why (said once on
// standard error).
std::expected<QPageLayout, QString> defaultPageLayout();
// A page size in points; the pages the dialog offers are 1 to `pages`.
std::expected<std::optional<Choice>, QString> choose(QSizeF pageSize, const QString& title, int pages,
                                                     const Hook& hook);

} // namespace KelvoPrint::PrintPanel
