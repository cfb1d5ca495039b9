#include "Kelvo/StylesBar/StylesBar.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/StylesBar/FormatStateModel.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <MarkdownEngine/MarkdownCallout.h>
#include <MarkdownEngine/MarkdownTextColor.h>

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

namespace Kelvo {

namespace StylesBarEntries {

namespace C = MarkdownEngine::MarkdownEditorCommands;
using MarkdownEngine::MarkdownEditorCommand;
using MarkdownEngine::MarkdownFormatState;
using Item = BarMenuEntries::Item;
using Style = Editor::DateCalendar::Style;

namespace {

QString tr(const char* key, const QVariantList& arguments = {})
{
    return Editor::Localized::string(QString::fromUtf8(key), arguments);
}

BarMenuEntry item(const QString& title, bool isOn, const Send& send, MarkdownEditorCommand command)
{
    return Item{title, isOn, [send, command] { send(command); }};
}

QString headingTitle(int level)
{
    return tr("Heading %lld", {qlonglong(level)});
}

} // namespace

QString paragraphLabel(const MarkdownFormatState& state)
{
    return state.headingLevel < 1 ? tr("Body") : headingTitle(state.headingLevel);
}

QList<BarMenuEntry> paragraph(const MarkdownFormatState& state, const Send& send)
{
    QList<BarMenuEntry> entries{item(tr("Body"), state.headingLevel == 0, send, C::Heading{0}),
                                BarMenuEntries::Divider{}};
    for (int level = 1; level <= 6; ++level)
        entries << item(headingTitle(level), state.headingLevel == level, send, C::Heading{level});
    return entries;
}

QList<BarMenuEntry> lists(const MarkdownFormatState& state, const Send& send)
{
    return {item(tr("Bulleted List"), state.isBulletList, send, C::BulletList{}),
            item(tr("Numbered List"), state.isOrderedList, send, C::OrderedList{}),
            item(tr("To-Do"), state.isTodo, send, C::TaskList{}), BarMenuEntries::Divider{},
            item(tr("Toggle To-Do Done"), false, send, C::ToggleTaskCheckbox{})};
}

const QList<DateEntry>& dateEntries()
{
    static const QList<DateEntry> entries{{"Date", Style::long_, Style::none},
                                          {"Short Date", Style::medium, Style::none},
                                          {"Date and Time", Style::long_, Style::short_},
                                          {"Time Only", Style::none, Style::short_}};
    return entries;
}

QString dateText(const DateEntry& entry, const QDateTime& moment)
{
    return Editor::DateCalendar::current().format(moment, entry.dateStyle, entry.timeStyle);
}

QList<BarMenuEntry> insertions(const Send& send, std::function<QDateTime()> now)
{
    if (!now)
        now = [] { return QDateTime::currentDateTime(); };
    QList<BarMenuEntry> entries{item(tr("Image"), false, send, C::Image{}),
                                item(tr("Insert Table"), false, send, C::Table{3, 3}),
                                item(tr("Wiki Link"), false, send, C::WikiLink{}),
                                item(tr("Insert Footnote"), false, send, C::Footnote{}),
                                item(tr("Divider"), false, send, C::ThematicBreak{}),
                                BarMenuEntries::Divider{},
                                item(tr("Inline Math"), false, send, C::InlineLatex{}),
                                item(tr("Math Block"), false, send, C::BlockLatex{}),
                                item(tr("YAML Front Matter"), false, send, C::FrontMatter{QStringLiteral("title")}),
                                BarMenuEntries::Divider{}};
    for (const DateEntry& date : dateEntries()) {
        // Formatted when chosen, so a bar drawn before midnight writes the new day.
        entries << Item{tr(date.title), false, [send, now, date] { send(C::InsertText{dateText(date, now())}); }};
    }
    return entries;
}

QList<BarMenuEntry> colors(const Send& send)
{
    QList<BarMenuEntry> entries;
    for (const auto color : MarkdownEngine::MarkdownTextColors::allCases) {
        const MarkdownEditorCommand command = C::TextColor{MarkdownEngine::MarkdownTextColors::hex(color)};
        entries << BarMenuEntries::Swatch{Editor::Localized::string(MarkdownEngine::MarkdownTextColors::title(color)),
                                          MarkdownEngine::MarkdownTextColors::color(color),
                                          [send, command] { send(command); }};
    }
    entries << BarMenuEntries::Divider{} << item(tr("Remove Color"), false, send, C::TextColor{std::nullopt});
    return entries;
}

QList<BarMenuEntry> more(const MarkdownFormatState& state, const Send& send)
{
    QList<BarMenuEntry> entries{item(tr("Strikethrough"), state.isStrikethrough, send, C::Strikethrough{}),
                                item(tr("Highlight"), state.isHighlight, send, C::Highlight{}),
                                item(tr("Inline Code"), state.isInlineCode, send, C::InlineCode{}),
                                BarMenuEntries::Divider{},
                                item(tr("Quote"), state.isBlockquote, send, C::Blockquote{}),
                                item(tr("Code Block"), state.isCodeBlock, send, C::CodeBlock{}),
                                BarMenuEntries::Divider{}};
    for (const auto callout : MarkdownEngine::MarkdownCallouts::allCases)
        entries << item(Editor::localizedTitle(callout), false, send, C::Callout{callout});
    return entries;
}

bool isListLit(const MarkdownFormatState& state)
{
    return state.isBulletList || state.isOrderedList || state.isTodo;
}

bool isMoreLit(const MarkdownFormatState& state)
{
    return state.isStrikethrough || state.isHighlight || state.isInlineCode || state.isBlockquote || state.isCodeBlock;
}

} // namespace StylesBarEntries

StylesBar::StylesBar(FormatStateModel& model, EditorHandle& handle, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_handle(handle)
{
    setObjectName(QStringLiteral("StylesBar"));
    setAccessibleName(tr("Formatting"));
    namespace C = MarkdownEngine::MarkdownEditorCommands;
    namespace Symbol = Editor::KelvoSymbol;
    const auto sending
        = [this](MarkdownEngine::MarkdownEditorCommand command) { return [this, command] { send(command); }; };
    m_paragraph = new BarMenu(QString(), QString(), tr("Paragraph Style"), this);
    m_bold = new BarButton(Symbol::bold, tr("Bold"), sending(C::Bold{}), this);
    m_italic = new BarButton(Symbol::italic, tr("Italic"), sending(C::Italic{}), this);
    m_link = new BarButton(Symbol::link, tr("Link"), sending(C::Link{}), this);
    m_list = new BarMenu(QString(), Symbol::bulletList, tr("List"), this);
    m_insert = new BarMenu(QString(), Symbol::insert, tr("Insert"), this);
    m_color = new BarMenu(QString(), Symbol::textColor, tr("Text Color"), this);
    m_more = new BarMenu(QString(), Symbol::more, tr("More Formatting"), this);
    for (int i = 0; i < 2; ++i)
        m_dividers << new ThemedDivider(true, this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(4);
    layout->addStretch(1);
    layout->addWidget(m_paragraph);
    layout->addWidget(m_dividers[0]);
    layout->addWidget(m_bold);
    layout->addWidget(m_italic);
    layout->addWidget(m_link);
    layout->addWidget(m_list);
    layout->addWidget(m_dividers[1]);
    layout->addWidget(m_insert);
    layout->addWidget(m_color);
    layout->addWidget(m_more);
    layout->addStretch(1);
    // Over the top edge, outside the layout.
    m_topLine = new ThemedDivider(false, this);

    connect(&m_model, &FormatStateModel::stateChanged, this, &StylesBar::refresh);
    refresh();
}

void StylesBar::send(const MarkdownEngine::MarkdownEditorCommand& command)
{
    // Nothing without a live editor; the text view itself refuses while an
    // input method composes.
    m_handle.perform(command);
}

void StylesBar::refresh()
{
    using namespace StylesBarEntries;
    const MarkdownEngine::MarkdownFormatState& state = m_model.state();
    const Send sendCommand = [this](const MarkdownEngine::MarkdownEditorCommand& command) { send(command); };
    m_paragraph->setLabel(paragraphLabel(state));
    m_paragraph->setEntries(paragraph(state, sendCommand));
    m_bold->setOn(state.isBold);
    m_italic->setOn(state.isItalic);
    m_link->setOn(state.isLink);
    m_list->setOn(isListLit(state));
    m_list->setEntries(lists(state, sendCommand));
    m_insert->setEntries(insertions(sendCommand));
    m_color->setEntries(colors(sendCommand));
    m_more->setOn(isMoreLit(state));
    m_more->setEntries(more(state, sendCommand));
}

void StylesBar::setTheme(const Editor::KelvoTheme& theme)
{
    // The editor area hands the theme over on every keystroke: only a new
    // one repaints the bar.
    if (theme == m_theme)
        return;
    m_theme = theme;
    for (BarControl* control :
         std::initializer_list<BarControl*>{m_paragraph, m_bold, m_italic, m_link, m_list, m_insert, m_color, m_more})
        control->setTheme(theme);
    for (ThemedDivider* divider : m_dividers)
        divider->setTheme(theme);
    m_topLine->setTheme(theme);
    update();
}

void StylesBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_topLine->setGeometry(0, -2, width(), 5);
    m_topLine->raise();
}

void StylesBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A theme that names no surface gets its own appearance's, never the
    // desktop's: its ink is the theme's.
    painter.fillRect(rect(), ChromeColors::surface(&m_theme));
}

} // namespace Kelvo
