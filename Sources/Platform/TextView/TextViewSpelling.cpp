// Continuous spell checking and quote substitution: the text view's side.
// The checker says which words are wrong; the subclass says which text is
// prose; the layout manager keeps and draws the marks.
#include "Platform/TextView/TextViewSpelling.h"

#include "Platform/Core/Unicode.h"
#include "Platform/Spelling/GrammarChecker.h"
#include "Platform/Spelling/GrammarSentences.h"
#include "Platform/Spelling/SmartQuotes.h"
#include "Platform/Spelling/SpellingWords.h"
#include "Platform/TextView/TextView.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <ranges>

namespace Platform {

namespace {

// One turn's share of checking: a key pressed meanwhile waits no longer.
constexpr qint64 checkingSliceNanoseconds = 8'000'000;
// spellingSuggestions passes this count to the checker, and contextMenu makes one item of each
// guess that comes back.
constexpr int suggestionCount = 5;

} // namespace

// --- The checked stretches ---

void TextViewSpelling::moveChecked(qsizetype start, qsizetype end, qsizetype delta)
{
    // Replacing [5, 8) by two characters more turns a stretch [0, 10) into [0, 5) and [10, 12),
    // and [20, 30) into [22, 32). Only one stretch can stick out on both sides of the replaced
    // part, so one extra slot is enough.
    std::vector<TextRange> moved;
    moved.reserve(checked.size() + 1);
    for (const TextRange& range : checked) {
        // The bounds are inclusive on both sides: a stretch that only touches the replaced part
        // stays whole, either in place or moved by delta.
        if (range.end() <= start) {
            moved.push_back(range);
        } else if (range.location >= end) {
            moved.push_back(range.shifted(delta));
        } else {
            // The stretch overlaps the replaced part. What lies before it keeps its position, what
            // lies after it moves, and the text put in between counts as unread.
            if (range.location < start)
                moved.push_back(TextRange::fromBounds(range.location, start));
            if (range.end() > end)
                moved.push_back(TextRange::fromBounds(end + delta, range.end() + delta));
        }
    }
    checked = std::move(moved);
}

// Cuts the range out of the stretches and keeps their order: [0, 100) without [40, 60) leaves [0,
// 40) and [60, 100). The next pass finds the hole through unchecked.
void TextViewSpelling::markUnchecked(TextRange range)
{
    if (range.isEmpty())
        return;
    std::vector<TextRange> kept;
    kept.reserve(checked.size() + 1);
    for (const TextRange& stretch : checked) {
        if (!stretch.intersects(range)) {
            kept.push_back(stretch);
            continue;
        }
        if (stretch.location < range.location)
            kept.push_back(TextRange::fromBounds(stretch.location, range.location));
        if (stretch.end() > range.end())
            kept.push_back(TextRange::fromBounds(range.end(), stretch.end()));
    }
    checked = std::move(kept);
}

// Adds the range and keeps the list sorted and merged. With [0, 10) and [20, 30) read, marking
// [10, 20) touches both and leaves the single stretch [0, 30).
void TextViewSpelling::markChecked(TextRange range)
{
    if (range.isEmpty())
        return;
    // Binary search for the stretches it meets or touches; they merge with it.
    const auto first = std::partition_point(checked.begin(), checked.end(),
                                            [&](TextRange stretch) { return stretch.end() < range.location; });
    auto last = first;
    while (last != checked.end() && last->location <= range.end()) {
        range = range.united(*last);
        ++last;
    }
    // erase returns the place where the removed stretches stood, which is where the merged one
    // belongs in the order. When nothing was met, it removes nothing and still gives the right
    // place to insert.
    const auto at = checked.erase(first, last);
    checked.insert(at, range);
}

// Walks the stretches that overlap the range and collects the holes between them. For [0, 50) with
// [10, 20) and [30, 60) read, the gaps are [0, 10) and [20, 30); the last stretch runs past the
// end, so no tail is added.
std::vector<TextRange> TextViewSpelling::unchecked(TextRange range) const
{
    std::vector<TextRange> gaps;
    qsizetype from = range.location;
    auto stretch = std::partition_point(checked.begin(), checked.end(),
                                        [&](TextRange checkedRange) { return checkedRange.end() <= range.location; });
    for (; stretch != checked.end() && stretch->location < range.end(); ++stretch) {
        if (stretch->location > from)
            gaps.push_back(TextRange::fromBounds(from, stretch->location));
        from = std::max(from, stretch->end());
    }
    if (from < range.end())
        gaps.push_back(TextRange::fromBounds(from, range.end()));
    return gaps;
}

// --- Set-up and switches ---

void TextView::setUpSpelling()
{
    // The accessors below use m_spelling without a null check, so this must run before any of
    // them. The callback is the work of the coalesced pass, which scheduleSpellCheck starts and
    // which checkSpelling starts again when its time runs out.
    m_spelling = std::make_unique<TextViewSpelling>(this, [this] { checkSpelling(); });
    // Added after the layout manager's observer: its paragraphs follow the edit first.
    m_storage.addObserver([this](const TextStorageEdit& edit) { spellingTextEdited(edit); });
}

// The reference is to the view's own pointer: held across setSpellChecker, it shows the new
// checker.
const std::shared_ptr<SpellChecker>& TextView::spellChecker() const
{
    return m_spelling->checker;
}

void TextView::setSpellChecker(std::shared_ptr<SpellChecker> checker)
{
    TextViewSpelling& spelling = *m_spelling;
    if (checker == spelling.checker)
        return;
    // The old checker is cut off and its marks dropped before the new one takes its place, so no
    // verdict of the old one outlives it. A null checker is allowed and stops the checking, as
    // scheduleSpellCheck then does nothing.
    QObject::disconnect(spelling.wordsChanged);
    forgetSpelling();
    spelling.checker = std::move(checker);
    if (spelling.checker)
        spelling.wordsChanged
            = connect(spelling.checker.get(), &SpellChecker::wordsChanged, this, &TextView::dropCorrectedMarks);
    scheduleSpellCheck();
}

bool TextView::isContinuousSpellCheckingEnabled() const
{
    return m_spelling->continuous;
}

// Edits are not followed while this is off, so the stretches would go stale. Switching off
// therefore forgets them along with the marks, and switching on starts from nothing read.
void TextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    if (enabled == m_spelling->continuous)
        return;
    m_spelling->continuous = enabled;
    if (enabled)
        scheduleSpellCheck();
    else
        forgetSpelling();
}

