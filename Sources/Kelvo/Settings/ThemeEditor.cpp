/*
 * Shows one theme in a form and saves each edit at once. `build` makes the controls; `refresh`
 * fills them from `m_theme`, the working copy. An input calls its setter, which changes a copy of
 * the theme and hands it to `apply`; that saves it in the theme library, takes the saved result as
 * the new working copy and calls `refresh`. The loop ends there because the inputs are connected
 * to signals that the user's actions send, not to those a programmatic change sends. The preview
 * is updated once per event loop turn, however many changes ask for it.
 */
#include "Kelvo/Settings/ThemeEditor.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ElidedLabel.h"
#include "Kelvo/Settings/ThemePreview.h"

#include <Editor/Localized.h>
#include <Editor/Rendering/HighlightJSEngine.h>
#include <Editor/Themes/SyntaxThemes.h>
#include <Editor/Themes/ThemeColor.h>
#include <MarkdownEngine/MarkdownFont.h>
#include <Platform/Core/DisplayNames.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

using Editor::KelvoTheme;
using Editor::Localized;

const QStringList swatchKeys
    = {QStringLiteral("background"), QStringLiteral("bodyText"), QStringLiteral("headingMarker"),
       QStringLiteral("link"), QStringLiteral("highlightColor")};

// Editor and window colours share one map of wells, and a key may occur in both groups. The prefix
// keeps them apart: `background` becomes `editor:background` or `window:background`.
QString wellKey(const QString& key, bool isChrome)
{
    return (isChrome ? QStringLiteral("window:") : QStringLiteral("editor:")) + key;
}

using MarkdownEngine::MarkdownFont::systemFont;

QLabel* fieldLabel(const QString& text, int width, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(systemFont(12));
    label->setFixedWidth(width);
    return label;
}

// The labels' column: as wide as its widest label and at least 96 points,
// so no label is cut at the font size in force.
int labelColumnWidth(const QStringList& labels)
{
    // The 4 added to each label is spare room. A widest label of 110 gives a column of 114, while
    // one of 60 gives 64 and the minimum of 96 stands.
    const QFontMetrics metrics(systemFont(12));
    int width = 96;
    for (const QString& label : labels)
        width = std::max(width, metrics.horizontalAdvance(label) + 4);
    return width;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

void paintChecker(QPainter& painter, const QRectF& rect)
{
    painter.save();
    // The loops go on until the rectangle is covered, and the clip cuts what sticks out. For the
    // 32 by 16 inside of a colour well that is 7 columns and 4 rows of squares 5 wide, the last
    // column cut to 2 and the last row to 1.
    painter.setClipRect(rect);
    for (int y = 0; y * 5 < rect.height(); ++y)
        for (int x = 0; x * 5 < rect.width(); ++x)
            painter.fillRect(QRectF(rect.left() + x * 5, rect.top() + y * 5, 5, 5),
                             (x + y) % 2 ? QColor(0xCC, 0xCC, 0xCC) : QColor(0xFF, 0xFF, 0xFF));
    painter.restore();
}

// The five header swatches: circles of the editor colours, clear when unset.
class Swatches final : public QWidget {
public:
    explicit Swatches(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(22);
    }
    void setTheme(const KelvoTheme& theme)
    {
        m_colors.clear();
        for (const QString& key : swatchKeys)
            m_colors.push_back(theme.color(key));
        // Each circle takes 30, of which 8 is the gap after it; the last gap is dropped. Five
        // circles give 5 * 30 - 8 = 142.
        setFixedWidth(int(swatchKeys.size()) * 30 - 8);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ring = ChromeColors::withAlpha(palette().color(QPalette::WindowText), 0.15);
        for (int index = 0; index < int(m_colors.size()); ++index) {
            // The half-point offset puts the 1-wide ring on whole pixels at a scale of 1: the
            // first circle spans 0 to 22 with its outline, the height of the widget.
            const QRectF circle(index * 30 + 0.5, 0.5, 21, 21);
            painter.setPen(QPen(ring, 1));
            painter.setBrush(m_colors[index].value_or(Qt::transparent));
            painter.drawEllipse(circle);
        }
    }

private:
    std::vector<std::optional<QColor>> m_colors;
};

// The badge "built-in": small text on a faint capsule.
class Badge final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, ChromeColors::withAlpha(palette().color(QPalette::WindowText), 0.08));
        // Only one painter may be active on a widget, so this one ends before QLabel opens its own
        // to draw the text.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The syntax theme's sample line on the syntax theme's background.
