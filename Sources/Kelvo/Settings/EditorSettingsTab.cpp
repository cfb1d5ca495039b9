/*
 * Builds the editor's settings form section by section and keeps its controls in step with the
 * stored settings. Most rows are bound through SettingsBindings, while the font, size and template
 * controls are wired by hand: a `show...` method copies the stored value into the control, and the
 * control's signal writes the user's choice back. Each `show...` method blocks the control's
 * signals meanwhile, so showing a value does not store it again. Changes of settings, themes,
 * active note and workspace files also meet in one coalesced refresh, which measures and paints
 * the font preview again and rereads the templates. The sections have to be built before those
 * signals are connected, because the refresh uses their widgets.
 */
#include "Kelvo/Settings/EditorSettingsTab.h"

#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Chrome/PickerPopupWidth.h"
#include "Kelvo/Settings/SettingsBindings.h"
#include "Kelvo/Settings/SettingsForm.h"
#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/State/OpenDocuments.h"

#include <Editor/Localized.h>
#include <Editor/Settings/EditorSettings.h>

#include <QtCore/QSignalBlocker>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QStandardItemModel>
#include <QtGui/QTextLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace Kelvo {

namespace {

// The slider moves in half points from 10 to 30.
constexpr int sizeSliderMinimum = 20;
// QSlider holds whole numbers, so its positions count half points: 60 stands for 30 points, 29 for
// 14.5.
constexpr int sizeSliderMaximum = 60;
constexpr int fontPreviewPadding = 12;
// Used for both the height in sizeHint and the loop in paintEvent, so the space reserved matches
// the lines drawn.
constexpr int fontPreviewLines = 2;

} // namespace

// The theme library is held by reference and must outlive the preview. `configuration` is called
// without a check, so it must not be empty.
FontPreview::FontPreview(std::function<MarkdownEngine::MarkdownEditorConfiguration()> configuration,
                         Editor::ThemeLibrary& themes, QWidget* parent)
    : QWidget(parent)
    , m_configuration(std::move(configuration))
    , m_themes(themes)
{
    setObjectName(QStringLiteral("settings.fontPreview"));
    setAccessibleName(Editor::Localized::string(QStringLiteral("Font preview")));
    // The fixed vertical policy makes sizeHint the exact height, which is why a font change needs
    // updateGeometry as well as a repaint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString FontPreview::sample() const
{
    return Editor::Localized::string(QStringLiteral("中文写作 · Hello, Kelvo 0123456789"));
}

// Asks for the configuration on each call and caches nothing, so after a change of note or setting
// the next measure or paint has the new font.
QFont FontPreview::previewFont() const
{
    return m_configuration().bodyFont();
}

// The height is two line spacings plus the padding above and below: with a line spacing of 20 it
// is 2 * 20 + 2 * 12 = 64. The width is just a starting wish, since the widget expands sideways.
QSize FontPreview::sizeHint() const
{
    const QFontMetrics metrics(previewFont());
    return {200, metrics.lineSpacing() * fontPreviewLines + 2 * fontPreviewPadding};
}

void FontPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read at paint time, so a theme change needs no more than a repaint.
    const MarkdownEngine::MarkdownEditorTheme theme = m_themes.editorTheme();
    QPainterPath page;
    page.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(page, theme.background);
    const QFont font = previewFont();
    painter.setFont(font);
    painter.setPen(theme.bodyText);
    const QRect text
        = rect().adjusted(fontPreviewPadding, fontPreviewPadding, -fontPreviewPadding, -fontPreviewPadding);
    // At most two lines, the second cut with an ellipsis when the sample is longer.
    const QFontMetrics metrics(font);
    // The text layout serves to find the line breaks; the painter draws the pieces itself, so that
    // the last one can be elided.
    QTextLayout layout(sample(), font);
    layout.beginLayout();
    qreal y = text.top();
    for (int line = 0; line < fontPreviewLines; ++line) {
        QTextLine next = layout.createLine();
        // The layout has no text left, so a sample that fits on one line ends the loop here.
        if (!next.isValid())
            break;
        // The width decides where the line breaks, so it has to be set before textStart and
        // textLength are read.
        next.setLineWidth(text.width());
        // True when the second line still leaves text over. For a sample of 40 characters with
        // lines of 18 and 15, 18 + 15 = 33 is less than 40, so the piece becomes all 22 characters
        // from position 18 (a length of -1 means to the end) and elidedText cuts it to the width.
        // Without the longer piece there would be nothing to cut and no ellipsis.
        const bool last = line == fontPreviewLines - 1 && next.textStart() + next.textLength() < sample().size();
        const QString piece = sample().mid(next.textStart(), last ? -1 : next.textLength());
        // drawText takes the baseline, not the top of the line, hence the added ascent.
        painter.drawText(QPointF(text.left(), y + metrics.ascent()),
                         last ? metrics.elidedText(piece, Qt::ElideRight, text.width()) : piece);
        y += metrics.lineSpacing();
    }
    layout.endLayout();
}

