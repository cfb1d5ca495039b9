#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

namespace MarkdownEngine {

// The "color" directive's colour names and their hexadecimal texts. Built once.
const QHash<QString, QString>& directiveColorNames();

} // namespace MarkdownEngine
