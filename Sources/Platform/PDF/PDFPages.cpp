/*
 * Reaches the PDF reader through a function looked up in a separately loaded module. `read` and
 * `open` share that lookup and pass only their own argument, leaving the other null.
 */
#include "Platform/PDF/PDFPages.h"

#include <Platform/Core/ProgramModule.h>

namespace Platform {

const QString PDFPages::moduleFileName = QStringLiteral("libKelvoPDFReader.so");

namespace {

PDFPages::Entry reader()
{
    // Looked up once per process; a failure is kept as null, so later reads give none without
    // reporting again.
    static const PDFPages::Entry entry = []() -> PDFPages::Entry {
        const auto found
            = ProgramModule::entry(PDFPages::moduleFileName, PDFPages::entryName, ProgramModule::folders());
        if (!found) {
            ProgramModule::reportUnavailable(PDFPages::moduleFileName, QStringLiteral("PDF pages cannot be read"),
                                             found.error());
            return nullptr;
        }
        return reinterpret_cast<PDFPages::Entry>(*found);
    }();
    return entry;
}

} // namespace

std::unique_ptr<PDFPages> PDFPages::read(const QByteArray& data)
{
    const Entry entry = reader();
    // The entry hands over a raw pointer that the caller now owns.
    return std::unique_ptr<PDFPages>(entry ? entry(&data, nullptr) : nullptr);
}

std::unique_ptr<PDFPages> PDFPages::open(const QString& path)
{
    const Entry entry = reader();
    return std::unique_ptr<PDFPages>(entry ? entry(nullptr, &path) : nullptr);
}

} // namespace Platform