bool TextView::isGrammarCheckingEnabled() const
{
    return m_spelling->grammar;
}

void TextView::setGrammarCheckingEnabled(bool enabled)
{
    TextViewSpelling& spelling = *m_spelling;
    if (enabled == spelling.grammar)
        return;
    spelling.grammar = enabled;
    // The marks are in ascending order, so the first united with the last spans them all. The list
    // must not be empty for that, hence the test below.
    const std::vector<TextRange>& marks = m_layoutManager->grammarRanges();
    if (!enabled && !marks.empty())
        m_layoutManager->replaceGrammarRanges(marks.front().united(marks.back()), {});
    // Everything is read again, with or without grammar.
    spelling.checked.clear();
    scheduleSpellCheck();
}

bool TextView::isAutomaticQuoteSubstitutionEnabled() const
{
    return m_spelling->substitutesQuotes;
}

// The last substitution is forgotten even when the value stays the same, so Backspace no longer
// brings that straight quote back.
void TextView::setAutomaticQuoteSubstitutionEnabled(bool enabled)
{
    m_spelling->substitutesQuotes = enabled;
    m_spelling->lastQuote.reset();
}

bool TextView::isSpellCheckScheduled() const
{
    return m_spelling->pass.isScheduled();
}

// By default nothing is excluded. An override may return its ranges in any order and overlapping,
// as checkParagraphSpelling sorts and sweeps them. It is also asked about the one or two
// characters around a typed quote, not just whole paragraphs.
std::vector<TextRange> TextView::rangesExcludedFromChecking(TextRange)
{
    return {};
}

// On false the paragraph is skipped without being marked as read, so a later pass asks again. A
// subclass that answers false can call spellingContextDidChange to have such a pass scheduled.
bool TextView::isReadyForSpellChecking(TextRange)
{
    return true;
}

// With prose each judged sentence can be marked, with fragment only one whose verdict has a verb,
// and with none the paragraph's grammar marks are cleared.
TextView::GrammarReading TextView::grammarReading(TextRange)
{
    return GrammarReading::prose;
}

// Only schedules a pass. Paragraphs already marked as read stay so and are not read again by it.
void TextView::spellingContextDidChange()
{
    scheduleSpellCheck();
}

void TextView::scheduleSpellCheck()
{
    if (m_spelling->continuous && m_spelling->checker)
        m_spelling->pass.schedule();
}

