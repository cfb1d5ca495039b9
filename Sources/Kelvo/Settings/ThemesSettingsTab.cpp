/*
 * Shows the theme library as a picker with buttons for its themes, above an editor of the selected
 * one. Actions change the library or the selection, and all of them end in `refresh`, which
 * rebuilds the picker, finds the selected row again, sets the delete button and hands the id to
 * the editor. There are two ways to move the selection: `choose` also makes the theme the
 * library's current one, while `select` moves this tab alone. The library's signals lead to the
 * same `refresh`, so changes made elsewhere show up here too.
 */
#include "Kelvo/Settings/ThemesSettingsTab.h"

#include "Kelvo/Chrome/PickerPopupWidth.h"
#include "Kelvo/Chrome/WorkspaceIconButton.h"
#include "Kelvo/Settings/ThemeEditor.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Platform/Core/DisplayNames.h>

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

using Editor::Localized;

// The item data that holds a theme's id. Rows are matched by it and not by their text, which may
// be shortened.
constexpr int idRole = Qt::UserRole + 1;

// The item gets no id, and the picker's handler relies on that to ignore it.
QStandardItem* sectionHeader(const QString& title)
{
    auto* item = new QStandardItem(Localized::string(title));
    item->setFlags(Qt::NoItemFlags); // a heading, never chosen
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    return item;
}

} // namespace

ThemesSettingsTab::ThemesSettingsTab(const SettingsParts& parts, ThemeEditorEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_parts(parts)
    , m_environment(environment.completed())
{
    setObjectName(QStringLiteral("settings.themesTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    m_picker = new QComboBox(controls);
    m_picker->setObjectName(QStringLiteral("settings.theme.picker"));
    m_picker->setAccessibleName(Localized::string(QStringLiteral("Theme")));
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fitToRow(m_picker);
    m_model = new QStandardItemModel(m_picker);
    m_picker->setModel(m_model);
    // `activated` comes only from the user's own choice, not from `setCurrentIndex`, so `refresh`
    // can move the picker without calling `choose` again.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_picker->itemData(index, idRole).toString();
        if (!id.isEmpty())
            choose(id);
    });
    row->addWidget(m_picker, 1);
    auto* bar = new QFrame(controls);
    bar->setFrameShape(QFrame::VLine);
    bar->setFixedHeight(20);
    row->addWidget(bar);
    // Builds one button and appends it to the row, so the order of the calls below is the order on
    // screen.
    const auto button
        = [&](const QString& symbol, const QString& label, const QString& name, void (ThemesSettingsTab::*action)()) {
              auto* made = new WorkspaceIconButton(
                  symbol, Localized::string(label), [this, action] { (this->*action)(); }, controls);
              made->setObjectName(name);
              made->setFixedSize(30, 30);
              row->addWidget(made);
              return made;
          };
    m_duplicate = button(QStringLiteral("plus"), QStringLiteral("Duplicate the selected theme"),
                         QStringLiteral("settings.theme.duplicate"), &ThemesSettingsTab::duplicateTheme);
    m_delete = button(QStringLiteral("minus"), QStringLiteral("Delete the selected custom theme"),
                      QStringLiteral("settings.theme.delete"), &ThemesSettingsTab::deleteTheme);
    m_import = button(QStringLiteral("square.and.arrow.down"), QStringLiteral("Import a theme file"),
                      QStringLiteral("settings.theme.import"), &ThemesSettingsTab::importTheme);
    m_export = button(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export the selected theme"),
                      QStringLiteral("settings.theme.export"), &ThemesSettingsTab::exportTheme);
    layout->addWidget(controls);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);

    // The editor gets `choose` as its way to switch the tab and the library to another theme.
    m_editor = new ThemeEditor(
        parts, m_environment, [this](const QString& id) { choose(id); }, this);
    layout->addWidget(m_editor, 1);

    Editor::ThemeLibrary& themes = parts.themes;
    connect(&themes, &Editor::ThemeLibrary::themesChanged, this, &ThemesSettingsTab::refresh);
    // A theme chosen anywhere (the menu bar, an edit) moves the picker and the editor.
    connect(&themes, &Editor::ThemeLibrary::currentIDChanged, this, [this] { select(m_parts.themes.currentID()); });
    // Must come last: it uses the model, the delete button and the editor made above.
    refresh();
}

ThemesSettingsTab::~ThemesSettingsTab() = default;

void ThemesSettingsTab::fitToRow(QComboBox* picker)
{
    // Sized by its row, never by its longest name (even shortened, a name
    // would widen the pane past its window).
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(12);
    // Its list likewise opens within the window, not as wide as that name.
    PickerPopupWidth::keepWithinWindow(picker);
}

