/*
 * Turns an export kind into its raw string or its localized menu title, and a raw string back into
 * a kind by comparing it with rawValue(), so both directions share one spelling.
 */
#include "Kelvo/Export/ExportKind.h"

#include <Editor/Localized.h>

namespace Kelvo {

QString rawValue(ExportKind kind)
{
    switch (kind) {
    case ExportKind::html:
        return QStringLiteral("html");
    case ExportKind::pdf:
        return QStringLiteral("pdf");
    case ExportKind::png:
        return QStringLiteral("png");
    }
    return {};
}

std::optional<ExportKind> exportKind(const QString& raw)
{
    // A new kind has to be added to this list too: one left out has a raw value that is never
    // found again.
    for (const ExportKind kind : {ExportKind::html, ExportKind::pdf, ExportKind::png})
        if (raw == rawValue(kind))
            return kind;
    return std::nullopt;
}

QString title(ExportKind kind)
{
    switch (kind) {
    case ExportKind::html:
        return Editor::Localized::string(QStringLiteral("HTML"));
    case ExportKind::pdf:
        return Editor::Localized::string(QStringLiteral("PDF…")).remove(QChar(0x2026));
    case ExportKind::png:
        return Editor::Localized::string(QStringLiteral("Image"));
    }
    return {};
}

} // namespace Kelvo