// Every mark goes at once, and nothing counts as read.
void TextView::forgetSpelling()
{
    TextViewSpelling& spelling = *m_spelling;
    spelling.pass.cancel();
    spelling.checked.clear();
    spelling.wordAtCaret.reset();
    const std::vector<TextRange>& marks = m_layoutManager->misspelledRanges();
    if (!marks.empty())
        m_layoutManager->replaceMisspelledRanges(marks.front().united(marks.back()), {});
    const std::vector<TextRange>& grammar = m_layoutManager->grammarRanges();
    if (!grammar.empty())
        m_layoutManager->replaceGrammarRanges(grammar.front().united(grammar.back()), {});
}

// A word was learned or ignored, or the dictionary came: its marks go
// everywhere at once, and the paragraphs on screen are read again.
void TextView::dropCorrectedMarks()
{
    TextViewSpelling& spelling = *m_spelling;
    if (!spelling.continuous || !spelling.checker)
        return;
    const std::vector<TextRange>& marks = m_layoutManager->misspelledRanges();
    std::vector<TextRange> kept;
    kept.reserve(marks.size());
    const QStringView text = m_storage.string();
    // Only words already marked are judged again here, which is quick and needs no layout. Words
    // that have become wrong are found by the pass scheduled below.
    for (const TextRange& mark : marks)
        if (!spelling.checker->isCorrect(text.sliced(mark.location, mark.length)))
            kept.push_back(mark);
    // An equal count means that no mark was dropped. It also covers an empty list, on which front
    // and back must not be called.
    if (kept.size() != marks.size())
        m_layoutManager->replaceMisspelledRanges(marks.front().united(marks.back()), std::move(kept));
    spelling.checked.clear();
    scheduleSpellCheck();
}

// --- Following the text and the caret ---

void TextView::spellingTextEdited(const TextStorageEdit& edit)
{
    TextViewSpelling& spelling = *m_spelling;
    if (!spelling.continuous || !spelling.checker)
        return;
    const qsizetype start = edit.editedRange.location;
    // A change of attributes alone moves no positions, but its paragraphs are still marked unread
    // further down.
    if (edit.charactersChanged) {
        const qsizetype delta = edit.changeInLength;
        // The end of the replaced text in the old positions: three characters at 10 replaced by
        // five give an edited range [10, 15), a delta of 2 and an old end of 13.
        const qsizetype oldEnd = edit.editedRange.end() - delta;
        spelling.moveChecked(start, oldEnd, delta);
        if (std::optional<TextRange>& word = spelling.wordAtCaret; word && word->end() >= start) {
            // Strictly after: a word that starts right where the replaced text ended may have
            // grown by the edit, so it is dropped instead of moved.
            if (word->location > oldEnd)
                *word = word->shifted(delta);
            else
                word.reset(); // its paragraph is read again
        }
    }
    // The whole paragraphs around the change: an edit at a word's end
    // changes the word, and restyling may change what counts as prose.
    const LayoutManager& layout = *m_layoutManager;
    // Looks at the character before the edit, so an edit at the very start of a paragraph also has
    // the paragraph before it read again. At the start of the text the position is held at 0.
    const TextRange first = layout.paragraphRange(layout.paragraphIndex(std::max<qsizetype>(start - 1, 0)));
    const TextRange last = layout.paragraphRange(layout.paragraphIndex(edit.editedRange.end()));
    spelling.markUnchecked(TextRange::fromBounds(first.location, std::max(last.end(), edit.editedRange.end())));
    scheduleSpellCheck();
}

// The word left alone is released once the caret is outside it or text is selected. Both its ends
// count as inside, the same test that checkParagraphSpelling uses to leave it alone.
void TextView::spellingSelectionDidChange()
{
    std::optional<TextRange>& word = m_spelling->wordAtCaret;
    if (!word)
        return;
    const TextRange selection = selectedRange();
    if (selection.isEmpty() && word->location <= selection.location && selection.location <= word->end())
        return;
    // Only the word becomes a gap, but checkSpelling widens each gap to whole paragraphs, so the
    // whole paragraph around it is read again.
    m_spelling->markUnchecked(*word);
    word.reset();
    scheduleSpellCheck();
}

// --- Checking ---

