#pragma once

#include <Platform/TextView/TextView.h>

namespace KelvoTest {

// The view's text with its selection written inline, for readable failures:
// "|" for a caret, "[" and "]" around a selection.
inline QString dump(const Platform::TextView& view)
{
    QString text = view.text();
    const Platform::TextRange selection = view.selectedRange();
    if (selection.isEmpty())
        return text.insert(selection.location, QLatin1Char('|'));
    text.insert(selection.end(), QLatin1Char(']'));
    return text.insert(selection.location, QLatin1Char('['));
}

} // namespace KelvoTest
