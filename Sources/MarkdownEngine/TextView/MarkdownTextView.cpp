/*
 * Turns keys, input method text and commands into edits of Markdown source, and tells a delegate
 * about the outcome. Most edits are computed as a whole new text with a selection, cut down to the
 * part that differs, and applied inside a transaction. Transactions nest by a depth counter, and
 * publishInputChanges() reports nothing until that depth is back to zero, so one action yields one
 * set of reports. Changes made while styling is applied are not reported as the writer's. The view
 * also keeps a copy of the styled fragments, which decides what spelling and grammar checks skip.
 */
#include "MarkdownEngine/TextView/MarkdownTextView.h"

#include "MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h"
#include "MarkdownEngine/TextView/MarkdownKeyBindings.h"

#include <Platform/Core/Strings.h>

#include <QtCore/QElapsedTimer>
#include <QtGui/QDesktopServices>
#include <QtGui/QKeyEvent>

#include <cstdio>

namespace MarkdownEngine {

using Platform::TextRange;

MarkdownTextViewDelegate::~MarkdownTextViewDelegate() = default;

void MarkdownTextViewDelegate::didActivateWebLink(MarkdownTextView&, const QUrl& url)
{
    openWebLink(url);
}

void MarkdownTextViewDelegate::openWebLink(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

namespace {

// Seconds since the first call, not since the system started: only the difference of two readings
// means anything.
double systemUptime()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return double(clock.nsecsElapsed()) / 1e9;
}

// Clamps the location first, so that the room left for the length can't be negative. With a length
// of 10, {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}.
TextRange clampedTo(TextRange range, qsizetype length)
{
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length);
    return TextRange{location, std::clamp<qsizetype>(range.length, 0, length - location)};
}

// True where a cut at the index would part the two halves of one character. The start and the end
// of the text are never such a place.
bool startsInsideSurrogate(const QString& text, qsizetype index)
{
    return index >= 1 && index < text.size() && text[index - 1].isHighSurrogate() && text[index].isLowSurrogate();
}

// How long an input method's echo of a list marker after Return is dropped.
constexpr double returnGuardInterval = 0.75; // seconds

} // namespace

MarkdownTextView::MarkdownTextView(QWidget* parent)
    : Platform::TextView(std::make_shared<MarkdownTextViewLayoutManager>(), parent)
    , m_config(MarkdownEditorConfiguration::default_())
    , m_uptime(systemUptime)
{
    setTextContainerInset(QSizeF(0, 8));
    // The storage is the view's own: the observer lives as long as it.
    textStorage().addObserver([this](const Platform::TextStorageEdit& edit) {
        // Edits of attributes alone leave the characters as they were and must not count as a
        // change of text.
        if (!edit.charactersChanged)
            return;
        // Keeps the shortest start and end that no edit has reached since the last report.
        // Inserting one character at 4 into a text of 10 gives a prefix of 4 and a suffix of 11 -
        // 5 = 6. textChangedSinceNotified() reads both.
        m_untouchedPrefix = std::min(m_untouchedPrefix, edit.editedRange.location);
        m_untouchedSuffix = std::min(m_untouchedSuffix, textStorage().length() - edit.editedRange.end());
    });
    // When the layout manager shifts its fragments for an edit, the view takes over the shifted
    // store, so that checks made before the next styling pass still look at the right places.
    markdownLayoutManager().setFragmentsAdjustedHandler([this](const MarkdownEditorFragmentStore& store) {
        m_fragments = store;
        ++m_fragmentRevision;
    });
    applyConfiguration();
}

MarkdownTextView::~MarkdownTextView() = default;

MarkdownTextViewLayoutManager& MarkdownTextView::markdownLayoutManager()
{
    // The cast is unchecked and holds because the constructor hands the base class a layout
    // manager of this very type.
    return static_cast<MarkdownTextViewLayoutManager&>(layoutManager());
}

void MarkdownTextView::setConfig(MarkdownEditorConfiguration config)
{
    m_config = std::move(config);
    applyConfiguration();
}

void MarkdownTextView::setFragments(MarkdownEditorFragmentStore fragments)
{
    m_fragments = std::move(fragments);
    ++m_fragmentRevision;
    // Words that waited for their styling can be checked now.
    spellingContextDidChange();
}

// --- Spell checking ---

