/*
 * Builds the General tab section by section and keeps its controls in step with the objects that
 * hold the values. Each make method creates the widgets, fills them through a show step and
 * connects both directions: a signal from the store runs the show step again, and a user action
 * writes to the store. The show steps block the control's signals where a shown value could
 * otherwise be taken for a choice. The user defaults send no signal, so what depends on them is
 * read again when the tab is shown. A language change ends in relaunch(), which saves first,
 * starts the new process and only then asks this one to quit.
 */
#include "Kelvo/Settings/GeneralSettingsTab.h"

#include "Kelvo/Shell/Relaunch.h"
#include "Kelvo/Shell/UpdateController.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Settings/ThemePreview.h"
#include "Kelvo/Settings/SettingsForm.h"
#include "Kelvo/Settings/ThemesSettingsTab.h"

#include <Editor/Localized.h>
#include <Editor/Settings/DefaultFolder.h>
#include <Platform/Core/DisplayNames.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace Kelvo {

namespace {

// The result is kept as a reference for the tab's whole life, so an injected controller has to
// outlive the tab.
UpdateController& updatesOf(const SettingsEnvironment& environment)
{
    return environment.updates ? *environment.updates : UpdateController::shared();
}

// A path on at most two lines, cut in the middle when it is longer.
class FolderPathLabel final : public QLabel {
public:
    explicit FolderPathLabel(QWidget* parent)
        : QLabel(parent)
    {
        setFont(ChromeText::systemFont(12));
        SettingsForm::makeSecondary(this);
        // Ignoring the width hint keeps a long path from widening the form: the layout decides the
        // width and layOut() fits the text to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    void setPath(const QString& path)
    {
        // The full path is kept apart from the label's text, which may be cut and hold invisible
        // break characters. Each new layout starts from it, so widening the label brings cut
        // characters back.
        m_path = path;
        setToolTip(path);
        layOut();
    }
    const QString& path() const { return m_path; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        layOut();
    }

private:
    void layOut()
    {
        const QFontMetrics metrics(font());
        // With a width of 300 and an average character of 7 pixels, the budget is 600 - 14 = 586.
        // A path of 250 pixels stays on one line, one of 400 wraps whole onto two, and one of 800
        // is first cut to fit 586 and then wraps.
        const int width = qMax(1, contentsRect().width());
        // Two lines' worth, less a little for the break falling mid-glyph.
        const QString shown = metrics.elidedText(m_path, Qt::ElideMiddle, 2 * width - metrics.averageCharWidth() * 2);
        setWordWrap(metrics.horizontalAdvance(shown) > width);
        // A path has no spaces to wrap at: offer a break after every character.
        QString breakable;
        for (const QChar character : shown) {
            breakable += character;
            // A character beyond the 16-bit range takes two QChars. The break goes only after the
            // second, since one between them would split the pair.
            if (!character.isHighSurrogate())
                breakable += QChar(0x200B);
        }
        setText(wordWrap() ? breakable : shown);
        // The height is fixed by the line count: with a line spacing of 15 pixels it is 17 for one
        // line and 32 for two.
        setFixedHeight(metrics.lineSpacing() * (wordWrap() ? 2 : 1) + 2);
    }

    QString m_path;
};

} // namespace

// m_updates is set from the member m_environment because the parameter has been moved from by
// then. This relies on m_environment being declared before m_updates in the class.
GeneralSettingsTab::GeneralSettingsTab(const SettingsParts& parts, SettingsEnvironment environment, QWidget* parent)
    : SettingsForm::Form(parent)
    , m_parts(parts)
    , m_environment(std::move(environment))
    , m_updates(updatesOf(m_environment))
{
    makeAppearance();
    makeLanguage();
    makeDefaultFolder();
    // Packages update Kelvo on Linux: a switch for an updater that does not
    // exist would promise checks that never happen.
    if (UpdateController::isSupported())
        makeUpdates();
}

GeneralSettingsTab::~GeneralSettingsTab()
{
    // The child widgets are deleted later, in the base class destructor. Cutting these connections
    // first keeps a late signal from the theme library, the settings or the update controller from
    // running a show step on a tab that is half gone.
    for (const auto& connection : m_connections)
        disconnect(connection);
}

void GeneralSettingsTab::makeAppearance()
{
    m_appearance = addSection(SettingsForm::localized("Appearance"));
    m_themes = new QComboBox;
    m_themes->setObjectName(QStringLiteral("settings.theme"));
    m_themes->setMinimumWidth(200);
    ThemesSettingsTab::fitToRow(m_themes);
    m_appearance->addRow(SettingsForm::localized("Theme"), m_themes);
    // The current theme in miniature, and the notice while the editor's font
    // overrides the theme's.
    auto* preview = new ThemePreview(m_parts.themes.current(), m_parts.previewConfiguration());
    preview->setObjectName(QStringLiteral("settings.themePreview"));
    m_appearance->addWide(preview);
    m_appearance->addWide(new ThemeFontChoice(m_parts.settings));
    // The theme and configuration are fetched anew on every call, so the preview never works from
    // values captured when the tab was built.
    const auto refreshPreview
        = [this, preview] { preview->setInputs(m_parts.themes.current(), m_parts.previewConfiguration()); };
    showThemes();
    Editor::ThemeLibrary& themes = m_parts.themes;
    m_connections << connect(&themes, &Editor::ThemeLibrary::themesChanged, this, &GeneralSettingsTab::showThemes);
    m_connections << connect(&themes, &Editor::ThemeLibrary::currentIDChanged, this, &GeneralSettingsTab::showThemes);
    m_connections << connect(&themes, &Editor::ThemeLibrary::changed, preview, refreshPreview);
    m_connections << connect(&themes, &Editor::ThemeLibrary::themesChanged, preview, refreshPreview);
    // QComboBox::activated comes only from a user's choice, not from setCurrentIndex(), so
    // showThemes() cannot select a theme through this path. Picking the current theme again does
    // nothing.
    connect(m_themes, &QComboBox::activated, this, [this](int index) {
        const QString id = m_themes->itemData(index).toString();
        if (!id.isEmpty() && id != m_parts.themes.currentID())
            m_parts.themes.select(id);
    });
}

void GeneralSettingsTab::showThemes()
{
    // Clearing and refilling moves the current index several times; listeners must not take those
    // steps for changes.
    const QSignalBlocker quiet(m_themes);
    m_themes->clear();
    // Tooltips and the disabled state belong to single items, which needs the standard item model.
    // With another model the names are still listed, just without these extras.
    auto* model = qobject_cast<QStandardItemModel*>(m_themes->model());
    const Editor::ThemeLibrary& library = m_parts.themes;
    for (const Editor::KelvoTheme& theme : library.themes()) {
        // Shortened as the Theme tab's picker shortens it, the whole name its tooltip.
        const QString name = theme.displayName();
        const QString shown = Platform::DisplayNames::shortened(name);
        m_themes->addItem(shown, theme.id);
        QStandardItem* item = model ? model->item(m_themes->count() - 1) : nullptr;
        // Only a shortened name gets a tooltip here. For a theme with a problem, the problem text
        // set below replaces it.
        if (item && shown != name)
            item->setToolTip(Platform::DisplayNames::shortened(name, Platform::DisplayNames::uncut));
        // A user file that failed to load is listed, never chosen.
        if (theme.problem && item) {
            item->setEnabled(false);
            item->setToolTip(*theme.problem);
        }
    }
    // When the current theme is not in the list, findData() gives -1 and the picker shows no
    // selection.
    m_themes->setCurrentIndex(m_themes->findData(library.currentID()));
}

void GeneralSettingsTab::makeLanguage()
{
    auto* section = addSection(SettingsForm::localized("Language"));
    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("settings.language"));
    // The raw value travels as item data, so a choice is read back independently of the translated
    // label.
    for (const Editor::AppLanguage language : Editor::AppLanguages::allCases)
        m_language->addItem(Editor::AppLanguages::label(language), Editor::AppLanguages::rawValue(language));
    section->addRow(SettingsForm::localized("Language"), m_language);
    section->addWide(
        SettingsForm::note(SettingsForm::localized("The new language shows the next time you open the app.")));
    m_relaunch = new QPushButton(SettingsForm::localized("Relaunch Now"));
    m_relaunch->setObjectName(QStringLiteral("settings.relaunch"));
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_relaunch);
    row->addStretch(1);
    section->addWide(buttons);

    showLanguage();
    Editor::EditorSettings& settings = m_parts.settings;
    m_connections << connect(&settings, &Editor::EditorSettings::languageChanged, this,
                             &GeneralSettingsTab::showLanguage);
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        const auto language = Editor::AppLanguages::fromRawValue(m_language->itemData(index).toString());
        if (language && *language != m_parts.settings.language())
            m_parts.settings.setLanguage(*language);
    });
    // The result can be dropped here because relaunch() reports a failed start itself.
    connect(m_relaunch, &QPushButton::clicked, this, [this] { relaunch(); });
}

