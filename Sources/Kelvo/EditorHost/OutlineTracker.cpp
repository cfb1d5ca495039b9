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

    // Marks of the changed lines go, later ones move; the changed lines are read again.
    const auto byLine = [](const Mark& mark, qsizetype position) { return mark.lineStart < position; };
    const auto first = std::lower_bound(m_marks.begin(), m_marks.end(), lines.start, byLine);
    const auto last = std::lower_bound(first, m_marks.end(), lines.oldEnd, byLine);
    for (auto moved = last; moved != m_marks.end(); ++moved)
        moved->lineStart += delta;
    const auto firstFence = std::lower_bound(m_codeFences.begin(), m_codeFences.end(), lines.start);
    const auto lastFence = std::lower_bound(firstFence, m_codeFences.end(), lines.oldEnd);
    for (auto moved = lastFence; moved != m_codeFences.end(); ++moved)
        *moved += delta;

    std::vector<Mark> marks;
    QList<qsizetype> codeFences;
    scan(text, lines.start, lines.end, marks, codeFences);
    // The changed lines read as before when they hold the same kinds of
    // line and the same headings, wherever these now start.
    const bool kept = std::equal(first, last, marks.begin(), marks.end(), [](const Mark& old, const Mark& now) {
        return old.level == now.level && old.title == now.title;
    });
    // A key typed in a line keeps as many marks: the new ones take their
    // places, and the marks after them stay where they are in the list.
    if (kept) {
        std::move(marks.begin(), marks.end(), first);
    } else {
        const auto at = m_marks.erase(first, last);
        m_marks.insert(at, std::make_move_iterator(marks.begin()), std::make_move_iterator(marks.end()));
    }
    const qsizetype fenceIndex = firstFence - m_codeFences.begin();
    if (codeFences.size() == lastFence - firstFence) {
        std::copy(codeFences.cbegin(), codeFences.cend(), m_codeFences.begin() + fenceIndex);
    } else {
        m_codeFences.remove(fenceIndex, lastFence - firstFence);
        for (qsizetype index = 0; index < codeFences.size(); ++index)
            m_codeFences.insert(fenceIndex + index, codeFences[index]);
    }
    m_length = text.size();
    m_entriesStale = true;
    return !kept;
}

const QList<OutlineEntry>& OutlineTracker::entries() const
{
    if (!std::exchange(m_entriesStale, false))
        return m_entries;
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
