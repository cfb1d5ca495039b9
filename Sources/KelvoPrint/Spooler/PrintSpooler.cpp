/*
 * Sends one PDF to a CUPS queue as a single-document job. The destination's stored options are
 * gathered first and the dialog's choices laid over them; then the job is created, its document
 * opened, written and finished, in that order, on the default connection. Callers reach this
 * through the exported entry table.
 */
#include "KelvoPrint/Spooler/PrintSpooler.h"

#include <cups/cups.h>

#include <memory>
#include <string>

namespace KelvoPrint::PrintSpooler {

namespace {

QString lastError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

// The options a job carries: the queue's own (its instance's lpoptions
// included), then the dialog's choices over them.
struct Options {
    // Count and array belong together: each cupsAddOption call may move the array and returns the
    // new count, so both must be updated at once.
    int count = 0;
    cups_option_t* options = nullptr;
    ~Options() { cupsFreeOptions(count, options); }
    void add(const char* name, const QString& value)
    {
        // CUPS copies the name and value, so the temporary UTF-8 bytes need only last for the
        // call. A name already present has its value replaced.
        count = cupsAddOption(name, value.toUtf8().constData(), count, &options);
    }
};

std::expected<int, QString> submitJob(const QByteArray& pdf, const Job& job)
{
    // "office/draft" gives queue "office" and instance "draft"; plain "office" leaves the instance
    // empty, which is passed to CUPS as null.
    const qsizetype slash = job.printer.indexOf(u'/');
    const QByteArray queue = (slash < 0 ? job.printer : job.printer.first(slash)).toUtf8();
    const QByteArray instance = slash < 0 ? QByteArray() : job.printer.sliced(slash + 1).toUtf8();
    const QByteArray title = job.title.toUtf8();

    std::unique_ptr<cups_dest_t, void (*)(cups_dest_t*)> dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), instance.isEmpty() ? nullptr : instance.constData()),
        [](cups_dest_t* found) { cupsFreeDests(1, found); });
    if (!dest)
        return std::unexpected(QStringLiteral("The printer “%1” is not available: %2").arg(job.printer, lastError()));
    Options options;
    // The queue's options must go in first, since a later add of the same name wins: a stored
    // "sides" gives way to the dialog's, but stays when `job.sides` is empty.
    for (int index = 0; index < dest->num_options; ++index)
        options.count = cupsAddOption(dest->options[index].name, dest->options[index].value, options.count,
                                      &options.options);
    options.add("copies", QString::number(std::max(1, job.copies)));
    options.add("multiple-document-handling", job.collate ? QStringLiteral("separate-documents-collated-copies")
                                                          : QStringLiteral("separate-documents-uncollated-copies"));
    if (!job.pageRanges.isEmpty())
        options.add("page-ranges", job.pageRanges);
    if (!job.sides.isEmpty())
        options.add("sides", job.sides);
    if (job.monochrome)
        options.add("print-color-mode", QStringLiteral("monochrome"));
    if (job.reverse)
        options.add("outputorder", QStringLiteral("reverse"));

    // CUPS numbers jobs from 1, so 0 means that none was created and there is nothing to cancel.
    const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), title.constData(), options.count,
                                 options.options);
    if (id == 0)
        return std::unexpected(lastError());
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), id, title.constData(), CUPS_FORMAT_PDF, 1)
        != HTTP_STATUS_CONTINUE) {
        // The message is taken before cancelling, because the cancel request sets the last error
        // anew.
        const QString why = lastError();
        cupsCancelJob(queue.constData(), id);
        return std::unexpected(why);
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE) {
        const QString why = lastError();
        cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
        cupsCancelJob(queue.constData(), id);
        return std::unexpected(why);
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return std::unexpected(lastError());
    return id;
}

const Entries entries{submitJob};

} // namespace

} // namespace KelvoPrint::PrintSpooler

extern "C" __attribute__((visibility("default"))) const KelvoPrint::PrintSpooler::Entries* kelvoPrintSpooler()
{
    return &KelvoPrint::PrintSpooler::entries;
}
