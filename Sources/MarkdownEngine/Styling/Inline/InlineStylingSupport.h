#pragma once

#include <MarkdownEngine/Core/MarkdownEditorFragment.h>
#include <MarkdownEngine/Styling/StylingSupport.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/TextRange.h>
#include <Platform/Text/TextAttributes.h>

#include <QtGui/QColor>

namespace MarkdownEngine::InlineStyling {

// Inline fragments never carry replacement text or replacement attributes.
using StylingSupport::fragment;

// Kinds of the sets the inline stylers share through the pass's cache.
enum CacheKind : int { codeKind = 500, emphasisKind, imageKind, htmlKind, linkDestinationKind, linkKind };

// The colour with its alpha replaced (not multiplied).
inline QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(qBound(0.0, alpha, 1.0)));
    return color;
}

inline Platform::TextAttributes with(Platform::TextAttributes attributes,
                                     std::initializer_list<Platform::TextAttributes::Entry> entries)
{
    for (const auto& [key, value] : entries)
        attributes.set(key, value);
    return attributes;
}

// Trimmed of blanks and tabs at both ends; line breaks are kept.
inline QString trimmedBlanks(const QString& text)
{
    return Platform::trimmedWhitespace(text).toString();
}

} // namespace MarkdownEngine::InlineStyling