bool MarkdownTextView::isExcludedFromChecking(MarkdownEditorFragmentRole role)
{
    using Role = MarkdownEditorFragmentRole;
    // Roles not listed count as prose, so a new role for markup or code is spell checked until it
    // is added here.
    switch (role) {
    case Role::fence:
    case Role::fenceMarker:
    case Role::fenceInfo:
    case Role::inlineCode:
    case Role::codeMarker:
    case Role::latex:
    case Role::imageEmbed:
    case Role::linkMarker:
    case Role::linkDestination:
    case Role::wikiLink: // its target; a shown title after "|" is prose
    case Role::tag:
    case Role::footnote:
    case Role::footnoteMarker:
    case Role::frontMatter:
    case Role::html:
    // Markup: marks that are not words ("[x]", "a)").
    case Role::headingMarker:
    case Role::blockquoteMarker:
    case Role::listMarker:
    case Role::bullet:
    case Role::taskCheckbox:
    case Role::tableRule:
    case Role::tableAlignment:
    case Role::thematicBreak:
    case Role::directiveMarker:
    case Role::emphasisMarker:
    case Role::escapeMarker:
        return true;
    default:
        return false;
    }
}

// Collects the parts of a range the spell checker skips: hidden fragments whatever their role, and
// shown ones whose role is excluded. The parts are given as the fragments have them, neither
// merged nor cut to the range asked for.
std::vector<TextRange> MarkdownTextView::rangesExcludedFromChecking(TextRange range)
{
    std::vector<TextRange> excluded;
    const QString& string = text();
    for (const MarkdownEditorFragment& fragment : m_fragments.fragments(range)) {
        if (!fragment.isHidden && !isExcludedFromChecking(fragment.role))
            continue;
        TextRange part = fragment.range;
        // Only the part up to and including the bar is left out: for a fragment reading "Note|my
        // title" the bar is at 4, the length becomes 5 and "my title" is checked. Without a bar
        // the whole link is skipped. The end is tested first because slicing past the end of the
        // string is not allowed.
        if (fragment.role == MarkdownEditorFragmentRole::wikiLink && part.end() <= string.size())
            if (const qsizetype bar = QStringView(string).sliced(part.location, part.length).indexOf(u'|'); bar >= 0)
                part.length = bar + 1;
        excluded.push_back(part);
    }
    return excluded;
}

bool MarkdownTextView::isReadyForSpellChecking(TextRange range)
{
    // Without a delegate there is no styling to wait for, so the range counts as ready at once.
    const auto receiver = delegate();
    return !receiver || receiver->hasSettledStyling(*this, range);
}

bool MarkdownTextView::keepsStraightQuote(qsizetype position)
{
    return MarkdownEditingCommands::keepsStraightQuote(text(), position);
}

// Headings, list items and table cells are often words, not sentences;
// code and front matter are no prose at all.
Platform::TextView::GrammarReading MarkdownTextView::grammarReading(TextRange paragraph)
{
    using Role = MarkdownEditorFragmentRole;
    GrammarReading reading = GrammarReading::prose;
    for (const MarkdownEditorFragment& fragment : m_fragments.fragments(paragraph)) {
        switch (fragment.role) {
        case Role::fence:
        case Role::frontMatter:
            // Code or front matter settles the answer for the whole paragraph, whatever came
            // before it.
            return GrammarReading::none;
        case Role::heading:
        case Role::listItem:
        case Role::table:
        case Role::tableCell:
            // The loop goes on after this, since a later fragment can still be code and turn the
            // answer into none.
            reading = GrammarReading::fragment;
            break;
        default:
            break;
        }
    }
    return reading;
}

// --- Transactions and publication ---

void MarkdownTextView::transaction(const std::function<void()>& body)
{
    // Reports asked for inside the body return early while the depth is above zero, so only the
    // outermost transaction publishes, after its last change.
    ++m_inputTransactionDepth;
    body();
    --m_inputTransactionDepth;
    publishInputChanges();
}

void MarkdownTextView::endInputTransaction()
{
    // Held at zero, so a call without a matching start can't push the depth below it and block
    // publishing for good.
    m_inputTransactionDepth = std::max(0, m_inputTransactionDepth - 1);
    publishInputChanges();
}

