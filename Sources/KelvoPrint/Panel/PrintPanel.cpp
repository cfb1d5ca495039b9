// The print dialog's module (see PrintPanel.h).
#include "KelvoPrint/Panel/PrintPanel.h"

#include <QtGui/QPageSize>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

namespace KelvoPrint::PrintPanel {

namespace {

// A default-constructed QPrinter takes up the system's default printer, so the layout read here is
// that printer's paper.
QPageLayout pageLayout()
{
    const QPrinter printer;
    return printer.pageLayout();
}

// One QPrinter carries the whole exchange: it is filled with starting values, the hook or the
// dialog changes it, and the choice is read back from it. Cancelling either one gives nullopt.
std::optional<Choice> chooseWith(QSizeF pageSize, const QString& title, int pages, const Hook& hook)
{
    QPrinter printer;
    // Zero margins and full-page mode make the layout cover the entire sheet, so `pageSize` is
    // used as it stands.
    printer.setPageLayout(
        QPageLayout(QPageSize(pageSize, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setFullPage(true);
    printer.setDocName(title);
    printer.setFromTo(1, pages);
    if (hook) {
        if (!hook(printer))
            return std::nullopt;
    } else {
        QPrintDialog dialog(&printer);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dialog.setMinMax(1, pages);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
    }
    Choice choice;
    // For PDF output only `file` is set and `job` keeps its defaults; a set `file` is what tells
    // an export from a print.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        choice.file = printer.outputFileName();
        return choice;
    }
    PrintSpooler::Job& job = choice.job;
    job.printer = printer.printerName();
    job.title = title;
    job.copies = printer.copyCount();
    job.collate = printer.collateCopies();
    if (printer.printRange() == QPrinter::PageRange)
        job.pageRanges = printer.pageRanges().toString();
    // With DuplexAuto `sides` stays empty, and the spooler then sends no such option.
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        job.sides = QStringLiteral("one-sided");
        break;
    case QPrinter::DuplexLongSide:
        job.sides = QStringLiteral("two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        job.sides = QStringLiteral("two-sided-short-edge");
        break;
    case QPrinter::DuplexAuto:
        break; // the printer's own choice
    }
    job.monochrome = printer.colorMode() == QPrinter::GrayScale;
    job.reverse = printer.pageOrder() == QPrinter::LastPageFirst;
    return choice;
}

const Entries entries{pageLayout, chooseWith};

} // namespace

} // namespace KelvoPrint::PrintPanel

// C linkage keeps the symbol unmangled, so that it matches `entryName` when looked up by text.
extern "C" __attribute__((visibility("default"))) const KelvoPrint::PrintPanel::Entries* kelvoPrintPanel()
{
    return &KelvoPrint::PrintPanel::entries;
}