class SyntaxSample final : public QWidget {
public:
    explicit SyntaxSample(QWidget* parent)
        : QWidget(parent)
    {
    }
    void setSyntaxTheme(const std::optional<QString>& name)
    {
        // Every edit refreshes the editor: colour the sample only when its theme changes.
        if (m_shown && name == m_name)
            return;
        // `m_shown` tells a first call from a repeated one. `m_name` starts out as nullopt, so
        // without the flag a first call with nullopt would look like no change and return before
        // `hide`.
        m_shown = true;
        m_name = name;
        m_text = {};
        m_background = Qt::transparent;
        // No name, an empty name and a name the engine does not know all end in a null theme and a
        // hidden sample.
        const Editor::SyntaxTheme* theme
            = name && !name->isEmpty() ? Editor::HighlightJSEngine::shared().theme(*name) : nullptr;
        if (!theme) {
            hide();
            return;
        }
        const QFont font = MarkdownEngine::MarkdownFont::monospaced(10.5);
        m_text = Editor::HighlightJSEngine::shared().highlight(
            QStringLiteral("func greet() { print(\"hi\") }"), QString::fromLatin1(previewSampleLanguage), *theme, font);
        m_background = theme->background.value_or(Qt::transparent);
        const QFontMetricsF metrics(font);
        setFixedSize(int(metrics.horizontalAdvance(m_text.string())) + 14, int(metrics.height()) + 4);
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(shape, m_background);
        painter.setClipPath(shape);
        // This must be the font `setSyntaxTheme` measured with, or the text would no longer fit
        // the fixed size.
        const QFont font = MarkdownEngine::MarkdownFont::monospaced(10.5);
        painter.setFont(font);
        paintAttributedLine(painter, m_text, QPointF(6, 2 + QFontMetricsF(font).ascent()));
    }

private:
    bool m_shown = false;
    std::optional<QString> m_name;
    Platform::AttributedText m_text;
    QColor m_background = Qt::transparent;
};

} // namespace

ColorWell::ColorWell(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(36, 20);
    setCursor(Qt::PointingHandCursor);
}