// `parts` is copied, but the settings are kept as a reference and must outlive the tab. The
// refresh callback is only stored here; the widgets it touches are created in the body below.
EditorSettingsTab::EditorSettingsTab(const SettingsParts& parts, QWidget* parent)
    : SettingsForm::Form(parent)
    , m_parts(parts)
    , m_settings(parts.settings)
    , m_refresh(this, [this] {
        m_preview->updateGeometry();
        m_preview->update();
        showTemplates();
    })
{
    makeFontSection();
    makeTextSection();
    makePanelsSection();
    makeEditingSection();
    makeDailyNotesSection();
    // Scheduled rather than run in place, so that a burst of signals costs one refresh, and the
    // values are read after the signal's sender has finished.
    const auto refresh = [this] { m_refresh.schedule(); };
    m_connections << connect(&m_settings, &Editor::EditorSettings::willChange, this, refresh);
    m_connections << connect(&parts.themes, &Editor::ThemeLibrary::changed, this, refresh);
    m_connections << connect(&parts.themes, &Editor::ThemeLibrary::themesChanged, this, refresh);
    m_connections << connect(&parts.open, &OpenDocuments::activeIDChanged, this, refresh);
    m_connections << connect(&parts.index, &DocumentIndex::filesChanged, this, refresh);
}

// The connections are cut before the members go. QObject would drop them too, but only in its own
// destructor, when `m_refresh` and the other members no longer exist.
EditorSettingsTab::~EditorSettingsTab()
{
    for (const auto& connection : m_connections)
        disconnect(connection);
}

// Drops the fraction rather than rounding, so 14.5 shows as "14 pt".
QString EditorSettingsTab::sizeLabel(double size)
{
    // 2^63: the first double past the 64-bit whole numbers.
    constexpr double limit = 9223372036854775808.0;
    const double whole = std::trunc(size);
    // The check has to come before the cast, because converting a double outside the 64-bit range
    // is undefined. The lower bound itself is allowed: -2^63 is a valid 64-bit number, while 2^63
    // is not. Truncation keeps infinity and NaN as they are, so isFinite's test on `whole` covers
    // them.
    if (!std::isfinite(whole) || whole >= limit || whole < -limit)
        return QStringLiteral("—");
    return Editor::Localized::string(QStringLiteral("%lld pt"), {qlonglong(whole)});
}

// Takes the untranslated keys and localizes them itself, so callers must not translate them first.
// The widget has no parent until it is put in a row.
QWidget* EditorSettingsTab::modeLabel(const QString& title, const QString& description)
{
    auto* label = new QWidget;
    auto* lines = new QVBoxLayout(label);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    auto* heading = new QLabel(Editor::Localized::string(title));
    heading->setFont(ChromeText::systemFont(13));
    lines->addWidget(heading);
    lines->addWidget(SettingsForm::note(Editor::Localized::string(description)));
    return label;
}

