#pragma once

#include <QtGui/QFont>

namespace MarkdownEngine {

// The regular-weight code font at a size: the family of the monospaced system font
// when it is installed, else the monospaced system font itself.
QFont regularCodeFont(qreal pointSize);

} // namespace MarkdownEngine