// Compares the present state with what was last reported and tells the delegate the difference, in
// a fixed order: marked text, then text, then selection. The pending flags only say that something
// may have changed; the comparisons decide whether it did.
void MarkdownTextView::publishInputChanges()
{
    if (m_inputTransactionDepth != 0 || m_selectionTransactionDepth != 0 || m_isApplyingStyle)
        return;
    const TextRange selection = selectedRange();
    const bool marked = hasMarkedText();
    // Nothing differs from the last report. The selection flag is cleared too, since a selection
    // that moved and came back is no news.
    if (!m_pendingTextNotification && selection == m_lastNotifiedSelection && marked == m_lastNotifiedMarkedText
        && !m_configurationPending) {
        m_pendingSelectionNotification = false;
        return;
    }
    refreshWritingModes(!m_isSelectingContinuously,
                        m_config.typewriterMode && (m_pendingTextNotification || m_configurationPending));
    const auto receiver = delegate();
    if (marked != m_lastNotifiedMarkedText) {
        // Recorded before the delegate is called, so a publish set off from within the call
        // doesn't report the same change again.
        m_lastNotifiedMarkedText = marked;
        if (receiver)
            receiver->textViewDidChangeMarkedText(*this);
    }
    // The text flag is still set at this point, so changes made during the composition are
    // reported once it ends.
    if (marked)
        return; // the rest waits for the composition to end
    // A configuration held back during a composition is applied here, before the delegate hears of
    // the text.
    if (m_configurationPending)
        applyConfiguration();
    const bool textChanged = m_pendingTextNotification && textChangedSinceNotified();
    m_pendingTextNotification = false;
    if (textChanged) {
        // The new baseline is set before the call, so an edit the delegate makes in answer is
        // measured against the text it is being told about.
        noteTextNotified();
        if (receiver)
            receiver->textViewDidChange(*this);
    }
    const bool selectionPending = m_pendingSelectionNotification;
    m_pendingSelectionNotification = false;
    // A change of text also allows this report, because an edit can move the caret without a
    // selection change having been noted.
    if ((textChanged || selectionPending) && selection != m_lastNotifiedSelection) {
        m_lastNotifiedSelection = selection;
        if (receiver)
            receiver->textViewDidChangeSelection(*this);
    }
}

bool MarkdownTextView::textChangedSinceNotified() const
{
    // Tells whether the text differs without keeping a copy of the old one. At an equal length, it
    // is unchanged if the untouched start and end cover it: in a text of 10, a character typed at
    // 4 and deleted again leaves 4 + 6 = 10, so no change, while one replaced at 4 leaves 4 + 5 =
    // 9. Each part is limited to the length before adding, since the starting value is the largest
    // integer and the sum would overflow.
    const qsizetype length = text().size();
    return length != m_notifiedLength
           || std::min(m_untouchedPrefix, length) + std::min(m_untouchedSuffix, length) < length;
}

void MarkdownTextView::noteTextNotified()
{
    m_notifiedLength = text().size();
    // The largest value means no edit yet; any edit then lowers it through the minimum taken in
    // the storage observer.
    m_untouchedPrefix = m_untouchedSuffix = std::numeric_limits<qsizetype>::max();
}

// Takes the present text, selection and marked state as already reported, without calling the
// delegate. Changes still waiting to be published are dropped.
void MarkdownTextView::resetInputNotifications()
{
    m_pendingTextNotification = false;
    m_pendingSelectionNotification = false;
    noteTextNotified();
    m_lastNotifiedSelection = selectedRange();
    m_lastNotifiedMarkedText = hasMarkedText();
}

void MarkdownTextView::didChangeText()
{
    Platform::TextView::didChangeText();
    if (m_isApplyingStyle)
        return;
    m_pendingTextNotification = true;
    publishInputChanges();
}

void MarkdownTextView::setSelectedRange(TextRange range, bool stillSelecting)
{
    // Only a caret the writer moves steps off a grid table's outer pipes: one
    // an edit places stays after what was typed, so a row's closing pipe
    // typed into a table already drawn as a grid keeps the caret after it.
    if (range.isEmpty() && !stillSelecting && !m_isApplyingStyle && !hasMarkedText() && m_inputTransactionDepth == 0) {
        // The old caret is passed along with the new one, so it has to be read before the base
        // class moves the selection.
        const qsizetype adjusted = tableAdjustedCaret(range.location, selectedRange().location);
        if (adjusted != range.location)
            range = TextRange{adjusted, 0};
    }
    m_isSelectingContinuously = stillSelecting;
    // Holds back any publishing the base class sets off while the selection is being set; the one
    // report follows below, when the new selection is in place.
    ++m_selectionTransactionDepth;
    Platform::TextView::setSelectedRange(range, stillSelecting);
    --m_selectionTransactionDepth;
    if (m_isApplyingStyle)
        return;
    m_pendingSelectionNotification = true;
    publishInputChanges();
}