// The paragraphs on screen by their heights as they stand, laying out
// nothing: a check that runs before the repaint of an edit must not lay out
// the edited paragraph once more than the repaint will.
TextRange TextView::shownParagraphs() const
{
    const LayoutManager& layout = *m_layoutManager;
    const qsizetype count = layout.paragraphCount();
    if (count == 0)
        return {};
    // The viewport in the text container's coordinates, the ones paragraph tops are given in.
    const QRectF visible = QRectF(viewport()->rect()).translated(-textContainerOrigin());
    const auto indexes = std::views::iota(qsizetype(0), count);
    // Tops ascend, so both ends are found by binary search. With paragraphs 20 high and 30 to 70
    // visible, the first is index 1 (its bottom, 40, is the first below 30) and the end is 4 (top
    // 80 is no longer above 70).
    const qsizetype first = std::ranges::partition_point(indexes, [&](qsizetype index) {
        return layout.paragraphTop(index) + layout.paragraphHeight(index) <= visible.top();
    }) - indexes.begin();
    const qsizetype end = std::ranges::partition_point(indexes, [&](qsizetype index) {
        return layout.paragraphTop(index) < visible.bottom();
    }) - indexes.begin();
    // Nothing is in view, for instance when the visible part lies wholly below the last paragraph.
    if (first >= end)
        return {};
    return TextRange::fromBounds(layout.paragraphRange(std::min(first, count - 1)).location,
                                 layout.paragraphRange(end - 1).end());
}

// The paragraphs on screen not read since they changed, a slice at a time.
void TextView::checkSpelling()
{
    TextViewSpelling& spelling = *m_spelling;
    if (!spelling.continuous || !spelling.checker)
        return;
    spelling.checker->prepare();
    // Not ready: wordsChanged comes once it is. Hidden: showing schedules a check.
    if (!spelling.checker->isReady() || m_storage.length() == 0 || !isVisible() || viewport()->height() <= 0)
        return;
    const TextRange shown = shownParagraphs();
    QElapsedTimer clock;
    clock.start();
    // unchecked returns a list of its own, so the stretches can change under markChecked while
    // this loop runs.
    for (const TextRange& gap : spelling.unchecked(shown)) {
        // The gap's last character, not its end, which may already belong to the next paragraph.
        const qsizetype last = m_layoutManager->paragraphIndex(std::max(gap.end() - 1, gap.location));
        for (qsizetype index = m_layoutManager->paragraphIndex(gap.location); index <= last; ++index) {
            // The clock is read between paragraphs, so a single long one may overrun the 8 ms. No
            // position needs saving: what was read is marked, and the next pass asks unchecked for
            // the rest of what is then on screen.
            if (clock.nsecsElapsed() > checkingSliceNanoseconds) {
                spelling.pass.schedule();
                return;
            }
            checkParagraphSpelling(m_layoutManager->paragraphRange(index));
        }
    }
}

// Replaces the paragraph's spelling marks, then its grammar marks, and only then counts it as
// read. An early return leaves the old marks standing and the paragraph unread.
void TextView::checkParagraphSpelling(TextRange paragraph)
{
    if (paragraph.isEmpty() || !isReadyForSpellChecking(paragraph))
        return; // read once its exclusions are known
    TextViewSpelling& spelling = *m_spelling;
    std::vector<TextRange> excluded = rangesExcludedFromChecking(paragraph);
    std::sort(excluded.begin(), excluded.end(),
              [](TextRange a, TextRange b) { return a.location < b.location; });
    const QStringView text = m_storage.string();
    const TextRange selection = selectedRange();
    std::vector<TextRange> misspelled;
    // Words and exclusions both ascend: one sweep. reach is the furthest
    // end of the exclusions passed so far.
    auto exclusion = excluded.begin();
    // Below every position, so no word is skipped before an exclusion has been passed.
    qsizetype reach = -1;
    for (const TextRange& word : SpellingWords::words(text.sliced(paragraph.location, paragraph.length),
                                                      paragraph.location)) {
        while (exclusion != excluded.end() && exclusion->location < word.end()) {
            reach = std::max(reach, exclusion->end());
            ++exclusion;
        }
        // A word is skipped when an exclusion overlaps any part of it. For the word [10, 15), an
        // exclusion [5, 12) gives a reach of 12 and skips it, while [5, 10) only touches it and
        // the word is checked.
        if (reach > word.location)
            continue;
        // A word still being typed is not marked. The paragraph counts as read all the same, so
        // wordAtCaret is what brings the word back once the caret leaves.
        if (selection.isEmpty() && word.location <= selection.location && selection.location <= word.end()) {
            spelling.wordAtCaret = word;
            continue;
        }
        if (!spelling.checker->isCorrect(text.sliced(word.location, word.length)))
            misspelled.push_back(word);
    }
    // Called with an empty list too, which clears the marks of words since corrected.
    m_layoutManager->replaceMisspelledRanges(paragraph, std::move(misspelled));
    // Must follow the loop above, as it widens the wordAtCaret set there to the sentence around
    // the caret.
    checkParagraphGrammar(paragraph, excluded);
    spelling.markChecked(paragraph);
}