void EditorSettingsTab::makeFontSection()
{
    auto* section = addSection(Editor::Localized::string(QStringLiteral("Font")));
    m_font = new QComboBox;
    m_font->setObjectName(QStringLiteral("settings.fontKind"));
    // The cast relies on the combo box's default model. The null check below would merely leave
    // unavailable fonts enabled, and the handler for a choice tests availability again.
    auto* model = qobject_cast<QStandardItemModel*>(m_font->model());
    for (const Editor::EditorFontKind kind : Editor::EditorFontKinds::allCases) {
        // The raw value travels as the item's data; showFont finds the row by it, and the handler
        // below turns it back into a kind.
        m_font->addItem(Editor::EditorFontKinds::label(kind), Editor::EditorFontKinds::rawValue(kind));
        // Listed, never chosen, while its family is not installed.
        if (!Editor::EditorFontKinds::isAvailable(kind) && model)
            model->item(m_font->count() - 1)->setEnabled(false);
    }
    section->addRow(Editor::Localized::string(QStringLiteral("Font")), m_font);
    showFont();
    m_connections << connect(&m_settings, &Editor::EditorSettings::fontKindChanged, this, &EditorSettingsTab::showFont);
    // `activated` comes from the user's choice and not from setCurrentIndex, so showing the stored
    // font cannot write it. A raw value that gives no kind, an unavailable font or the current one
    // stores nothing.
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        const auto kind = Editor::EditorFontKinds::fromRawValue(m_font->itemData(index).toString());
        if (kind && Editor::EditorFontKinds::isAvailable(*kind) && *kind != m_settings.fontKind())
            m_settings.setFontKind(*kind);
    });

    auto* size = new QWidget;
    auto* sizeRow = new QHBoxLayout(size);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(8);
    m_size = new QSlider(Qt::Horizontal);
    m_size->setObjectName(QStringLiteral("settings.fontSize"));
    m_size->setAccessibleName(Editor::Localized::string(QStringLiteral("Size")));
    m_size->setRange(sizeSliderMinimum, sizeSliderMaximum);
    // One step is half a point and a page is one whole point.
    m_size->setSingleStep(1);
    m_size->setPageStep(2);
    m_size->setMinimumWidth(220);
    m_sizeValue = new QLabel;
    m_sizeValue->setObjectName(QStringLiteral("settings.fontSizeValue"));
    QFont digits = ChromeText::systemFont(11);
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    m_sizeValue->setFont(digits);
    // A fixed width keeps the slider from changing length as the number gains or loses digits.
    m_sizeValue->setFixedWidth(56);
    m_sizeValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SettingsForm::makeSecondary(m_sizeValue);
    sizeRow->addWidget(m_size, 1);
    sizeRow->addWidget(m_sizeValue);
    section->addRow(Editor::Localized::string(QStringLiteral("Size")), size);
    // Called before `valueChanged` is connected below, and the range is already set, so the first
    // value is neither stored nor cut to QSlider's default range.
    showSize();
    m_connections << connect(&m_settings, &Editor::EditorSettings::fontSizeChanged, this, &EditorSettingsTab::showSize);
    // Unlike `activated`, this signal also follows setValue in code, so showSize has to block it.
    // Position 29 gives 29 / 2.0 = 14.5 points; dividing by a whole 2 would lose the half. The
    // text beside the slider is brought up to date by the settings' fontSizeChanged.
    connect(m_size, &QSlider::valueChanged, this, [this](int halfPoints) {
        const double points = halfPoints / 2.0;
        if (m_settings.fontSize() != points)
            m_settings.setFontSize(points);
    });

    m_preview = new FontPreview(m_parts.previewConfiguration, m_parts.themes);
    section->addWide(m_preview);
    section->addWide(SettingsForm::note(Editor::Localized::string(QStringLiteral("Follow Theme Font Description"))));
}

// Selects the row whose data is the stored kind, even when that row is disabled. With no such row
// findData gives -1, which leaves the picker without a selection.
void EditorSettingsTab::showFont()
{
    const QSignalBlocker quiet(m_font);
    m_font->setCurrentIndex(m_font->findData(Editor::EditorFontKinds::rawValue(m_settings.fontKind())));
}

// The text comes from the stored size and the knob from the nearest position, so the two can
// differ: a stored 40 shows "40 pt" while the knob stands at 30 points.
void EditorSettingsTab::showSize()
{
    const double size = m_settings.fontSize();
    m_sizeValue->setText(sizeLabel(size));
    // A stored size the slider cannot show (beyond its range, not a number)
    // puts the knob at the nearest end; the stored value stays as it is.
    const double halfPoints = std::isnan(size) ? sizeSliderMinimum : std::round(size * 2);
    // Without the block, a size moved to fit the slider would come back through valueChanged and
    // replace the stored one.
    const QSignalBlocker quiet(m_size);
    // Clamped as a double and converted afterwards, since a huge or infinite value does not fit an
    // int. For example, 14.25 gives 28.5, rounds to 29 and puts the knob at 14.5; 40 gives 80 and
    // is held at 60. NaN was replaced above because clamping would let it through.
    m_size->setValue(int(std::clamp(halfPoints, double(sizeSliderMinimum), double(sizeSliderMaximum))));
}

