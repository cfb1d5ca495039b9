/*
 * Turns clicks and pointer movement into editor actions. A press first looks for a web link under
 * the pointer, then for a task checkbox the layout manager finds at that point, then for the
 * fragment at the character there; what none of them takes goes to the platform view. Points
 * arrive in viewport coordinates and lose textContainerOrigin() before the layout is asked about
 * them. The delegate is held weakly, so it is locked for each action and may be gone.
 */
#include "MarkdownEngine/TextView/MarkdownTextView.h"

#include "MarkdownEngine/Core/MarkdownWebLinks.h"
#include "MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h"

#include <QtGui/QMouseEvent>

namespace MarkdownEngine {

using Platform::TextRange;
namespace TextAttribute = Platform::TextAttribute;
using Role = MarkdownEditorFragmentRole;

// The attribute holds the role as its raw string. A missing value, a value of another type and an
// unknown name all count as ordinary text, so they do not stop a link from opening. The markers
// do: clicking a bracket or the destination edits the source instead of following the link.
bool MarkdownTextView::isSourceMarker(const Platform::AttributeValue* value)
{
    const QString* name = value ? std::get_if<QString>(value) : nullptr;
    if (!name)
        return false;
    const auto role = MarkdownEditorFragmentRoles::fromRawValue(*name);
    if (!role)
        return false;
    switch (*role) {
    case Role::linkMarker:
    case Role::linkDestination:
    case Role::emphasisMarker:
    case Role::codeMarker:
    case Role::directiveMarker:
    case Role::escapeMarker:
        return true;
    default:
        return false;
    }
}

std::pair<QString, std::optional<QString>> MarkdownTextView::wikiTarget(const QString& target)
{
    // The display part is cut off first, so a # inside it is not taken for a heading:
    // "Note#Part|C#" gives "Note" and "Part". The first # splits the rest, "#Part" gives an empty
    // name with a heading, and "Note#" gives no heading at all.
    const QString withoutDisplay = target.section(QLatin1Char('|'), 0, 0);
    const qsizetype hash = withoutDisplay.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return {withoutDisplay.trimmed(), std::nullopt};
    const QString heading = withoutDisplay.mid(hash + 1).trimmed();
    return {withoutDisplay.left(hash).trimmed(), heading.isEmpty() ? std::nullopt : std::optional<QString>(heading)};
}

std::optional<QUrl> MarkdownTextView::webLinkURL(QPointF viewportPoint)
{
    if (m_config.rawSourceMode || isComposingText() || text().isEmpty())
        return std::nullopt;
    Platform::LayoutManager& layout = layoutManager();
    const QPointF point = viewportPoint - textContainerOrigin();
    // Lays out the spot under the pointer before asking for the character there, so the tests
    // below work on measured text.
    layout.ensureLayout(QRectF(point.x(), point.y(), 1, 1));
    if (!layout.usedRect().contains(point))
        return std::nullopt;
    const qsizetype index = layout.characterIndex(point);
    if (index >= text().size())
        return std::nullopt;
    // An index alone does not prove a hit. The point must also lie inside that character's own
    // box, or a click on blank space beside a link could open it.
    const QRectF box = layout.boundingRect(TextRange{index, 1});
    if (box.width() <= 0 || !box.contains(point))
        return std::nullopt;
    if (m_fragments.isHidden(index))
        return std::nullopt;
    const Platform::TextAttributes& attributes = textStorage().attributedText().attributes(index);
    if (isSourceMarker(attributes.value(TextAttribute::kelvoRole)))
        return std::nullopt;
    const auto link = attributes.get<QUrl>(TextAttribute::kelvoLink);
    if (!link)
        return std::nullopt;
    // Without a usable web URL here, mouseDown() goes on and treats the press as an ordinary
    // click.
    return MarkdownWebLinks::url(link->toString(QUrl::FullyEncoded));
}

// True means the click is used up, and mouseDown() then leaves the caret alone. Checkboxes, wiki
// links, footnotes and named tags use it up even when no delegate is there to hear of it.
bool MarkdownTextView::handleClick(qsizetype index)
{
    const auto target = m_fragments.hitTarget(index);
    if (!target)
        return false;
    const auto receiver = delegate();
    switch (target->role) {
    case Role::taskCheckbox:
        if (receiver)
            receiver->didToggleCheckbox(*this, index);
        return true;
    case Role::imageEmbed:
        if (!m_fragments.fragment(index, Role::imageEmbed))
            return false;
        // A click on a picture selects its whole source range, so the next typed text or deletion
        // applies to all of it.
        setSelectedRange(target->range);
        return true;
    case Role::wikiLink:
    case Role::footnote: {
        // The target comes from the attribute at the clicked character, not from the visible text,
        // which may be a display name. Footnotes take the same path.
        const auto id = textStorage().attributedText().attributeAs<QString>(TextAttribute::wikiLinkID, index);
        if (id && receiver) {
            const auto [name, heading] = wikiTarget(*id);
            receiver->didActivateWikiLink(*this, name, heading);
        }
        return true;
    }
    case Role::tag: {
        // One leading # is dropped, so "#work" is reported as "work". A bare "#" leaves no name
        // and counts as an ordinary click.
        QString name = text().mid(target->range.location, target->range.length);
        if (name.startsWith(QLatin1Char('#')))
            name.remove(0, 1);
        if (name.isEmpty())
            return false;
        if (receiver)
            receiver->didActivateTag(*this, name);
        return true;
    }
    default:
        return false;
    }
}

void MarkdownTextView::mouseDown(QMouseEvent* event, int clickCount)
{
    const QPointF point = event->position();
    // Shift, Meta and Alt keep a press on a link for the platform view, as do double clicks and
    // the other buttons. Control is not in the mask, so a Control-click still opens the link.
    const Qt::KeyboardModifiers blocking = Qt::ShiftModifier | Qt::MetaModifier | Qt::AltModifier;
    if (event->button() == Qt::LeftButton && clickCount == 1 && !(event->modifiers() & blocking)) {
        if (const auto url = webLinkURL(point)) {
            if (auto receiver = delegate())
                receiver->didActivateWebLink(*this, *url);
            else
                MarkdownTextViewDelegate::openWebLink(*url);
            return event->accept();
        }
    }
    const QPointF container = point - textContainerOrigin();
    // The checkbox is found by its place in the layout, before any character lookup, and the start
    // of its range tells the delegate which one to toggle.
    if (const auto checkbox = markdownLayoutManager().taskCheckbox(container)) {
        if (auto receiver = delegate())
            receiver->didToggleCheckbox(*this, checkbox->range.location);
        return event->accept();
    }
    Platform::LayoutManager& layout = layoutManager();
    const QRectF used = layout.usedRect();
    // A rectangle of zero width contains no point, so that case is let through separately and the
    // character index decides.
    if (!text().isEmpty() && (used.contains(container) || used.width() == 0)) {
        if (handleClick(layout.characterIndex(container)))
            return event->accept();
    }
    Platform::TextView::mouseDown(event, clickCount);
}

void MarkdownTextView::mouseMoveEvent(QMouseEvent* event)
{
    // With a button held the cursor stays as it is, so dragging a selection across a link does not
    // make it flicker.
    if (event->buttons() == Qt::NoButton) {
        // The pointing hand over visible link text (any URL; opening checks it is a web link).
        bool overLink = false;
        if (!m_config.rawSourceMode && !isComposingText() && !text().isEmpty()) {
            const QPointF container = event->position() - textContainerOrigin();
            if (layoutManager().usedRect().contains(container)) {
                const qsizetype index = layoutManager().characterIndex(container);
                if (index < text().size()) {
                    const auto& attributes = textStorage().attributedText().attributes(index);
                    // These tests mirror webLinkURL(), so the hand does not show over markers,
                    // hidden text or blank space, where a click would open nothing. Layout is not
                    // requested up front as it is for a click.
                    overLink = attributes.get<QUrl>(TextAttribute::kelvoLink).has_value()
                               && !attributes.flag(TextAttribute::kelvoHidden)
                               && !isSourceMarker(attributes.value(TextAttribute::kelvoRole))
                               && layoutManager().boundingRect(TextRange{index, 1}).contains(container);
                }
            }
        }
        viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
    }
    Platform::TextView::mouseMoveEvent(event);
}

} // namespace MarkdownEngine
