#pragma once

#include "Editor/Model/TestSupport.h"

#include <Editor/Themes/ThemeColor.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <optional>
#include <ostream>

inline void PrintTo(const QColor& color, std::ostream* out)
{
    *out << (color.isValid() ? Editor::ThemeColor::hexString(color).toStdString() : std::string("invalid"));
}

namespace ThemeTest {

using EditorTest::readFile;
using EditorTest::writeFile;

inline QString hex(const std::optional<QColor>& color)
{
    return color ? Editor::ThemeColor::hexString(*color) : QStringLiteral("none");
}

} // namespace ThemeTest