// Only stores and repaints. It reports nothing back, so `refresh` can set the wells without
// starting another save.
void ColorWell::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The pattern lies under the colour so that a translucent one can be told from an opaque one.
    paintChecker(painter, inner);
    painter.fillRect(inner, m_color);
    painter.setPen(QPen(ChromeColors::withAlpha(palette().color(QPalette::WindowText), isEnabled() ? 0.35 : 0.15), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

ThemeEditor::ThemeEditor(const SettingsParts& parts, ThemeEditorEnvironment environment,
                         std::function<void(const QString&)> onSelectTheme, QWidget* parent)
    : QWidget(parent)
    , m_parts(parts)
    , m_environment(environment.completed())
    , m_onSelectTheme(std::move(onSelectTheme))
{
    setObjectName(QStringLiteral("settings.themeEditor"));
    build();
    connect(&parts.themes, &Editor::ThemeLibrary::lastErrorChanged, this, &ThemeEditor::refreshError);
    // The preview's editor half follows the settings (fonts, sizes) and the current theme.
    connect(&parts.settings, &Editor::EditorSettings::willChange, this, &ThemeEditor::schedulePreview);
    connect(&parts.themes, &Editor::ThemeLibrary::changed, this, &ThemeEditor::schedulePreview);
    refresh();
}

ThemeEditor::~ThemeEditor() = default;

// Runs once, from the constructor. Whatever it adds to `m_inputs` is switched off by `refresh` for
// a read-only theme; `m_fonts`, `m_wells` and `m_hexes` are what `refresh` goes through to show
// the values.
void ThemeEditor::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_empty = new QLabel(Localized::string(QStringLiteral("Select a theme")), m_pages);
    m_empty->setObjectName(QStringLiteral("settings.themeEditor.empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_pages->addWidget(m_empty);

    m_scroll = new QScrollArea(m_pages);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // A scroll bar that is always there keeps the width for the content the same, whether or not
    // it overflows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pages->addWidget(m_scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(14);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    m_title = new ElidedLabel(content);
    m_title->setObjectName(QStringLiteral("settings.themeEditor.title"));
    m_title->setFont(systemFont(13, QFont::DemiBold));
    m_badge = new Badge(Localized::string(QStringLiteral("built-in")), content);
    m_badge->setObjectName(QStringLiteral("settings.themeEditor.badge"));
    m_badge->setFont(systemFont(10));
    m_badge->setContentsMargins(5, 1, 5, 1);
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_badge);
    titleRow->addStretch(1);
    auto* segments = new QWidget(content);
    segments->setFixedWidth(120);
    auto* segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    auto* group = new QButtonGroup(segments);
    group->setExclusive(true);
    for (auto** button : {&m_light, &m_dark}) {
        *button = new QToolButton(segments);
        (*button)->setCheckable(true);
        (*button)->setAutoRaise(false);
        (*button)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(*button);
        segmentLayout->addWidget(*button);
        m_inputs << *button;
    }
    m_light->setText(Localized::string(QStringLiteral("Light")));
    m_light->setObjectName(QStringLiteral("settings.themeEditor.appearance.light"));
    m_dark->setText(Localized::string(QStringLiteral("Dark")));
    m_dark->setObjectName(QStringLiteral("settings.themeEditor.appearance.dark"));
    // `clicked` comes from a click, not from the `setChecked` calls in `refresh`, so showing a
    // theme does not save it.
    connect(m_light, &QToolButton::clicked, this, [this] { setAppearance(Editor::ThemeFile::Appearance::light); });
    connect(m_dark, &QToolButton::clicked, this, [this] { setAppearance(Editor::ThemeFile::Appearance::dark); });
    titleRow->addWidget(segments);
    header->addLayout(titleRow);

    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(8);
    m_swatches = new Swatches(content);
    m_swatches->setObjectName(QStringLiteral("settings.themeEditor.swatches"));
    m_note = new QLabel(content);
    m_note->setObjectName(QStringLiteral("settings.themeEditor.note"));
    m_note->setForegroundRole(QPalette::PlaceholderText);
    m_note->setWordWrap(true);
    swatchRow->addWidget(m_swatches);
    swatchRow->addWidget(m_note, 1);
    header->addLayout(swatchRow);

    m_readOnlyRow = new QWidget(content);
    auto* readOnly = new QHBoxLayout(m_readOnlyRow);
    readOnly->setContentsMargins(0, 0, 0, 0);
    auto* notice = new QLabel(
        Localized::string(QStringLiteral("Built-in themes are read-only. Duplicate one to change its colours.")),
        m_readOnlyRow);
    notice->setObjectName(QStringLiteral("settings.themeEditor.readOnly"));
    notice->setFont(systemFont(11));
    notice->setForegroundRole(QPalette::PlaceholderText);
    notice->setWordWrap(true);
    // This button is left out of `m_inputs`, since it has to stay enabled exactly when the theme
    // is read-only.
    m_duplicate = new QPushButton(Localized::string(QStringLiteral("Duplicate to Edit")), m_readOnlyRow);
    m_duplicate->setObjectName(QStringLiteral("settings.themeEditor.duplicate"));
    connect(m_duplicate, &QPushButton::clicked, this, &ThemeEditor::duplicateToEdit);
    readOnly->addWidget(notice, 1);
    readOnly->addWidget(m_duplicate);
    header->addWidget(m_readOnlyRow);

    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("settings.themeEditor.error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #D70015;"));
    header->addWidget(m_error);

    // `previewConfiguration` is called without a check, here and in `refreshPreview`, so the shell
    // must always set it. The library's current theme only fills the preview until a scheduled
    // update brings in `m_theme`.
    m_preview = new ThemePreview(m_parts.themes.current(), m_parts.previewConfiguration(), content);
    header->addWidget(m_preview);
    m_fontChoice = new ThemeFontChoice(m_parts.settings, content);
    header->addWidget(m_fontChoice);
    stack->addLayout(header);

    // Identity.
    const QString nameLabel = Localized::string(QStringLiteral("Name"));
    const QString syntaxLabel = Localized::string(QStringLiteral("Syntax theme"));
    QStringList labels{nameLabel, syntaxLabel};
    for (const KelvoTheme::FontRole role : KelvoTheme::allFontRoles)
        labels << KelvoTheme::label(role);
    const int labelColumn = labelColumnWidth(labels);
    auto* identity = new QVBoxLayout;
    identity->setSpacing(8);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    m_name = new QLineEdit(content);
    m_name->setObjectName(QStringLiteral("settings.themeEditor.name"));
    m_name->setFixedWidth(220);
    // The filter puts the old name back when focus leaves a blank field; `editingFinished` does
    // the same for Return.
    m_name->installEventFilter(this);
    connect(m_name, &QLineEdit::textEdited, this, &ThemeEditor::setName);
    connect(m_name, &QLineEdit::editingFinished, this, &ThemeEditor::restoreName);
    m_inputs << m_name;
    nameRow->addWidget(fieldLabel(nameLabel, labelColumn, content));
    nameRow->addWidget(m_name);
    nameRow->addStretch(1);
    identity->addLayout(nameRow);

    auto* syntaxBlock = new QVBoxLayout;
    syntaxBlock->setSpacing(6);
    auto* syntaxRow = new QHBoxLayout;
    syntaxRow->setSpacing(8);
    m_syntax = new QComboBox(content);
    m_syntax->setObjectName(QStringLiteral("settings.themeEditor.syntax"));
    m_syntax->setFixedWidth(220);
    // The default entry carries an empty name as its data. `setSyntaxTheme` turns that into no
    // syntax theme, and `refresh` looks for the same empty name when none is set.
    m_syntax->addItem(Localized::string(QStringLiteral("Default")), QString());
    for (const QString& name : Editor::SyntaxThemes::names())
        m_syntax->addItem(name, name);
    // `activated` is sent for the user's choice only. `currentIndexChanged` would also fire for
    // `setCurrentIndex` in `refresh` and save a theme that was merely shown.
    connect(m_syntax, &QComboBox::activated, this,
            [this](int index) { setSyntaxTheme(m_syntax->itemData(index).toString()); });
    m_inputs << m_syntax;
    syntaxRow->addWidget(fieldLabel(syntaxLabel, labelColumn, content));
    syntaxRow->addWidget(m_syntax);
    syntaxRow->addStretch(1);
    syntaxBlock->addLayout(syntaxRow);
    auto* sampleRow = new QHBoxLayout;
    // The indent is the label column plus the row's spacing of 8, so the sample starts under the
    // combo box: 104 for a column of 96.
    sampleRow->setContentsMargins(labelColumn + 8, 0, 0, 0);
    m_syntaxSample = new SyntaxSample(content);
    m_syntaxSample->setObjectName(QStringLiteral("settings.themeEditor.syntaxSample"));
    sampleRow->addWidget(m_syntaxSample);
    sampleRow->addStretch(1);
    syntaxBlock->addLayout(sampleRow);
    identity->addLayout(syntaxBlock);

    for (const KelvoTheme::FontRole role : KelvoTheme::allFontRoles) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("settings.themeEditor.font.") + KelvoTheme::rawValue(role));
        field->setPlaceholderText(Localized::string(QStringLiteral("System")));
        field->setFixedWidth(220);
        connect(field, &QLineEdit::textEdited, this, [this, role](const QString& text) { setFont(role, text); });
        m_fonts[role] = field;
        m_inputs << field;
        row->addWidget(fieldLabel(KelvoTheme::label(role), labelColumn, content));
        row->addWidget(field);
        row->addStretch(1);
        identity->addLayout(row);
    }
    stack->addLayout(identity);

    stack->addWidget(divider(content));
    stack->addWidget(colorGroup(QStringLiteral("Editor Colours"), KelvoTheme::editableKeys(), false));
    stack->addWidget(divider(content));
    stack->addWidget(colorGroup(QStringLiteral("Window Colours"), KelvoTheme::chromeKeys(), true));
    stack->addStretch(1);
}

