#pragma once

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>
#include <MarkdownEngine/Layout/StableLineMetrics.h>
#include <MarkdownEngine/MarkdownEditorTheme.h>

#include <Platform/Text/LayoutManager.h>

#include <QtCore/QHash>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <functional>
#include <optional>
#include <vector>

namespace MarkdownEngine {

// An attachment that may take the whole row it stands on (diagrams). The
// styling's attachments implement it; others never own their row.
class RowOwningAttachment {
public:
    virtual ~RowOwningAttachment();
    virtual bool ownsItsRow() const = 0;
};

bool attachmentOwnsItsRow(const Platform::TextAttachment& attachment);

// The live editor's layout manager and its own delegate: it collapses hidden
// markers, makes room for attachments, evens out line heights across fonts,
// and draws quote bars, code boxes, list markers, checkboxes, rules, table
// grids, attachments and (dimmed in focus mode) the glyphs, all from the
// fragment store of the last styling pass.
class MarkdownTextViewLayoutManager : public Platform::LayoutManager, public Platform::LayoutManagerDelegate {
public:
    using Fragment = MarkdownEditorFragment;
    using Role = MarkdownEditorFragmentRole;

    struct AttachmentEntry {
        Platform::TextRange range;
        Platform::TextAttachmentPointer attachment;
    };

    // One non-blank line of a table fragment drawn as a grid.
    struct TableGridRow {
        QRectF band;
        std::vector<qreal> pipes;
        bool isSeparator = false;
    };

    // A stretch of glyphs drawn at one opacity in focus mode.
    struct FocusRun {
        Platform::TextRange range;
        qreal opacity = 1.0;
        friend bool operator==(const FocusRun&, const FocusRun&) = default;
    };

    // The installed fragments grouped by role (body and paragraph left out), in
    // store order. Built per role on first use: a keystroke installs a store
    // twice, and drawing asks for one role only.
    class DecorationIndex {
    public:
        using Hash = QHash<Role, std::vector<Fragment>>;
        void reset(MarkdownEditorFragmentStore store);
        Hash::const_iterator constFind(Role role) const;
        Hash::const_iterator constEnd() const { return m_byRole.constEnd(); }
        bool contains(Role role) const { return constFind(role) != constEnd(); }
        std::vector<Fragment> value(Role role) const;
        // Every role at once.
        const Hash& all() const;

    private:
        MarkdownEditorFragmentStore m_store;
        mutable Hash m_byRole;
        mutable std::array<bool, MarkdownEditorFragmentRoles::count> m_built{};
    };

    // What a character becomes when glyphs are generated.
    enum class GlyphKind { normal, null, control };

    static constexpr qreal focusedOpacity = 1.0;
    static constexpr qreal dimmedOpacity = 0.35;

    MarkdownTextViewLayoutManager();

    const MarkdownEditorConfiguration& config() const { return m_config; }
    void setConfig(MarkdownEditorConfiguration config);
    const MarkdownEditorFragmentStore& fragments() const { return m_fragments; }

    // After a full styling pass: install and redo every glyph and decoration.
    void update(const MarkdownEditorFragmentStore& store, const MarkdownEditorTheme& theme);
    // After a selection-only pass: install and redo only the given ranges.
    void updateSelection(const MarkdownEditorFragmentStore& store,
                         const std::vector<Platform::TextRange>& affectedRanges);
    // After a pass that restyled only the given ranges: install them and
    // repaint redrawnRanges, the parts whose fragments changed (the storage
    // lays out and repaints again the runs it rewrote).
    void updateRestyled(const MarkdownEditorFragmentStore& store, const QList<Platform::TextRange>& restyledRanges,
                        const QList<Platform::TextRange>& redrawnRanges);
    // Before the text view lets a replacement happen: moves the installed
    // fragments with the edit so decorations stay on their characters.
    void prepareForTextReplacement(Platform::TextRange range, qsizetype insertedLength);
    // Told of the adjusted store after prepareForTextReplacement (the text view
    // keeps its own copy and counts a revision).
    void setFragmentsAdjustedHandler(std::function<void(const MarkdownEditorFragmentStore&)> handler)
    {
        m_fragmentsAdjusted = std::move(handler);
    }