// Both choices are handed to the bindings with their getter, setter, cases and labels, so the tab
// keeps no pointers to them and needs no `show...` method for them.
void EditorSettingsTab::makeTextSection()
{
    auto* section = addSection(Editor::Localized::string(QStringLiteral("Text")));
    section->addRow(Editor::Localized::string(QStringLiteral("Line Width")),
                    SettingsBindings::segmented(m_settings,
                                                KELVO_SETTINGS_FIELD(Editor::LineWidth, lineWidth, setLineWidth),
                                                Editor::LineWidths::allCases, &Editor::LineWidths::label,
                                                QStringLiteral("settings.lineWidth")));
    section->addRow(Editor::Localized::string(QStringLiteral("Line Spacing")),
                    SettingsBindings::segmented(m_settings,
                                                KELVO_SETTINGS_FIELD(Editor::LineSpacing, lineSpacing, setLineSpacing),
                                                Editor::LineSpacings::allCases, &Editor::LineSpacings::label,
                                                QStringLiteral("settings.lineSpacing")));
}

void EditorSettingsTab::makePanelsSection()
{
    // The empty title leaves this group of switches without a name of its own.
    auto* section = addSection(QString());
    section->addRow(Editor::Localized::string(QStringLiteral("Show Styles Bar")),
                    SettingsBindings::toggle(m_settings,
                                             KELVO_SETTINGS_FIELD(bool, stylesBarVisible, setStylesBarVisible),
                                             QStringLiteral("settings.stylesBarVisible")));
    section->addRow(Editor::Localized::string(QStringLiteral("Show Word Count")),
                    SettingsBindings::toggle(m_settings,
                                             KELVO_SETTINGS_FIELD(bool, wordCountVisible, setWordCountVisible),
                                             QStringLiteral("settings.wordCountVisible")));
    section->addRow(Editor::Localized::string(QStringLiteral("Show Outline")),
                    SettingsBindings::toggle(m_settings, KELVO_SETTINGS_FIELD(bool, outlineVisible, setOutlineVisible),
                                             QStringLiteral("settings.outlineVisible")));
    section->addRow(Editor::Localized::string(QStringLiteral("Show Sidebar")),
                    SettingsBindings::toggle(m_settings, KELVO_SETTINGS_FIELD(bool, showsSidebar, setShowsSidebar),
                                             QStringLiteral("settings.showsSidebar")));
}

void EditorSettingsTab::makeEditingSection()
{
    auto* section = addSection(Editor::Localized::string(QStringLiteral("Editing")));
    QCheckBox* typewriter
        = SettingsBindings::toggle(m_settings, KELVO_SETTINGS_FIELD(bool, typewriterMode, setTypewriterMode),
                                   QStringLiteral("settings.typewriterMode"));
    // The row's label is a widget with two texts here, not a string, so the switch is given its
    // accessible name directly. The focus switch below needs the same.
    typewriter->setAccessibleName(Editor::Localized::string(QStringLiteral("Typewriter Mode")));
    section->addRow(modeLabel(QStringLiteral("Typewriter Mode"), QStringLiteral("Typewriter Mode Description")),
                    typewriter);
    QCheckBox* focus = SettingsBindings::toggle(m_settings, KELVO_SETTINGS_FIELD(bool, focusMode, setFocusMode),
                                                QStringLiteral("settings.focusMode"));
    focus->setAccessibleName(Editor::Localized::string(QStringLiteral("Focus Mode")));
    section->addRow(modeLabel(QStringLiteral("Focus Mode"), QStringLiteral("Focus Mode Description")), focus);
    section->addRow(Editor::Localized::string(QStringLiteral("Source Mode")),
                    SettingsBindings::toggle(m_settings, KELVO_SETTINGS_FIELD(bool, rawSourceMode, setRawSourceMode),
                                             QStringLiteral("settings.rawSourceMode")));
    section->addRow(Editor::Localized::string(QStringLiteral("Check Spelling While Typing")),
                    SettingsBindings::toggle(m_settings, KELVO_SETTINGS_FIELD(bool, spellChecking, setSpellChecking),
                                             QStringLiteral("settings.spellChecking")));
    section->addRow(Editor::Localized::string(QStringLiteral("Show Line Numbers")),
                    SettingsBindings::toggle(m_settings,
                                             KELVO_SETTINGS_FIELD(bool, showsLineNumbers, setShowsLineNumbers),
                                             QStringLiteral("settings.showsLineNumbers")));
}