// Builds one heading with a row per key: well, label and hex text. `isChrome` picks the label
// table, the object name, the map key and, at the time of a pick, the setter, so it must match the
// list passed as `keys`.
QWidget* ThemeEditor::colorGroup(const QString& title, const QStringList& keys, bool isChrome)
{
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* heading = new QLabel(Localized::string(title), group);
    heading->setFont(systemFont(11, QFont::DemiBold));
    heading->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(heading);
    const auto& labels = isChrome ? KelvoTheme::chromeLabels() : KelvoTheme::colorLabels();
    for (const QString& key : keys) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* well = new ColorWell(group);
        well->setObjectName(
            (isChrome ? QStringLiteral("settings.themeEditor.window.") : QStringLiteral("settings.themeEditor.color."))
            + key);
        connect(well, &ColorWell::clicked, this, [this, well, key, isChrome] {
            // The callback may outlive the editor, so it holds a QPointer and checks it before
            // use. Each colour it delivers goes through `setColor` and is saved.
            const QPointer<ThemeEditor> editor(this);
            m_environment.wells->pick(well, well->color(), [editor, key, isChrome](const QColor& colour) {
                if (editor)
                    editor->setColor(key, isChrome, colour);
            });
        });
        m_wells[wellKey(key, isChrome)] = well;
        m_inputs << well;
        const auto found = labels.find(key);
        auto* label = new QLabel(Localized::string(found != labels.end() ? found->second : key), group);
        label->setFont(systemFont(12));
        auto* hex = new QLabel(group);
        hex->setFont(MarkdownEngine::MarkdownFont::monospacedSystemFont(11));
        hex->setForegroundRole(QPalette::PlaceholderText);
        // The hex text is not one of the inputs, so it can be selected and copied in a read-only
        // theme too.
        hex->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_hexes[wellKey(key, isChrome)] = hex;
        row->addWidget(well);
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(hex);
        layout->addLayout(row);
    }
    return group;
}

