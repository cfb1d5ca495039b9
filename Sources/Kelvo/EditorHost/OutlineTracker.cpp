#include "Kelvo/EditorHost/OutlineTracker.h"

#include <MarkdownEngine/Parser/ParserText.h>
#include <Platform/Core/Strings.h>

#include <algorithm>
#include <utility>

namespace Kelvo {

using MarkdownEngine::OutlineEntry;

namespace {

bool opensFence(QStringView rest)
{
    return rest.startsWith(u"```") || rest.startsWith(u"~~~");
}

// The outline reader trims its lines of the parser's spaces and of line
// breaks; inside one line only the vertical tab and the form feed remain.
qsizetype outlineIndent(QStringView line)
{
    qsizetype at = 0;
    while (at < line.size()) {
        const char16_t unit = line[at].unicode();
        if (!MarkdownEngine::ParserText::isTrimSpace(unit) && unit != 0x0B && unit != 0x0C)
            break;
        ++at;
    }
    return at;
}

} // namespace

void OutlineTracker::scan(const QString& text, qsizetype from, qsizetype to, std::vector<Mark>& marks,
                          QList<qsizetype>& codeFences) const
{
    const QStringView view(text);
    qsizetype offset = from;
    while (offset < to) {
        const Platform::LineBounds bounds = Platform::lineBounds(view, offset);
        const QStringView line = view.sliced(bounds.start, bounds.contentsEnd - bounds.start);
        qsizetype code = 0;
        while (code < line.size() && (line[code] == u' ' || line[code] == u'\t'))
            ++code;
        if (opensFence(line.sliced(code)))
            codeFences.append(bounds.start);
        const QStringView rest = line.sliced(outlineIndent(line));
        if (opensFence(rest)) {
            marks.push_back({bounds.start, 0, 0, {}});
        } else if (rest.startsWith(u'#')) {
            // A heading line is rare: the outline reader itself reads it,
            // alone, for its level and title.
            const QList<OutlineEntry> read = MarkdownEngine::MarkdownOutline::entries(line.toString());
            if (!read.isEmpty()) {
                const OutlineEntry& heading = read.first();
                marks.push_back({bounds.start, qint32(heading.contentStart - heading.lineStart), heading.level,
                                 heading.title});
            }
        }
        if (bounds.end <= offset)
            break;
        offset = bounds.end;
    }
}

void OutlineTracker::reset(const QString& text)
{
    m_marks.clear();
    m_codeFences.clear();
    m_marksShiftFrom = m_fencesShiftFrom = Platform::noPendingShift;
    m_marksShift = m_fencesShift = 0;
    scan(text, 0, text.size(), m_marks, m_codeFences);
    m_length = text.size();
    m_entriesStale = true;
}

bool OutlineTracker::update(const QString& text, const TextChange& change)
{
    if (!change.isConsistent() || change.oldLength != m_length || change.newLength != text.size()) {
        reset(text);
        return true;
    }
    const ChangedLines lines = changedLines(text, change);
    const qsizetype delta = change.changeInLength();

    // Marks of the changed lines go, later ones move (their move waits);
    // the changed lines are read again.
    const std::size_t first = marksBefore(lines.start);
    const std::size_t last = marksBefore(lines.oldEnd, first);
    Platform::addPendingShift(m_marksShiftFrom, m_marksShift, last, delta,
                              [this](std::size_t index) -> qsizetype& { return m_marks[index].lineStart; });
    const std::size_t firstFence = fencesBefore(lines.start);
    const std::size_t lastFence = fencesBefore(lines.oldEnd, firstFence);
    Platform::addPendingShift(m_fencesShiftFrom, m_fencesShift, lastFence, delta,
                              [this](std::size_t index) -> qsizetype& { return m_codeFences[qsizetype(index)]; });

    std::vector<Mark> marks;
    QList<qsizetype> codeFences;
    scan(text, lines.start, lines.end, marks, codeFences);
    // The changed lines read as before when they hold the same kinds of
    // line and the same headings, wherever these now start.
    const auto firstMark = m_marks.begin() + std::ptrdiff_t(first);
    const auto lastMark = m_marks.begin() + std::ptrdiff_t(last);
    const bool kept = std::equal(firstMark, lastMark, marks.begin(), marks.end(), [](const Mark& old, const Mark& now) {
        return old.level == now.level && old.title == now.title;
    });
    // A key typed in a line keeps as many marks: the new ones take their
    // places, and the marks after them stay where they are in the list.
    if (kept) {
        std::move(marks.begin(), marks.end(), firstMark);
    } else {
        const auto at = m_marks.erase(firstMark, lastMark);
        m_marks.insert(at, std::make_move_iterator(marks.begin()), std::make_move_iterator(marks.end()));
        if (m_marksShiftFrom != Platform::noPendingShift)
            m_marksShiftFrom = first + marks.size();
    }
    if (std::size_t(codeFences.size()) == lastFence - firstFence) {
        std::copy(codeFences.cbegin(), codeFences.cend(), m_codeFences.begin() + qsizetype(firstFence));
    } else {
        m_codeFences.remove(qsizetype(firstFence), qsizetype(lastFence - firstFence));
        for (qsizetype index = 0; index < codeFences.size(); ++index)
            m_codeFences.insert(qsizetype(firstFence) + index, codeFences[index]);
        if (m_fencesShiftFrom != Platform::noPendingShift)
            m_fencesShiftFrom = firstFence + std::size_t(codeFences.size());
    }
    m_length = text.size();
    m_entriesStale = true;
    return !kept;
}

std::size_t OutlineTracker::marksBefore(qsizetype position, std::size_t from) const
{
    return Platform::partitionIndex(from, m_marks.size(),
                                    [&](std::size_t index) { return markStart(index) < position; });
}

std::size_t OutlineTracker::fencesBefore(qsizetype position, std::size_t from) const
{
    return Platform::partitionIndex(from, std::size_t(m_codeFences.size()),
                                    [&](std::size_t index) { return fenceStart(index) < position; });
}

void OutlineTracker::moveAll() const
{
    for (std::size_t index = m_marksShiftFrom; index < m_marks.size(); ++index)
        m_marks[index].lineStart += m_marksShift;
    for (std::size_t index = m_fencesShiftFrom; index < std::size_t(m_codeFences.size()); ++index)
        m_codeFences[qsizetype(index)] += m_fencesShift;
    m_marksShiftFrom = m_fencesShiftFrom = Platform::noPendingShift;
    m_marksShift = m_fencesShift = 0;
}

const QList<qsizetype>& OutlineTracker::codeFenceLineStarts() const
{
    moveAll();
    return m_codeFences;
}

bool OutlineTracker::isInsideFence(qsizetype lineStart) const
{
    return fencesBefore(lineStart) % 2 == 1;
}

const QList<OutlineEntry>& OutlineTracker::entries() const
{
    if (!std::exchange(m_entriesStale, false))
        return m_entries;
    moveAll();
    // Each fence line opens or closes a fence; headings inside one do not
    // count. Counted first: the list is kept (and shared with the panels)
    // until the next edit, and grown it held up to twice its entries.
    const auto forEachHeading = [this](const auto& take) {
        bool inFence = false;
        for (const Mark& mark : m_marks) {
            if (mark.isFence())
                inFence = !inFence;
            else if (!inFence)
                take(mark);
        }
    };
    qsizetype count = 0;
    forEachHeading([&](const Mark&) { ++count; });
    QList<OutlineEntry> entries;
    entries.reserve(count);
    forEachHeading([&](const Mark& mark) { entries.append(mark.heading()); });
    m_entries = std::move(entries);
    return m_entries;
}

} // namespace Kelvo
