#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QDateTime>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QVariantAnimation;

namespace Editor {
class ThemeLibrary;
} // namespace Editor

namespace Kelvo {

// What a recent note's card does with it: open it, or drop it from the
// recent list (which rebuilds the cards).
struct RecentNoteActions {
    std::function<void(const Platform::FileURL&)> open;
    std::function<void(const Platform::FileURL&)> remove;
};

// One recent note as a card: a header band in its folder's colour, the
// note's name and folder, a few lines of its text and the date it changed.
// The text and date load off the main thread when the card is first shown.
// A click opens the note; the context menu reveals it or drops it from the
// recent list.
class RecentDocumentCard final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int height = 190; // 48 of band, 142 of body

    // The preview's text laid out for the card: its own line breaks kept,
    // wrapped to the width, at most four lines and only whole lines that fit
    // the room, one below the other.
    class PreviewLines {
    public:
        static constexpr qsizetype maximumLines = 4;
        PreviewLines(const QString& preview, const QFont& font, double width, double room);
        double height() const { return m_height; }
        // Each line's rectangle, relative to the top left of the preview.
        QList<QRectF> rects() const;
        void draw(QPainter& painter, const QPointF& origin) const;

    private:
        std::shared_ptr<QTextLayout> m_layout;
        QList<QTextLine> m_lines;
        double m_height = 0;
    };

    RecentDocumentCard(const Editor::ThemeLibrary& themes, RecentNoteActions actions, const Platform::FileURL& url,
                       QWidget* parent = nullptr);

    const Platform::FileURL& url() const { return m_url; }
    const QString& preview() const { return m_preview; }
    const std::optional<QDateTime>& modified() const { return m_modified; }
    QString title() const;
    QString folderName() const;
    // "Modified %@" with the short date, or empty without a date.
    QString modifiedText() const;
    // The context menu's items: "Show in Finder", "Remove from Recent".
    void fillContextMenu(QMenu& menu);
    // How far the hover and the press have eased in, 0…1 (the feedback animation).
    double hoverProgress() const { return m_hover.value; }
    double pressProgress() const { return m_press.value; }
    // How far the card is lifted, in points: up to 1 while hovered, never under reduce motion.
    double lift() const;

signals:
    void loaded();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A value easing towards 0 or 1 over the feedback animation.
    struct Eased {
        double value = 0;
        QVariantAnimation* animation = nullptr;
    };
    void ease(Eased& eased, bool on);
    void load();
    void loadPreview(const std::optional<QDateTime>& date);

    const Editor::ThemeLibrary& m_themes;
    RecentNoteActions m_actions;
    Platform::FileURL m_url;
    QString m_preview;
    std::optional<QDateTime> m_modified;
    bool m_loadStarted = false;
    Eased m_hover;
    Eased m_press;
    bool m_pressTarget = false;
};

// The recent notes as cards in adaptive columns of 200 to 240 points with
// 12 points between columns and rows, leading-aligned.
class RecentDocumentsGrid final : public QWidget {
    Q_OBJECT
public:
    RecentDocumentsGrid(const Editor::ThemeLibrary& themes, const RecentNoteActions& actions,
                        const QList<Platform::FileURL>& urls, QWidget* parent = nullptr);

    const QList<RecentDocumentCard*>& cards() const { return m_cards; }
    // How many columns fit a width.
    static int columns(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<RecentDocumentCard*> m_cards;
};

} // namespace Kelvo