    const std::vector<AttachmentEntry>& attachments() const { return m_attachmentEntries; }
    std::vector<Platform::TextRange> collapsed() const { return collapsedRanges(); }
    const DecorationIndex& decorationsByRole() const { return m_decorationsByRole; }
    GlyphKind glyphKind(qsizetype characterIndex) const;
    std::optional<AttachmentEntry> attachmentRun(qsizetype characterIndex) const;

    using StableMetrics = StableLineMetrics;
    StableMetrics stableLineMetrics(const QFont& font) { return measureStableLineMetrics(font); }
    static bool isFormula(const Platform::TextAttributes& attributes);

    // Focus mode.
    const std::vector<Platform::TextRange>& focusedParagraphRanges() const { return m_focusedParagraphRanges; }
    void setFocusedParagraphRanges(std::vector<Platform::TextRange> ranges);
    std::vector<Platform::TextRange> drawableGlyphRanges(Platform::TextRange range) const;
    std::vector<FocusRun> focusDrawingRuns(Platform::TextRange range) const;

    // Decoration geometry, in text-container coordinates.
    std::optional<QRectF> ruleDrawingRect(const Fragment& fragment);
    std::optional<QRectF> listDecorationRect(const Fragment& fragment);
    std::optional<qreal> listContentBaseline(const Fragment& fragment);
    std::optional<QRectF> drawingRect(const Fragment& fragment);
    std::optional<QRectF> lineRect(const Fragment& fragment);
    std::optional<QRectF> attachmentDrawingRect(const Fragment& fragment);
    std::vector<TableGridRow> tableGridRows(const Fragment& fragment);
    // The checkbox under a point (with 4 points of slop on every side).
    std::optional<Fragment> taskCheckbox(QPointF point);
    std::optional<qsizetype> attachmentCharacterIndex(QPointF point);
    Platform::TextAttachmentPointer attachment(qsizetype characterIndex) const;

    // Device pixels per point for snapping grid lines; by default the primary
    // screen's ratio, or 2 without a screen.
    void setBackingScale(std::optional<qreal> scale) { m_backingScale = scale; }
    qreal backingScale() const;
    qreal snap(qreal value) const;

    // Drawing entry points (the platform's passes call them through the delegate).
    void draw(QPainter* painter, const Fragment& fragment, QPointF origin);
    void drawTableGrid(QPainter* painter, const Fragment& fragment, QPointF origin);

    // Platform::LayoutManagerDelegate
    QRectF attachmentBounds(const Platform::LayoutManager&, qsizetype characterIndex, qreal proposedLineWidth) override;
    bool adjustLineFragment(const Platform::LayoutManager&, Platform::TextRange characters, QRectF& rect,
                            QRectF& usedRect, qreal& baseline) override;
    // A grid table's row: each cell after the first begins after its opening pipe.
    std::vector<qsizetype> cellStarts(const Platform::LayoutManager&, Platform::TextRange paragraph,
                                      qsizetype columnCount) override;
    void drawBackground(Platform::LayoutManager&, QPainter* painter, Platform::TextRange characters,
                        QPointF origin) override;
    void fillBackgroundRects(Platform::LayoutManager& manager, QPainter* painter, const std::vector<QRectF>& rects,
                             Platform::TextRange characters, const QColor& color) override;
    void drawGlyphs(Platform::LayoutManager& manager, QPainter* painter, Platform::TextRange characters,
                    QPointF origin) override;

