#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <expected>

namespace KelvoPrint::PrintSpooler {

// One print job as the print dialog chose it. Empty texts leave the
// printer's own default.
struct Job {
    QString printer; // a queue, or "queue/instance"
    QString title;
    int copies = 1;
    bool collate = true;
    QString pageRanges; // "1-3,5"
    QString sides;      // "one-sided", "two-sided-long-edge", "two-sided-short-edge"
    bool monochrome = false;
    bool reverse = false; // last page first
};

// The hand-over of a PDF to the print system (CUPS), in a module of its own:
// libcups and the libraries behind it load on the first print, not at launch.
struct Entries {
    // The job's number, or the print system's own words on failure.
    std::expected<int, QString> (*submit)(const QByteArray& pdf, const Job& job);
};

inline const QString fileName = QStringLiteral("libKelvoPrintSpooler.so");
// The module's one export: `const Entries* kelvoPrintSpooler()`.
inline constexpr const char* entryName = "kelvoPrintSpooler";
using Entry = const Entries* (*)();

// Submits through the module; a module that does not load fails the job
// with the reason.
std::expected<int, QString> submit(const QByteArray& pdf, const Job& job);

} // namespace KelvoPrint::PrintSpooler