// The paragraph's sentences by the verdicts known; one not judged yet is
// left unmarked until its verdict announces wordsChanged.
void TextView::checkParagraphGrammar(TextRange paragraph, const std::vector<TextRange>& excluded)
{
    TextViewSpelling& spelling = *m_spelling;
    const std::shared_ptr<GrammarChecker>& grammar = spelling.checker->grammarChecker();
    std::vector<TextRange> named;
    // Without the switch or a grammar checker the subclass is not asked, and the empty list at the
    // end clears the paragraph's grammar marks.
    const GrammarReading reading = spelling.grammar && grammar ? grammarReading(paragraph) : GrammarReading::none;
    if (reading != GrammarReading::none) {
        const TextRange selection = selectedRange();
        const QStringView text = m_storage.string().sliced(paragraph.location, paragraph.length);
        for (const GrammarSentences::Sentence& sentence :
             GrammarSentences::sentences(text, paragraph.location, excluded)) {
            const TextRange whole = sentence.noteRange({0, sentence.text.size()});
            if (selection.isEmpty() && whole.location <= selection.location && selection.location <= whole.end()) {
                // The word and its sentence become one range, so moving the caret within the
                // sentence does not have the paragraph read again; leaving the sentence does.
                spelling.wordAtCaret = spelling.wordAtCaret ? spelling.wordAtCaret->united(whole) : whole;
                continue;
            }
            const std::optional<GrammarChecker::Verdict> verdict = grammar->verdict(sentence.text);
            if (!verdict || (reading == GrammarReading::fragment && !verdict->hasVerb))
                continue;
            // The verdict's ranges count from the start of the sentence; noteRange turns them into
            // positions in the text.
            for (const TextRange& word : verdict->unlinkedWords)
                named.push_back(sentence.noteRange(word));
        }
    }
    m_layoutManager->replaceGrammarRanges(paragraph, std::move(named));
}

// --- Corrections ---

std::optional<TextRange> TextView::misspelledWordAt(qsizetype characterIndex) const
{
    const std::vector<TextRange>& marks = m_layoutManager->misspelledRanges();
    // Relies on the marks being sorted and disjoint. A mark [10, 15) is found from 10 to 14 but
    // not at 15, its end.
    const auto found = std::partition_point(marks.begin(), marks.end(),
                                            [&](TextRange mark) { return mark.end() <= characterIndex; });
    if (found != marks.end() && found->contains(characterIndex))
        return *found;
    return std::nullopt;
}

QStringList TextView::spellingSuggestions(TextRange word) const
{
    // A range no longer within the text gives no suggestions instead of reading past the end.
    if (!m_spelling->checker || word.location < 0 || word.end() > m_storage.length())
        return {};
    return m_spelling->checker->suggestions(m_storage.string().mid(word.location, word.length), suggestionCount);
}

void TextView::correctSpelling(TextRange word, const QString& spelling)
{
    if (!m_editable || hasMarkedText() || word.location < 0 || word.end() > m_storage.length())
        return;
    // Selected first, so that the new word takes the style of the old one.
    breakUndoCoalescing();
    setSelectedRange(word);
    insertText(spelling);
    // With the break before the selection, this makes the correction an undo step of its own,
    // apart from the typing on either side.
    breakUndoCoalescing();
}

void TextView::ignoreSpelling(TextRange word)
{
    // No mark is removed here: that is left to dropCorrectedMarks, which the checker's
    // wordsChanged calls.
    if (m_spelling->checker && word.location >= 0 && word.end() <= m_storage.length())
        m_spelling->checker->ignore(m_storage.string().mid(word.location, word.length));
}

void TextView::learnSpelling(TextRange word)
{
    if (!m_spelling->checker || word.location < 0 || word.end() > m_storage.length())
        return;
    const auto learned = m_spelling->checker->learn(m_storage.string().mid(word.location, word.length));
    // A failure goes to the log only; the caller is not told.
    if (!learned)
        qWarning("Kelvo: %s", qPrintable(learned.error().localizedDescription()));
}

