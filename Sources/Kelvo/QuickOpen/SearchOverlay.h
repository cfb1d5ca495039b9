#pragma once

#include <Editor/Search/QuickOpenRanking.h>
#include <Editor/Themes/KelvoTheme.h>

#include <QtCore/QAbstractListModel>

#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>

#include <functional>
#include <optional>

class QVariantAnimation;

// What quick open and the template picker share: the field that drives the
// model with its keys, the result list with its moving highlight, and the
// overlay that dims the window's content and hosts the panel.
namespace Kelvo {

// A panel's ranked notes as list rows, read from its model: the file's name
// as the display text (direction controls written out), the name itself, its
// folder and the matched character positions in the name.
class MatchRows final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { folderRole = Qt::UserRole + 1, hitsRole, nameRole };
    using Matches = std::function<const QList<Editor::QuickOpenRanking::Match>&()>;

    MatchRows(Matches matches, QObject* parent);
    // The model's matches changed: every row is read again.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Matches m_matches;
};

// A plain search field (no frame, no fill) whose keys drive a panel's
// model: Return submits, the arrows step the highlight, Escape closes. The
// keys are the field's even where a window shortcut uses them.
class SearchField final : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

signals:
    void submitted();
    void stepped(int step);
    void cancelled();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The result rows of a search panel: never focused (the keys stay with the
// field), inset 4 points above and below, at most `maximumHeight` tall, the
// highlighted row behind a menu selection that slides to the next
// highlighted row over the feedback animation (jumps under reduce motion).
class SearchResultList final : public QListView {
    Q_OBJECT
public:
    static constexpr int inset = 4;

    SearchResultList(int maximumHeight, QWidget* parent = nullptr);

    void setTheme(const Editor::KelvoTheme& theme);
    // The highlighted row; a slide only when `animated` and the row was
    // on the list already (a fresh list starts with its highlight in place).
    void setHighlight(int row, bool animated);
    int highlight() const { return m_highlight; }
    // The rows' height plus the insets, at most the maximum.
    int fittingHeight() const;
    // Ends the highlight's slide at once (tests, pictures).
    void finishAnimation();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF rowRect(int row) const;

    int m_maximumHeight;
    Editor::KelvoTheme m_theme;
    int m_highlight = -1;
    std::optional<QRectF> m_slideFrom;
    double m_slide = 1;
    QVariantAnimation* m_animation;
};

// A panel over a content widget: a backdrop of black at 6 % over the whole
// content whose click calls `closeRequested`, and the panel at the top
// centre, its surface 40 points below the top edge (the panel keeps a
// margin of `shadowMargin` around its surface for the shadow). Both fade in and out over the
// navigation animation; on the way out the panel shrinks to 0.98 about its
// top edge unless reduce motion is on. Hidden, the overlay takes no clicks.
// While it is presented, Escape anywhere in its window (a find bar opened
// under it holding the focus, say) also calls `closeRequested`: the panel
// is the topmost thing on screen, so it leaves first.
class SearchOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int topOffset = 40;
    static constexpr double backdropOpacity = 0.06;
    static constexpr int shadowMargin = 12;

    SearchOverlay(QWidget& content, QWidget* panel);

    QWidget& panel() const { return *m_panel; }
    // Shown and taking clicks (not fading out).
    bool isPresented() const { return m_presented; }
    // Puts the panel on screen and gives the field the focus, its text
    // selected so that typing replaces the last query.
    void present(QLineEdit* field);
    // Takes the panel away; the focus goes back where it was before.
    void dismiss();
    // Ends a fade at once (tests, pictures).
    void finishAnimation();

    std::function<void()> closeRequested;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void place();
    void setProgress(double progress);

    QWidget& m_content;
    QWidget* m_panel;
    QPointer<QWidget> m_focusBefore;
    bool m_presented = false;
    double m_progress = 0;
    QPixmap m_leaving; // the panel as it was, drawn while it fades out
    QVariantAnimation* m_animation;
};

} // namespace Kelvo