void GeneralSettingsTab::showLanguage()
{
    const Editor::AppLanguage language = m_parts.settings.language();
    {
        const QSignalBlocker quiet(m_language);
        m_language->setCurrentIndex(m_language->findData(Editor::AppLanguages::rawValue(language)));
    }
    // Relaunching is offered only while the chosen language differs from the one AppLanguages
    // reports as current. Choosing another language enables the button, and going back to the
    // current one disables it again.
    m_relaunch->setEnabled(language != Editor::AppLanguages::current(m_parts.defaults));
}

void GeneralSettingsTab::makeDefaultFolder()
{
    auto* section = addSection(SettingsForm::localized("Default Folder"));
    auto* path = new FolderPathLabel(nullptr);
    path->setObjectName(QStringLiteral("settings.defaultFolder"));
    m_folderPath = path;
    section->addWide(m_folderPath);

    m_choose = new QPushButton(SettingsForm::localized("Choose…"));
    m_choose->setObjectName(QStringLiteral("settings.chooseFolder"));
    m_standard = new QPushButton(SettingsForm::localized("Use Standard Folder"));
    m_standard->setObjectName(QStringLiteral("settings.useStandardFolder"));
    m_openDefault = new QPushButton(SettingsForm::localized("Open Default Folder"));
    m_openDefault->setObjectName(QStringLiteral("settings.openDefaultFolder"));
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_choose);
    row->addWidget(m_standard);
    row->addWidget(m_openDefault);
    row->addStretch(1);
    section->addWide(buttons);

    // A cancelled choice yields no folder, so no workspace is opened. The label is refreshed in
    // either case.
    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (const auto folder = Editor::DefaultFolder::choose(m_parts.chooser, m_parts.defaults);
            folder && m_parts.openWorkspace)
            m_parts.openWorkspace(*folder);
        showDefaultFolder();
    });
    // The standard folder is stored before the callback runs, so the callback already finds it in
    // the defaults. The label is read last, to show the state after both.
    connect(m_standard, &QPushButton::clicked, this, [this] {
        Editor::DefaultFolder::set(Editor::DefaultFolder::standard(), m_parts.defaults);
        if (m_parts.openDefaultFolder)
            m_parts.openDefaultFolder();
        showDefaultFolder();
    });
    connect(m_openDefault, &QPushButton::clicked, this, [this] {
        if (m_parts.openDefaultFolder)
            m_parts.openDefaultFolder();
        showDefaultFolder();
    });
    showDefaultFolder();
}

