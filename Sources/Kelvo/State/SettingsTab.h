#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace Kelvo {

// The tabs of the settings window, in the order of its tab column.
enum class SettingsTab {
    general,
    editing,
    theme,
    markdown,
    about,
};

namespace SettingsTabs {

inline constexpr SettingsTab allCases[]
    = {SettingsTab::general, SettingsTab::editing, SettingsTab::theme, SettingsTab::markdown, SettingsTab::about};

// The tab's raw value and id ("general", …): the automation channel names
// tabs by it, and the tab row's identifier ends with it.
QString rawValue(SettingsTab tab);
// Exactly the five raw values, case-sensitive; anything else is no tab.
std::optional<SettingsTab> fromRawValue(QStringView text);
// The row text and pane header; "Markdown" is the same in every language.
QString title(SettingsTab tab);
QString symbolName(SettingsTab tab);
// The position in the tab column.
int position(SettingsTab tab);

} // namespace SettingsTabs

} // namespace Kelvo