void ThemeEditor::setThemeID(const QString& id)
{
    m_themeID = id;
    // The saved copy of the theme being edited comes back as the tab's new
    // selection: keep the working copy (and the field being typed in).
    if (m_theme && m_theme->id == id) {
        refresh();
        return;
    }
    // An id the library does not have leaves `m_theme` empty, and `refresh` then shows the page
    // that asks for a selection.
    m_theme = m_parts.themes.theme(id);
    m_lastName = m_theme ? m_theme->file.name : QString();
    refresh();
}

// Writes the working copy into the controls. It may run while the user is typing, after each
// keystroke's save, so text fields are only touched when their text has to change.
void ThemeEditor::refresh()
{
    if (!m_theme) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_pages->setCurrentWidget(m_scroll);
    const KelvoTheme& theme = *m_theme;
    const bool readOnly = isReadOnly();
    m_title->setFullText(Platform::DisplayNames::shortened(theme.displayName(), Platform::DisplayNames::uncut));
    m_badge->setVisible(readOnly);
    m_readOnlyRow->setVisible(readOnly);
    static_cast<Swatches*>(m_swatches)->setTheme(theme);
    const QString note = theme.note().value_or(QString());
    m_note->setText(note.isEmpty() ? QString() : Localized::string(note));
    m_note->setVisible(!note.isEmpty());
    // In an exclusive group the checked button cannot be unchecked directly. Going from light to
    // dark, the first call is ignored and the second checks dark, which unchecks light.
    m_light->setChecked(!theme.isDark());
    m_dark->setChecked(theme.isDark());
    // A field cleared by the user stays blank while it has focus; it shows the
    // name kept in the file again when focus leaves.
    const bool typingBlank = m_name->hasFocus() && Platform::trimmedWhitespace(m_name->text()).isEmpty();
    // `setText` moves the cursor to the end and clears the undo history, so a field that already
    // holds the name is left alone.
    if (!typingBlank && m_name->text() != theme.file.name)
        m_name->setText(theme.file.name);
    const QString syntax = theme.syntaxTheme().value_or(QString());
    int index = m_syntax->findData(syntax);
    if (index < 0) {
        // A name this machine does not carry is still shown as set.
        m_syntax->addItem(syntax, syntax);
        // The added entry stays in the list, so later refreshes find it by its data instead of
        // adding it again.
        index = m_syntax->count() - 1;
    }
    m_syntax->setCurrentIndex(index);
    static_cast<SyntaxSample*>(m_syntaxSample)->setSyntaxTheme(theme.syntaxTheme());
    for (const auto& [role, field] : m_fonts) {
        // A field whose text means the font held keeps it: spaces typed
        // first clear the font until the name follows them.
        const QString font = theme.font(role).value_or(QString());
        // With no font held, a field containing two spaces counts as the same and is not cleared;
        // with a font held, a text that differs from it is replaced.
        const bool same
            = field->text() == font || (font.isEmpty() && Platform::trimmedWhitespace(field->text()).isEmpty());
        if (!same)
            field->setText(font);
    }
    // The keys have to be the lists `build` gave to `colorGroup`: the maps are read with `[]`,
    // which yields a null pointer for a key without a row. An unset colour appears as black in its
    // well.
    for (const QString& key : KelvoTheme::editableKeys()) {
        m_wells[wellKey(key, false)]->setColor(theme.color(key).value_or(Qt::black));
        m_hexes[wellKey(key, false)]->setText(theme.hex(key));
    }
    for (const QString& key : KelvoTheme::chromeKeys()) {
        m_wells[wellKey(key, true)]->setColor(theme.chromeColor(key).value_or(Qt::black));
        m_hexes[wellKey(key, true)]->setText(theme.chromeHex(key).value_or(QStringLiteral("—")));
    }
    for (QWidget* input : std::as_const(m_inputs))
        input->setEnabled(!readOnly);
    refreshError();
    schedulePreview();
}

