#pragma once

#include <QtCore/QString>

#include <optional>

namespace Kelvo {

enum class ExportKind {
    html,
    pdf,
    png,
};

// "html", "pdf", "png"; also the exported file's extension.
QString rawValue(ExportKind kind);
// Exactly the three raw values, case-sensitive.
std::optional<ExportKind> exportKind(const QString& rawValue);
// The menu title: "HTML", "PDF" (the "PDF…" item without its ellipsis), "Image".
QString title(ExportKind kind);

} // namespace Kelvo