QMenu* TextView::contextMenu(qsizetype characterIndex)
{
    // The view is the menu's parent and deletes it at the latest with itself; a caller that wants
    // it gone sooner must delete it.
    auto* menu = new QMenu(this);
    std::optional<TextRange> word;
    if (m_spelling->continuous && m_spelling->checker) {
        if (characterIndex >= 0) {
            word = misspelledWordAt(characterIndex);
        } else {
            // From the keyboard: the word the caret is in or right after.
            word = misspelledWordAt(m_caret);
            // A caret right after a word stands at the word's end, which misspelledWordAt does not
            // count as inside, so the character before it is tried.
            if (!word && m_caret > 0)
                word = misspelledWordAt(m_caret - 1);
        }
    }
    if (word) {
        // The actions check that the word is still there: the note may
        // change while the menu is open (a change on disk).
        const QString original = m_storage.string().mid(word->location, word->length);
        // Holds the range and the word by value, as the locals are gone when an action runs. The
        // length is tested before the text is compared.
        const auto stillThere = [this, range = *word, original] {
            return range.end() <= m_storage.length() && m_storage.string().mid(range.location, range.length) == original;
        };
        const QStringList guesses = spellingSuggestions(*word);
        if (guesses.isEmpty())
            menu->addAction(tr("No Guesses Found"))->setEnabled(false);
        for (const QString& guess : guesses) {
            QAction* item = menu->addAction(guess, this, [this, range = *word, guess, stillThere] {
                if (stillThere())
                    correctSpelling(range, guess);
            });
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            item->setEnabled(m_editable);
        }
        menu->addSeparator();
        menu->addAction(tr("Ignore Spelling"), this, [this, range = *word, stillThere] {
            if (stillThere())
                ignoreSpelling(range);
        });
        menu->addAction(tr("Learn Spelling"), this, [this, range = *word, stillThere] {
            if (stillThere())
                learnSpelling(range);
        });
        menu->addSeparator();
    }
    // Runs with or without a misspelled word, so the general items follow the spelling ones.
    fillContextMenu(menu);
    return menu;
}

// --- Quotes ---

QString TextView::substitutedQuote(const QString& text, qsizetype position)
{
    const TextViewSpelling& spelling = *m_spelling;
    // Only a single straight quote from a key press or committed input goes further.
    // revertingQuote lets the quote put back by revertQuoteSubstitution through as typed.
    if (!spelling.substitutesQuotes || spelling.revertingQuote || text.size() != 1
        || (text[0] != u'"' && text[0] != u'\'') || (!isHandlingKeyPress() && !m_committingInput))
        return text;
    const qsizetype length = m_storage.length();
    const TextRange around = TextRange::fromBounds(std::max<qsizetype>(position - 1, 0), std::min(position + 1, length));
    // Only a position strictly inside an exclusion keeps the straight quote: for [4, 9) that is 5
    // to 8, while at 4 or 9 the quote can still be replaced.
    for (const TextRange& excluded : rangesExcludedFromChecking(around))
        if (excluded.location < position && position < excluded.end())
            return text;
    if (keepsStraightQuote(position))
        return text;
    const QLocale locale = spelling.checker ? spelling.checker->locale() : QLocale::system();
    // The character before the position and the locale decide the form; when there is no
    // replacement, the typed quote stays.
    return SmartQuotes::replacement(text[0], Unicode::codePointBefore(m_storage.string(), position), locale)
        .value_or(text);
}

// Backspace right after a substitution: the straight quote comes back.
bool TextView::revertQuoteSubstitution()
{
    TextViewSpelling& spelling = *m_spelling;
    // Taken out whatever happens next, so each substitution can be reverted at most once.
    const std::optional<TextViewSpelling::Substitution> quote = std::exchange(spelling.lastQuote, std::nullopt);
    // The caret must stand right behind the quote and the characters must be unchanged since, or
    // the stored range could cover other text.
    if (!quote || !selectedRange().isEmpty() || m_caret != quote->location + quote->length
        || m_storage.characterRevision() != quote->characterRevision)
        return false;
    breakUndoCoalescing();
    // Set only around the insertion; without it substitutedQuote could turn the straight quote
    // typographic again.
    spelling.revertingQuote = true;
    insertText(quote->typed, TextRange{quote->location, quote->length});
    spelling.revertingQuote = false;
    breakUndoCoalescing();
    return true;
}

} // namespace Platform