void ThemeEditor::schedulePreview()
{
    // One edit saves, reloads and selects, each announcing: the preview (its
    // configuration, its coloured sample) is made once, on the next turn.
    if (std::exchange(m_previewScheduled, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh, so a change announced while the preview is being made
            // schedules another turn instead of being lost.
            m_previewScheduled = false;
            refreshPreview();
        },
        Qt::QueuedConnection);
}

void ThemeEditor::refreshError()
{
    const auto& error = m_parts.themes.lastError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void ThemeEditor::refreshPreview()
{
    if (!m_theme)
        return;
    m_preview->setInputs(*m_theme, m_parts.previewConfiguration());
}

// Called for each keystroke, and each one that leaves a non-blank name is saved. Trimming serves
// only for the blank test: spaces around a name are passed on as typed.
void ThemeEditor::setName(const QString& text)
{
    if (!m_theme || isReadOnly())
        return;
    // A blank name would make a file that no longer loads: keep the last one.
    if (Platform::trimmedWhitespace(text).isEmpty())
        return;
    m_lastName = text;
    KelvoTheme edited = *m_theme;
    edited.setName(text);
    apply(std::move(edited));
}

void ThemeEditor::restoreName()
{
    // After a blank entry the working copy still has the last name that was saved, as `setName`
    // returned early.
    if (m_theme && Platform::trimmedWhitespace(m_name->text()).isEmpty())
        m_name->setText(m_theme->file.name);
}

bool ThemeEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_name && event->type() == QEvent::FocusOut)
        restoreName();
    return QWidget::eventFilter(watched, event);
}