// --- Replacements ---

std::pair<TextRange, TextRange> MarkdownTextView::changedSourceRange(const QString& oldText, const QString& newText)
{
    // Finds the smallest stretch that turns the old text into the new by matching from both ends.
    // "cat" to "cart" shares "ca" and "t", giving {2, 0} in the old text and {2, 1} in the new.
    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();
    const qsizetype n = std::min(oldLength, newLength);
    qsizetype prefix = 0;
    while (prefix < n && oldText[prefix] == newText[prefix])
        ++prefix;
    // Two emoji can share their first half and differ in the second; the cut then steps back so
    // the pair is replaced whole.
    if (prefix > 0 && (startsInsideSurrogate(oldText, prefix) || startsInsideSurrogate(newText, prefix)))
        --prefix;
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix. For "aa" to "aaa" the prefix already takes both
    // letters; counting them again from the end would give a negative length.
    while (suffix < n - prefix && oldText[oldLength - 1 - suffix] == newText[newLength - 1 - suffix])
        ++suffix;
    // The same at the other end: a suffix that begins with the second half of a pair gives it up
    // to the replaced part.
    if (suffix > 0
        && (startsInsideSurrogate(oldText, oldLength - suffix) || startsInsideSurrogate(newText, newLength - suffix)))
        --suffix;
    return {TextRange{prefix, oldLength - prefix - suffix}, TextRange{prefix, newLength - prefix - suffix}};
}

// The installed fragments move with every change of characters, or every
// hidden marker after it would sit off until the next pass lays them all out
// again; the handler copies the store. Only a change that happens moves them:
// a key typed over the same character, or refused, leaves the text as the
// fragments have it.
void MarkdownTextView::willReplaceCharacters(TextRange range, qsizetype insertedLength)
{
    markdownLayoutManager().prepareForTextReplacement(range, insertedLength);
}

// Replaces only what differs between the present text and the edit's, so the rest of the document
// is left alone. An edit with the same text just moves the selection.
void MarkdownTextView::applyEdit(const MarkdownEditingCommands::Edit& edit)
{
    const QString current = text();
    if (edit.text != current) {
        const auto [replaced, inserted] = changedSourceRange(current, edit.text);
        const QString replacement = edit.text.mid(inserted.location, inserted.length);
        // A refused change leaves the selection alone as well, since the edit's selection is meant
        // for the new text.
        if (!shouldChangeText(replaced, replacement))
            return;
        replaceCharacters(replaced, replacement);
        Platform::TextView::didChangeText();
        if (!m_isApplyingStyle) {
            m_pendingTextNotification = true;
            publishInputChanges();
        }
    }
    // Set after the replacement, because the selection is given in positions of the new text and
    // is clamped to its length.
    setSelectedRange(clampedTo(edit.selection, text().size()));
    scrollRangeToVisible(selectedRange());
}

// Replaces exactly the given range, clamped to the text, and returns false with nothing changed if
// the edit is refused. Without a selection to set, the caret goes after the new text: three
// characters put over {3, 2} leave it at 6.
bool MarkdownTextView::replaceText(TextRange range, const QString& replacement, std::optional<TextRange> selecting)
{
    range = clampedTo(range, text().size());
    if (!shouldChangeText(range, replacement))
        return false;
    textStorage().beginEditing();
    replaceCharacters(range, replacement);
    textStorage().endEditing();
    Platform::TextView::didChangeText();
    if (!m_isApplyingStyle) {
        m_pendingTextNotification = true;
        publishInputChanges();
    }
    const TextRange selection = selecting.value_or(TextRange{range.location + replacement.size(), 0});
    setSelectedRange(clampedTo(selection, text().size()));
    scrollRangeToVisible(selectedRange());
    return true;
}

void MarkdownTextView::apply(const MarkdownEditingCommands::Edit& edit)
{
    transaction([&] { applyEdit(edit); });
}

