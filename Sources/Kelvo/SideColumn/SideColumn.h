#pragma once

#include "Kelvo/SideColumnModels/EditorSide.h"

#include <Editor/Settings/EditorSettings.h>
#include <Editor/Themes/KelvoTheme.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Core/CoalescedCall.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>
#include <utility>

class QVariantAnimation;
class QVBoxLayout;

namespace Kelvo {

class BacklinksPanel;
class OpenDocuments;
class OutlinePanelView;

// The column beside the editor about the open note: its outline, its
// backlinks and unlinked mentions, then further sections (the local graph
// goes there). It reads the open notes and the side model and changes
// nothing itself: a heading goes to `EditorSide::reveal`, a backlink to its
// `openHit`, a mention to its `linkMention`. Main thread only.
class SideColumn final : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 210;
    static constexpr int sectionHeight = 230; // a section added below the backlinks

    SideColumn(EditorSidePlacement side, const QString& toolbarID, const OpenDocuments& open,
               Editor::ThemeLibrary& themes, EditorSide& model, QWidget* parent = nullptr);
    ~SideColumn() override;

    EditorSidePlacement side() const { return m_side; }
    OutlinePanelView& outlinePanel() const { return *m_outline; }
    BacklinksPanel& backlinksPanel() const { return *m_backlinks; }

    // A section at the bottom of the column, after a divider, 230 points
    // high (the local graph of the open note). The column takes it over.
    void addSection(QWidget* section);
    const QList<QPointer<QWidget>>& sections() const { return m_sections; }

    // Re-reads the state now (normally once per turn after it announces).
    void refresh();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* divider();
    void scheduleRefresh();

    EditorSidePlacement m_side;
    const OpenDocuments& m_open;
    Editor::ThemeLibrary& m_themes;
    EditorSide& m_model;
    QVBoxLayout* m_layout;
    OutlinePanelView* m_outline;
    BacklinksPanel* m_backlinks;
    QList<QPointer<QWidget>> m_sections;
    QList<QWidget*> m_dividers;
    Platform::CoalescedCall m_refreshCall{this, [this] { refresh(); }};
    bool m_refreshWhenShown = false;
    // The theme and contrast the panels were last inked with.
    std::optional<std::pair<Editor::KelvoTheme, bool>> m_inked;
};

// The editor area's trailing edge: a hairline and the side column, shown
// while the column is asked for and a note is open. It slides in and out
// over the navigation animation, or jumps under reduce motion. Asking is
// the outline setting, which focus mode overrides (and then never writes).
// Main thread only.
class OwnSideColumn final : public QWidget {
    Q_OBJECT
public:
    OwnSideColumn(EditorSidePlacement side, const OpenDocuments& open, Editor::ThemeLibrary& themes,
                  Editor::EditorSettings& settings, EditorSide& model, const QString& toolbarID,
                  QWidget* parent = nullptr);
    ~OwnSideColumn() override;

    // The presentation: the outline setting, unless focus mode is on.
    bool isPresented() const;
    void setPresented(bool presented);
    // Presented and a note is open: where the column is heading.
    bool isShown() const { return m_shown; }

    SideColumn& column() const { return *m_column; }
    // Ends a running slide at once (tests, and a window being resized).
    void finishAnimation();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void setShownWidth(int width);

    const OpenDocuments& m_open;
    Editor::ThemeLibrary& m_themes;
    Editor::EditorSettings& m_settings;
    SideColumn* m_column;
    QVariantAnimation* m_animation;
    bool m_shown = false;
    int m_width = 0;
};

} // namespace Kelvo