void GeneralSettingsTab::showDefaultFolder()
{
    // The user defaults announce nothing: the folder is read again whenever
    // the tab shows and after each of its buttons.
    const auto stored = Editor::DefaultFolder::stored(m_parts.defaults);
    // The cast holds because makeDefaultFolder() is the only place that sets m_folderPath, and it
    // always creates a FolderPathLabel. The member is a plain QLabel as that class is local to
    // this source file.
    static_cast<FolderPathLabel*>(m_folderPath)
        ->setPath(stored ? stored->path() : SettingsForm::localized("No Folder"));
    m_openDefault->setEnabled(stored.has_value());
}

void GeneralSettingsTab::makeUpdates()
{
    auto* section = addSection(SettingsForm::localized("Updates"));
    m_automaticChecks = new QCheckBox;
    m_automaticChecks->setObjectName(QStringLiteral("settings.automaticChecks"));
    section->addRow(SettingsForm::localized("Check for Updates Automatically"), m_automaticChecks);
    section->addWide(SettingsForm::note(SettingsForm::localized(
        "Once a day. A new version is offered first — nothing is downloaded until you ask for it.")));
    // Shared by the first display and the change signal. Without the blocker, setChecked() would
    // emit toggled and write the value straight back to the controller.
    const auto show = [this] {
        const QSignalBlocker quiet(m_automaticChecks);
        m_automaticChecks->setChecked(m_updates.automaticallyChecksForUpdates());
    };
    show();
    m_connections << connect(&m_updates, &UpdateController::automaticallyChecksForUpdatesChanged, this, show);
    connect(m_automaticChecks, &QCheckBox::toggled, this,
            [this](bool on) { m_updates.setAutomaticallyChecksForUpdates(on); });
}

void GeneralSettingsTab::showEvent(QShowEvent* event)
{
    SettingsForm::Form::showEvent(event);
    // Both steps depend on the user defaults: the folder directly, the relaunch button through its
    // comparison. The theme picker and the update switch follow signals and need no refresh here.
    showDefaultFolder();
    showLanguage();
}

bool GeneralSettingsTab::relaunch()
{
    Platform::UserDefaults& defaults = m_parts.defaults;
    // The order matters: the language is applied and the settings are persisted before the
    // defaults are synchronized, and all of this precedes the launch, so the new process cannot
    // start ahead of the saved choice.
    Editor::AppLanguages::apply(m_parts.settings.language(), defaults);
    m_parts.settings.persist();
    // The new instance reads the defaults from the file.
    defaults.synchronize();

    std::shared_ptr<AppLauncher> launcher = m_environment.launcher;
    if (!launcher)
        launcher = std::make_shared<ProcessLauncher>();
    const QString program
        = m_environment.program.isEmpty() ? QCoreApplication::applicationFilePath() : m_environment.program;
    // This process's ID goes along in the arguments, which lets the new instance know whose end to
    // wait for.
    if (!launcher->startDetached(program, Relaunch::arguments(QCoreApplication::applicationPid()))) {
        if (m_parts.warn)
            m_parts.warn(SettingsForm::localized("Could Not Relaunch Kelvo"),
                         SettingsForm::localized("The new language shows the next time you open the app."));
        // The language was already applied to the defaults above, so the button's state is worked
        // out again even though the start failed.
        showLanguage();
        return false;
    }
    // The usual terminate path: unsaved notes are saved first.
    Platform::MainQueue::async(&m_parts.owner, [terminate = m_parts.requestTermination] {
        // The callback was copied into the closure, so this step does not touch the tab, and it
        // may be empty.
        if (terminate)
            terminate();
    });
    // True means that the new process started, not that this one is ending: the request to
    // terminate is only queued at this point.
    return true;
}

} // namespace Kelvo