bool MarkdownTextView::replace(TextRange range, const QString& replacement, std::optional<TextRange> selecting)
{
    // Declined while another transaction or a composition is under way, since the caller's range
    // may not fit a text that is still changing. The caller sees the same false as for a refused
    // edit.
    if (m_inputTransactionDepth > 0 || hasMarkedText())
        return false;
    bool result = false;
    transaction([&] { result = replaceText(range, replacement, selecting); });
    return result;
}

// This and the three methods below wrap the base class's action in a transaction, so the changes
// of text and selection it makes are reported together once it is done.
void MarkdownTextView::undo()
{
    transaction([&] { Platform::TextView::undo(); });
}

void MarkdownTextView::redo()
{
    transaction([&] { Platform::TextView::redo(); });
}

void MarkdownTextView::deleteBackward()
{
    transaction([&] { Platform::TextView::deleteBackward(); });
}

void MarkdownTextView::deleteForward()
{
    transaction([&] { Platform::TextView::deleteForward(); });
}

// --- Input entry points ---

void MarkdownTextView::insertText(const QString& string, TextRange replacementRange)
{
    // Read before anything is inserted, because the insertion can end the composition and the
    // later steps need to know whether there was one.
    const bool hadMarkedText = hasMarkedText();
    if (!hadMarkedText && isInputMethodListEcho(string, replacementRange))
        return;
    transaction([&] {
        if (!hadMarkedText) {
            const bool replacesSelection = replacementRange.isNotFound() || replacementRange == selectedRange();
            // Pairs are closed only for a single character typed at the selection during a key
            // press. Pasted text or text from an input method comes in outside keyPressEvent()'s
            // count or is longer, and goes in as it is.
            if (m_keyboardInputDepth >= 1 && string.size() == 1 && replacesSelection) {
                if (auto edit = MarkdownEditingCommands::pair(string, text(), selectedRange(),
                                                              m_config.lists.autoClosePairsEnabled)) {
                    applyEdit(*edit);
                    return;
                }
            }
            inheritTypingStyleAtCaret();
        }
        Platform::TextView::insertText(string, replacementRange);
    });
    traceInput("insert");
}

void MarkdownTextView::setMarkedText(const QString& string, TextRange selection, TextRange replacementRange)
{
    // The delegate hears of a composition before its first text goes in, and only once: updates of
    // a running composition already have marked text.
    if (m_inputTransactionDepth == 0 && !hasMarkedText()) {
        if (auto receiver = delegate())
            receiver->textViewWillBeginMarkedText(*this);
    }
    transaction([&] {
        // Only the start of a composition takes over the style at the caret; later updates replace
        // text that already has it.
        if (!hasMarkedText())
            inheritTypingStyleAtCaret();
        Platform::TextView::setMarkedText(string, selection, replacementRange);
    });
    traceInput("marked");
}

void MarkdownTextView::unmarkText()
{
    // Ending the composition inside a transaction lets the closing publish report the marked state
    // and the text changes that waited for it.
    transaction([&] { Platform::TextView::unmarkText(); });
    traceInput("unmark");
}

void MarkdownTextView::traceInput(const char* event) const
{
    if (!qEnvironmentVariableIsSet("KELVO_TRACE_INPUT")) // read at every call
        return;
    // Without marked text the location is the not-found value, so the trace can tell that from an
    // empty range at 0. Only counts and positions are printed, not the text.
    const TextRange marked = hasMarkedText() ? markedRange() : TextRange{TextRange::notFound, 0};
    const TextRange selection = selectedRange();
    std::fprintf(stderr, "[input] %s chars=%lld marked=%s range={%lld, %lld} selection={%lld, %lld}\n", event,
                 static_cast<long long>(text().size()), hasMarkedText() ? "true" : "false",
                 static_cast<long long>(marked.location), static_cast<long long>(marked.length),
                 static_cast<long long>(selection.location), static_cast<long long>(selection.length));
}

// --- Commands and keys ---

