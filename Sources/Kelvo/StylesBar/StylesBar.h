#pragma once

#include "Kelvo/StylesBar/BarControls.h"

#include <Editor/Model/DateCalendar.h>
#include <MarkdownEngine/Editing/MarkdownEditorCommand.h>
#include <MarkdownEngine/Editing/MarkdownFormatState.h>

#include <QtCore/QDateTime>
#include <QtWidgets/QWidget>

#include <functional>

namespace Kelvo {

struct EditorHandle;
class FormatStateModel;

// What the styles bar offers for a format state: its label, which controls
// are lit and the entries of its menus. Every entry's action hands its
// command to `send`. Pure.
namespace StylesBarEntries {

using Send = std::function<void(const MarkdownEngine::MarkdownEditorCommand&)>;

// "Body", or "Heading %lld" with the level.
QString paragraphLabel(const MarkdownEngine::MarkdownFormatState& state);
QList<BarMenuEntry> paragraph(const MarkdownEngine::MarkdownFormatState& state, const Send& send);
QList<BarMenuEntry> lists(const MarkdownEngine::MarkdownFormatState& state, const Send& send);
// Five insertions, a divider, three, a divider, the four dates. The dates
// are written at the moment of the click.
QList<BarMenuEntry> insertions(const Send& send, std::function<QDateTime()> now = {});
QList<BarMenuEntry> colors(const Send& send);
QList<BarMenuEntry> more(const MarkdownEngine::MarkdownFormatState& state, const Send& send);

bool isListLit(const MarkdownEngine::MarkdownFormatState& state);
bool isMoreLit(const MarkdownEngine::MarkdownFormatState& state);

// A date entry's text in the current locale: "Date" the long date, "Short
// Date" the medium one, "Date and Time" the long date and short time,
// "Time Only" the short time.
struct DateEntry {
    const char* title;
    Editor::DateCalendar::Style dateStyle;
    Editor::DateCalendar::Style timeStyle;
};
const QList<DateEntry>& dateEntries();
QString dateText(const DateEntry& entry, const QDateTime& moment);

} // namespace StylesBarEntries

// The formatting bar below the editor: the paragraph style menu, bold,
// italic and link, the list, insert, colour and more menus, lit from the
// format state at the caret. Every choice is sent to the live editor
// through the handle and does nothing without one. Main thread only.
class StylesBar final : public QWidget {
    Q_OBJECT
public:
    StylesBar(FormatStateModel& model, EditorHandle& handle, QWidget* parent = nullptr);

    void setTheme(const Editor::KelvoTheme& theme);

    // The controls in bar order, for the screen's tests and pictures.
    BarMenu* paragraphMenu() const { return m_paragraph; }
    BarButton* boldButton() const { return m_bold; }
    BarButton* italicButton() const { return m_italic; }
    BarButton* linkButton() const { return m_link; }
    BarMenu* listMenu() const { return m_list; }
    BarMenu* insertMenu() const { return m_insert; }
    BarMenu* colorMenu() const { return m_color; }
    BarMenu* moreMenu() const { return m_more; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void send(const MarkdownEngine::MarkdownEditorCommand& command);

    FormatStateModel& m_model;
    EditorHandle& m_handle;
    Editor::KelvoTheme m_theme;
    BarMenu* m_paragraph;
    BarButton* m_bold;
    BarButton* m_italic;
    BarButton* m_link;
    BarMenu* m_list;
    BarMenu* m_insert;
    BarMenu* m_color;
    BarMenu* m_more;
    QList<ThemedDivider*> m_dividers;
    ThemedDivider* m_topLine;
};

} // namespace Kelvo