    using Platform::LayoutManager::draw;

private:
    void install(const MarkdownEditorFragmentStore& store);
    // After a pass that restyled only the given ranges: hidden ranges and
    // pictures are derived again there alone, the rest having moved along
    // with the edits.
    void installRestyled(const MarkdownEditorFragmentStore& store, const QList<Platform::TextRange>& restyledRanges);
    // The collapsing fragments a walk over a window met, and the window
    // grown to hold them (an empty window: none walked).
    struct HiddenWalk {
        Platform::TextRange window;
        std::vector<Platform::TextRange> hidden;
        Platform::TextRange grown;
    };
    // walked: for each restyled range, the walk installRestyled made over it, taken
    // where the collapsed ranges leave that window as it was.
    void collapseRestyled(const QList<Platform::TextRange>& restyledRanges, std::vector<HiddenWalk> walked);
    // Measures again the lines of pictures that changed in place (an image became ready).
    void invalidateChangedAttachments(const std::vector<AttachmentEntry>& attachments);
    // The store only followed a character edit (replaced, before the edit,
    // by delta more characters) about to reach the storage, which lays out
    // the paragraphs it touches itself.
    void installMovedByEdit(const MarkdownEditorFragmentStore& store, Platform::TextRange replaced, qsizetype delta);
    std::vector<Platform::AttachmentRun> attachmentRuns() const;
    void invalidateDecorations();
    void invalidateGlyphsForChangedFragments(qsizetype start, qsizetype layoutEnd);
    QFont bodyFont() const { return m_config.bodyFont(); }
    QFont attachmentFont(Platform::TextRange range) const;
    Platform::TextRange clipToText(Platform::TextRange range) const;
    qsizetype textLength() const;

    std::optional<QRectF> paintedBox(QPainter* painter, const Fragment& fragment, QPointF origin, qreal margin);
    void drawQuote(QPainter* painter, const Fragment& fragment, QPointF origin);
    void drawFence(QPainter* painter, const Fragment& fragment, QPointF origin);
    // Whether the paint's area reaches left of the list item's indent, where
    // its marker or checkbox is drawn.
    bool paintReachesListMarker(QPainter* painter, const Fragment& fragment, QPointF origin) const;
    void drawBullet(QPainter* painter, const Fragment& fragment, QPointF origin);
    void drawCheckbox(QPainter* painter, const Fragment& fragment, QPointF origin);
    void drawAttachment(QPainter* painter, const Fragment& fragment, QPointF origin);
    std::optional<qsizetype> listContentLocation(const Fragment& fragment) const;
    std::optional<QFont> listContentFont(const Fragment& fragment) const;
    bool coversOnlyHiddenText(QRectF rect, QPointF origin, Platform::TextRange range);
    std::optional<QRectF> textBox(QRectF rect, QPointF origin, Platform::TextRange range);

    // What install derives from one run of the store's fragments, kept while
    // later stores share that run (positions as the run stores them).
    struct RunDerived {
        std::weak_ptr<const std::vector<Fragment>> list;
        std::uint32_t end = 0;
        std::vector<Platform::TextRange> collapsed;
        std::vector<AttachmentEntry> attachments;
        std::uint64_t installed = 0; // the install that last met the run
    };

    MarkdownEditorConfiguration m_config;
    MarkdownEditorFragmentStore m_fragments;
    std::unordered_map<const Fragment*, RunDerived> m_derivedByRun; // keyed by the run's first fragment
    std::uint64_t m_installCount = 0;
    std::vector<AttachmentEntry> m_attachmentEntries; // sorted by location
    DecorationIndex m_decorationsByRole;
    std::vector<Platform::TextRange> m_focusedParagraphRanges;
    std::optional<qreal> m_backingScale;
    std::function<void(const MarkdownEditorFragmentStore&)> m_fragmentsAdjusted;
    QPointF m_drawOrigin;                 // the origin of the paint in progress
    Platform::TextRange m_drawCharacters; // the characters of the paint in progress
};

} // namespace MarkdownEngine