void MarkdownTextView::perform(const MarkdownEditorCommand& command)
{
    // Edits are worked out from the whole text and selection, so a command is ignored while either
    // is in the middle of a change.
    if (m_inputTransactionDepth > 0 || hasMarkedText())
        return;
    const QString current = text();
    const TextRange selection = selectedRange();
    const QString& placeholder = m_config.inlinePlaceholder;
    namespace Commands = MarkdownEditorCommands;
    std::optional<MarkdownEditingCommands::Edit> edit;
    if (const auto* color = command.as<Commands::TextColor>())
        edit = MarkdownEditingCommands::textColor(current, selection, color->color, placeholder);
    else if (command.is<Commands::Bold>())
        edit = MarkdownEditingCommands::toggleWrap(current, selection, u"**"_qs, std::nullopt, placeholder);
    else if (command.is<Commands::Italic>())
        edit = MarkdownEditingCommands::toggleWrap(current, selection, u"*"_qs, std::nullopt, placeholder);
    else if (command.is<Commands::Strikethrough>())
        edit = MarkdownEditingCommands::toggleWrap(current, selection, u"~~"_qs, std::nullopt, placeholder);
    else if (command.is<Commands::Highlight>())
        edit = MarkdownEditingCommands::toggleWrap(current, selection, u"=="_qs, std::nullopt, placeholder);
    else if (command.is<Commands::InlineCode>())
        edit = MarkdownEditingCommands::toggleWrap(current, selection, u"`"_qs, std::nullopt, placeholder);
    else if (command.is<Commands::InlineLatex>())
        edit = MarkdownEditingCommands::toggleWrap(current, selection, u"$"_qs, std::nullopt, placeholder);
    else if (command.is<Commands::Link>())
        edit = MarkdownEditingCommands::link(current, selection, QString());
    else if (command.is<Commands::WikiLink>())
        edit = MarkdownEditingCommands::wikiLink(current, selection, QString());
    else if (command.is<Commands::Image>())
        edit = MarkdownEditingCommands::image(current, selection, QString());
    else if (command.is<Commands::ClearFormatting>())
        edit = MarkdownEditingCommands::clearFormatting(current, selection);
    else {
        // The remaining commands work on blocks. A checkbox toggle that yields no block edit is
        // tried once more from the start of the selection alone.
        edit = MarkdownEditingCommands::blockEdit(command, current, selection);
        if (!edit && command.is<Commands::ToggleTaskCheckbox>())
            edit = MarkdownEditingCommands::toggleTaskCheckbox(current, selection.location);
    }
    if (!edit)
        return;
    // Must come before the edit, so that undo takes back the command by itself and not together
    // with the typing before it.
    breakUndoCoalescing();
    transaction([&] { applyEdit(*edit); });
    // Called after the transaction, so the delegate has had the reports of changed text and
    // selection by the time it learns of the command.
    if (auto receiver = delegate())
        receiver->didPerform(*this, command);
}

void MarkdownTextView::keyPressEvent(QKeyEvent* event)
{
    // While text is being composed, keys belong to the input method and go straight to the base
    // class. Otherwise the delegate's pop-up comes first, so it can take keys that are also bound
    // to a command.
    if (!isComposingText()) {
        if (auto receiver = delegate(); receiver && receiver->handlePopUpKey(*this, *event))
            return event->accept();
        // Bindings without a command, such as copy or undo, fall through to the base class. One
        // with a command is accepted even if it changes nothing, so the key has no second effect.
        if (const MarkdownKeyBinding* binding = MarkdownKeyBindings::binding(*event); binding && binding->command) {
            perform(*binding->command);
            return event->accept();
        }
    }
    // Marks text inserted during this call as typed, which insertText() needs for closing pairs.
    // It is a count, so a nested key press doesn't clear the mark early.
    ++m_keyboardInputDepth;
    Platform::TextView::keyPressEvent(event);
    --m_keyboardInputDepth;
}

void MarkdownTextView::insertNewline()
{
    if (isComposingText())
        return Platform::TextView::insertNewline();
    // In a table Return adds a row: a line break would split the row's
    // source and the table with it.
    std::optional<MarkdownEditingCommands::Edit> edit = MarkdownEditingCommands::tableNewline(text(), selectedRange());
    if (!edit && m_config.lists.helpersEnabled)
        edit = MarkdownEditingCommands::newline(text(), selectedRange());
    if (edit) {
        breakUndoCoalescing();
        transaction([&] { applyEdit(*edit); });
    } else {
        Platform::TextView::insertNewline();
    }
    if (auto receiver = delegate())
        receiver->textViewDidInsertNewline(*this);
    refreshTypingAttributesAtCaret();
    // Comes last because the guard remembers the caret and looks at its line as the new line break
    // left them.
    armReturnGuard();
}

