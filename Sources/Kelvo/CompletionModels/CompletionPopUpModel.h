#pragma once

#include <MarkdownEngine/Coordinator/InlineSelection.h>

#include <QtCore/QObject>
#include <QtCore/QRectF>

#include <initializer_list>
#include <optional>

namespace Kelvo {

// What the wiki-link, slash-menu and tag pop-ups share: the highlight, the anchor
// below the caret, visibility, and the construct and note they were last
// opened for. An update publishes anchor, matches, selection (only when it
// fell past the end) and visibility, in that order; close publishes
// visibility, matches, selection and anchor, or nothing when already closed.
// Every publication announces `changed` first. Main thread only.
class CompletionPopUpModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(int selection READ selection NOTIFY selectionChanged)

public:
    static constexpr qsizetype limit = 8;

    bool isVisible() const { return m_isVisible; }
    int selection() const { return m_selection; }
    // The caret rectangle moved down by its own height (editor-area
    // coordinates, y growing downwards); none without a caret rectangle.
    const std::optional<QRectF>& anchor() const { return m_anchor; }
    const std::optional<MarkdownEngine::InlineSelectionState>& inlineSelection() const { return m_inlineSelection; }
    const QString& documentId() const { return m_documentId; }
    virtual qsizetype matchCount() const = 0;

    // Shows the pop-up as it stands (the key routing's tests).
    void show();
    // Moves the highlight by a signed step, wrapping; nothing while hidden or empty.
    void move(int step);
    // Highlights a row that exists; other indices change nothing.
    void choose(int index);
    // Hides and empties the pop-up; the construct and note identity stay.
    void close();

signals:
    void changed();
    void isVisibleChanged();
    void matchesChanged();
    void selectionChanged();
    void anchorChanged();

protected:
    explicit CompletionPopUpModel(QObject* parent)
        : QObject(parent)
    {
    }

    // The first steps of an update: stores the note identity, closes for a
    // construct of another kind (false), else stores it and publishes the anchor.
    bool beginUpdate(const std::optional<MarkdownEngine::InlineSelectionState>& selection, const QString& documentId,
                     std::initializer_list<MarkdownEngine::InlineSelectionKind> kinds,
                     const std::optional<QRectF>& caretRect);
    // The last steps, after the matches are published.
    void endUpdate();
    // The highlighted row and the construct when a commit may give a result.
    bool canCommit() const;
    // Subclasses publish their matches through this.
    template <typename Assign> void publishMatches(Assign assign)
    {
        emit changed();
        assign();
        emit matchesChanged();
    }
    virtual void clearMatches() = 0;

private:
    void setVisible(bool visible);
    void setSelection(int selection);
    void setAnchor(std::optional<QRectF> anchor);

    bool m_isVisible = false;
    int m_selection = 0;
    std::optional<QRectF> m_anchor;
    std::optional<MarkdownEngine::InlineSelectionState> m_inlineSelection;
    QString m_documentId;
};

} // namespace Kelvo