void EditorSettingsTab::makeDailyNotesSection()
{
    auto* section = addSection(Editor::Localized::string(QStringLiteral("Daily Notes")));
    section->addRow(Editor::Localized::string(QStringLiteral("Daily Notes Folder")),
                    SettingsBindings::textField(m_settings,
                                                KELVO_SETTINGS_FIELD(QString, dailyNotesFolder, setDailyNotesFolder),
                                                QStringLiteral("settings.dailyNotesFolder")));
    section->addRow(Editor::Localized::string(QStringLiteral("Date Format")),
                    SettingsBindings::textField(
                        m_settings, KELVO_SETTINGS_FIELD(QString, dailyNoteDateFormat, setDailyNoteDateFormat),
                        QStringLiteral("settings.dailyNoteDateFormat")));
    m_template = new QComboBox;
    m_template->setObjectName(QStringLiteral("settings.dailyNoteTemplate"));
    m_template->setMinimumWidth(220);
    // A template's name is the user's: its list opens within the window.
    PickerPopupWidth::keepWithinWindow(m_template);
    section->addRow(Editor::Localized::string(QStringLiteral("Template")), m_template);
    section->addRow(Editor::Localized::string(QStringLiteral("Templates Folder")),
                    SettingsBindings::textField(m_settings,
                                                KELVO_SETTINGS_FIELD(QString, templatesFolder, setTemplatesFolder),
                                                QStringLiteral("settings.templatesFolder")));
    section->addWide(SettingsForm::note(Editor::Localized::string(QStringLiteral("Templates Variables Description"))));

    // Fills the list before its handler is connected. Later calls come from the template's own
    // signal and from the shared refresh, which covers changes of the workspace's files.
    showTemplates();
    m_connections << connect(&m_settings, &Editor::EditorSettings::dailyNoteTemplateChanged, this,
                             &EditorSettingsTab::showTemplates);
    // The data is the template's relative path, and the "No Template" row carries an empty one, so
    // choosing that row clears the stored template.
    connect(m_template, &QComboBox::activated, this, [this](int index) {
        const QString path = m_template->itemData(index).toString();
        if (path != m_settings.dailyNoteTemplate())
            m_settings.setDailyNoteTemplate(path);
    });
}

// Works out the wanted rows first, compares them with those in the picker and rebuilds only on a
// difference; the selection is set in either case. It can therefore be called as often as needed.
void EditorSettingsTab::showTemplates()
{
    // Rows: "No Template" (the empty text), the workspace's templates by
    // name with their relative paths, and the stored choice itself when no
    // template has its path (no folder open, the template moved or deleted).
    QList<std::pair<QString, QString>> rows{{Editor::Localized::string(QStringLiteral("No Template")), QString()}};
    const QString stored = m_settings.dailyNoteTemplate();
    // An empty choice counts as listed, because the "No Template" row already stands for it.
    bool storedListed = stored.isEmpty();
    for (const Editor::WorkspaceFile& file : m_parts.templateFiles()) {
        rows.append({file.name, file.relativePath});
        storedListed = storedListed || file.relativePath == stored;
    }
    // The path serves as both text and data: a stored "Templates/old.md" whose file is gone stays
    // visible and selected under that path, rather than seeming to have been reset.
    if (!storedListed)
        rows.append({stored, stored});

    // Clearing and refilling moves the current index; the block keeps those passing states from
    // reaching listeners.
    const QSignalBlocker quiet(m_template);
    // The counts are compared first, so the loop below reads the same rows on both sides, and it
    // stops at the first difference. Text and path both count, so a renamed or moved template
    // causes a rebuild.
    bool same = m_template->count() == rows.size();
    for (int index = 0; same && index < rows.size(); ++index)
        same = m_template->itemText(index) == rows[index].first
               && m_template->itemData(index).toString() == rows[index].second;
    // An unchanged list is left alone, so an open menu is not torn down.
    if (!same) {
        m_template->clear();
        for (const auto& [text, path] : rows)
            m_template->addItem(text, path);
    }
    // Matched by path rather than by text, since templates in different folders can share a name.
    // The rows built above include the stored path, so a row is found even when the template
    // itself is gone.
    for (int index = 0; index < m_template->count(); ++index)
        if (m_template->itemData(index).toString() == stored) {
            m_template->setCurrentIndex(index);
            break;
        }
}

} // namespace Kelvo