// Prepares for an input method that sends a list marker again after Return. The guard is set only
// for a caret on a blank line: where Return has continued a list, the line already holds a marker.
void MarkdownTextView::armReturnGuard()
{
    m_returnGuard.reset();
    const TextRange selection = selectedRange();
    if (!selection.isEmpty())
        return;
    const QString& string = text();
    const qsizetype location = std::min(selection.location, string.size());
    const TextRange line = Platform::lineRange(string, location);
    // An empty line passes too, as there is no character to fail the test.
    const bool blank
        = std::all_of(string.begin() + line.location, string.begin() + line.end(), [](QChar c) { return c.isSpace(); });
    if (blank)
        m_returnGuard = ReturnGuard{location, m_uptime()};
}

bool MarkdownTextView::isInputMethodListEcho(const QString& string, TextRange replacementRange)
{
    if (!m_returnGuard)
        return false;
    const ReturnGuard guard = *m_returnGuard;
    // The guard serves one insertion, whatever the checks below decide. A "-" typed by hand
    // arrives without its space, so it uses up the guard and goes in as usual.
    m_returnGuard.reset();
    // With Return at 10.0 seconds, a marker at 10.5 can be dropped and one at 10.75 is kept.
    if (m_uptime() - guard.time >= returnGuardInterval)
        return false;
    if (!replacementRange.isNotFound() && replacementRange != selectedRange())
        return false;
    // If the caret has moved since Return, or something is selected, the text is not an echo of
    // that Return.
    if (selectedRange() != TextRange{guard.location, 0})
        return false;
    return isBareListMarker(string);
}

// Accepts a lone list marker with a trailing space, with or without a checkbox: "- ", "1. " and
// "2) [x] " pass, while "-" lacks the space and "1.5 " leaves a "5" behind.
bool MarkdownTextView::isBareListMarker(const QString& string)
{
    if (!string.endsWith(QLatin1Char(' ')))
        return false;
    auto isBlank = [](QChar c) {
        // Line breaks don't count as blanks here, so a string that starts with one keeps it and
        // fails as a marker.
        return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029) && c != QChar(0x85);
    };
    qsizetype start = 0;
    qsizetype end = string.size();
    while (start < end && isBlank(string[start]))
        ++start;
    while (end > start && isBlank(string[end - 1]))
        --end;
    const QString trimmed = string.mid(start, end - start);
    // Spaces alone are no marker, so those that Tab inserts are not dropped.
    if (trimmed.isEmpty())
        return false;
    QString rest;
    if (trimmed[0] == u'-' || trimmed[0] == u'*' || trimmed[0] == u'+') {
        rest = trimmed.mid(1);
    } else {
        qsizetype digits = 0;
        while (digits < trimmed.size() && trimmed[digits].isNumber())
            ++digits;
        // Digits need a "." or ")" after them; the length is tested before that character is read,
        // as the string may end with its digits.
        if (digits == 0 || digits >= trimmed.size() || (trimmed[digits] != u'.' && trimmed[digits] != u')'))
            return false;
        rest = trimmed.mid(digits + 1);
    }
    rest = rest.trimmed();
    return rest.isEmpty() || rest == u"[ ]" || rest == u"[x]" || rest == u"[X]";
}

// Moves to the next or previous table cell. False means there was no step to make, and the caller
// goes on with its usual action for the key.
bool MarkdownTextView::stepTableCell(bool forward)
{
    const auto edit = MarkdownEditingCommands::tableCellStep(text(), selectedRange(), forward);
    if (!edit)
        return false;
    breakUndoCoalescing();
    transaction([&] { applyEdit(*edit); });
    return true;
}

void MarkdownTextView::insertTab()
{
    if (isComposingText())
        return Platform::TextView::insertTab();
    // In a table Tab moves between cells: an indented row would read as code.
    if (stepTableCell(true))
        return;
    if (m_config.lists.helpersEnabled)
        return perform(MarkdownEditorCommands::Indent{});
    // At least one space is inserted, so Tab still does something when the indent is set to zero
    // or less.
    const int count = std::max(1, int(m_config.lists.indentPerLevel));
    insertText(QString(count, QLatin1Char(' ')), selectedRange());
}

void MarkdownTextView::insertBacktab()
{
    if (isComposingText())
        return Platform::TextView::insertBacktab();
    if (stepTableCell(false))
        return;
    // Unlike Tab, this has no branch for the list helpers being off: outside a table it goes to
    // the outdent command either way.
    perform(MarkdownEditorCommands::Outdent{});
}

} // namespace MarkdownEngine