void ThemeEditor::setAppearance(Editor::ThemeFile::Appearance appearance)
{
    // The inputs are disabled for a read-only theme, but each setter checks too, so none of them
    // reaches `apply` for one.
    if (!m_theme || isReadOnly())
        return;
    KelvoTheme edited = *m_theme;
    edited.setAppearance(appearance);
    apply(std::move(edited));
}

void ThemeEditor::setSyntaxTheme(const QString& name)
{
    if (!m_theme || isReadOnly())
        return;
    KelvoTheme edited = *m_theme;
    edited.setSyntaxTheme(name.isEmpty() ? std::nullopt : std::optional(name));
    apply(std::move(edited));
}

void ThemeEditor::setFont(KelvoTheme::FontRole role, const QString& text)
{
    if (!m_theme || isReadOnly())
        return;
    KelvoTheme edited = *m_theme;
    edited.setFont(text, role);
    apply(std::move(edited));
}

void ThemeEditor::setColor(const QString& key, bool isChrome, const QColor& color)
{
    if (!m_theme || isReadOnly() || !color.isValid())
        return;
    // Colours given in another model, such as HSV, are converted before the hex text is made; an
    // invalid one changes nothing.
    const QColor srgb = color.toRgb();
    if (!srgb.isValid())
        return;
    KelvoTheme edited = *m_theme;
    const QString hex = Editor::ThemeColor::hexString(srgb);
    if (isChrome)
        edited.setChromeColor(hex, key);
    else
        edited.setColor(hex, key);
    apply(std::move(edited));
}

void ThemeEditor::apply(KelvoTheme edited)
{
    // `save` may return a theme that differs from the one passed in, so its result becomes the
    // working copy, not `edited`.
    KelvoTheme saved = m_parts.themes.save(std::move(edited));
    // Set before `select`, because that can come back through `setThemeID` with the same id. The
    // ids then match and the working copy is kept; with the old id in place, it would be loaded
    // again from the library.
    m_theme = saved;
    // The id the save wrote: a theme whose file name is no slug is saved under
    // the slug, and that is the file the editor goes on editing.
    m_themeID = saved.id;
    // The save has already made it current when it was: selecting it again
    // would have every view restyle twice for one step of a colour well.
    if (m_parts.themes.currentID() != saved.id)
        m_parts.themes.select(saved.id);
    // Needed even when nothing was selected, to show what the save made of the edit.
    refresh();
}

void ThemeEditor::duplicateToEdit()
{
    if (!m_theme)
        return;
    // If no copy could be made, the selection stays as it is; without a callback the copy exists
    // but is not opened here. Otherwise the callback is given the copy's id, and the editor
    // changes over when `setThemeID` is called with it.
    if (const auto copy = m_parts.themes.duplicate(m_theme->id); copy && m_onSelectTheme)
        m_onSelectTheme(copy->id);
}

QLineEdit& ThemeEditor::fontField(KelvoTheme::FontRole role) const
{
    return *m_fonts.at(role);
}

QAbstractButton& ThemeEditor::appearanceButton(Editor::ThemeFile::Appearance appearance) const
{
    return appearance == Editor::ThemeFile::Appearance::dark ? *m_dark : *m_light;
}

ColorWell* ThemeEditor::well(const QString& key, bool isChrome) const
{
    // Uses `find`, not `[]`, so asking for an unknown key gives null and adds no entry to the map.
    const auto found = m_wells.find(wellKey(key, isChrome));
    return found == m_wells.end() ? nullptr : found->second;
}

QLabel* ThemeEditor::hexLabel(const QString& key, bool isChrome) const
{
    const auto found = m_hexes.find(wellKey(key, isChrome));
    return found == m_hexes.end() ? nullptr : found->second;
}

} // namespace Kelvo