QString ThemesSettingsTab::selectedThemeID() const
{
    // Until something sets the tab's own selection, this follows the library's current theme.
    return m_selection.value_or(m_parts.themes.current().id);
}

void ThemesSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Fixes the selection on the first show, unless a choice or a change of the current theme has
    // set it already. Later shows leave it as it was.
    if (!m_selection)
        select(m_parts.themes.current().id);
}

void ThemesSettingsTab::select(const QString& id)
{
    m_selection = id;
    refresh();
}

void ThemesSettingsTab::choose(const QString& id)
{
    // Set before the library is told, so that a refresh set off by its signal already finds the
    // new id. The refresh at the end does not depend on any signal coming.
    m_selection = id;
    m_parts.themes.select(id);
    refresh();
}

void ThemesSettingsTab::rebuildPicker()
{
    const Editor::ThemeLibrary& themes = m_parts.themes;
    // Deletes the items and with them the picker's current row; `refresh`, the caller, has to set
    // the row again.
    m_model->clear();
    const auto add = [&](const std::vector<Editor::KelvoTheme>& list) {
        for (const Editor::KelvoTheme& theme : list) {
            // A long name is shortened in the middle: the list would otherwise
            // open as wide as the screen. The whole name is its tooltip.
            const QString name = theme.displayName();
            auto* item = new QStandardItem(Platform::DisplayNames::shortened(name));
            item->setData(theme.id, idRole);
            if (item->text() != name)
                item->setToolTip(Platform::DisplayNames::shortened(name, Platform::DisplayNames::uncut));
            // A theme with a problem stays in the list but cannot be picked. Its tooltip is set
            // after the name's, so the problem is what shows when there are both.
            if (theme.problem) {
                item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
                item->setToolTip(*theme.problem);
            }
            m_model->appendRow(item);
        }
    };
    m_model->appendRow(sectionHeader(QStringLiteral("Built-in")));
    add(themes.builtIn());
    // The heading appears only when at least one custom theme follows it.
    if (const auto user = themes.userThemes(); !user.empty()) {
        m_model->appendRow(sectionHeader(QStringLiteral("Custom")));
        add(user);
    }
}

void ThemesSettingsTab::refresh()
{
    rebuildPicker();
    const QString id = selectedThemeID();
    // Headings count as rows: with three built-in and two custom themes, row 0 and row 4 are
    // headings, and the second custom theme is row 6. A heading's id reads as an empty string.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->item(row)->data(idRole).toString() == id) {
            m_picker->setCurrentIndex(row);
            break;
        }
    // Empty when the library has no theme with this id, which disables deleting just as a built-in
    // theme does.
    const auto theme = m_parts.themes.theme(id);
    m_delete->setEnabled(theme && !theme->isBuiltIn());
    // Passed on every refresh, even when the id is the same, since the theme behind it may have
    // changed.
    m_editor->setThemeID(id);
}

void ThemesSettingsTab::duplicateTheme()
{
    // When no copy comes back, the selection stays where it is.
    if (const auto copy = m_parts.themes.duplicate(selectedThemeID()))
        choose(copy->id);
}

void ThemesSettingsTab::deleteTheme()
{
    // Until the next line runs, the selection still names the removed theme; a refresh in between
    // finds no theme for it and disables deleting.
    m_parts.themes.remove(selectedThemeID());
    // `select` is enough here, because the theme it moves to is already the library's current one.
    select(m_parts.themes.current().id);
}

void ThemesSettingsTab::importTheme()
{
    // No url means there is nothing to import, and the tab returns without an alert.
    const auto url = m_environment.panels->chooseImport(this);
    if (!url)
        return;
    Editor::ThemeLibrary& themes = m_parts.themes;
    const auto imported = themes.importTheme(*url);
    const QString title = Localized::string(QStringLiteral("Could Not Import Theme"));
    if (!imported) {
        m_environment.alert(this, title, imported.error().localizedDescription());
        return;
    }
    // The theme read well but its copy in the themes folder was not written
    // (a write that succeeds clears the library's error).
    if (const auto& error = themes.lastError()) {
        m_environment.alert(this, title, *error);
        return;
    }
    // Reached only when both reading and storing went well; the imported theme becomes the current
    // one at once.
    choose(imported->id);
}

void ThemesSettingsTab::exportTheme()
{
    // Read once, before the dialog opens, so that the suggested name and the exported theme agree
    // even if the selection moves meanwhile. An id of "dusk" suggests "dusk.json".
    const QString id = selectedThemeID();
    const auto url = m_environment.panels->chooseExport(this, id + QStringLiteral(".json"));
    if (!url)
        return;
    if (const auto exported = m_parts.themes.exportTheme(id, *url); !exported)
        m_environment.alert(this, Localized::string(QStringLiteral("Could Not Export Theme")),
                            exported.error().localizedDescription());
}

} // namespace Kelvo
