/*
 * Answers lookups about settings tabs from one table, indexed by the enum's value to get from tab
 * to text and searched row by row to get from text to tab.
 */
#include "Kelvo/State/SettingsTab.h"

#include <Editor/Localized.h>

namespace Kelvo::SettingsTabs {

namespace {

struct Row {
    SettingsTab tab;
    const char16_t* rawValue;
    const char16_t* title;
    bool localizedTitle;
    const char16_t* symbol;
};

// Rows must stand in the enum's order, because row() indexes by position: SettingsTab::theme is 2
// and has to find the third row.
constexpr Row rows[] = {
    {SettingsTab::general, u"general", u"General", true, u"gearshape"},
    {SettingsTab::editing, u"editing", u"Editing", true, u"textformat"},
    {SettingsTab::theme, u"theme", u"Theme", true, u"paintpalette"},
    {SettingsTab::markdown, u"markdown", u"Markdown", false, u"doc.text"},
    {SettingsTab::about, u"about", u"About Kelvo", true, u"info.circle"},
};

const Row& row(SettingsTab tab)
{
    return rows[position(tab)];
}

} // namespace

int position(SettingsTab tab)
{
    return int(tab);
}

QString rawValue(SettingsTab tab)
{
    return QString::fromUtf16(row(tab).rawValue);
}

std::optional<SettingsTab> fromRawValue(QStringView text)
{
    for (const Row& candidate : rows)
        if (text == QStringView(candidate.rawValue))
            return candidate.tab;
    return std::nullopt;
}

QString title(SettingsTab tab)
{
    const QString text = QString::fromUtf16(row(tab).title);
    // A title not marked as localized, such as Markdown's, is returned as written.
    return row(tab).localizedTitle ? Editor::Localized::string(text) : text;
}

QString symbolName(SettingsTab tab)
{
    return QString::fromUtf16(row(tab).symbol);
}

} // namespace Kelvo::SettingsTabs
