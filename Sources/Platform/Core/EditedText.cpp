/*
 * Keeps a long text as a held string plus at most one waiting stretch of typed characters, and
 * answers for the two as if they were one. follow() widens that stretch edit by edit until it
 * would grow too long, then brings the held string up to date; text() merges the stretch on
 * demand. Comparing and slicing read the parts in place instead, so they leave both as they are.
 */
#include "Platform/Core/EditedText.h"

#include <Platform/Core/Strings.h>

#include <algorithm>

namespace Platform {

const QString& EditedText::text() const
{
    writeOut();
    return m_text;
}

QString EditedText::textIn(TextRange range) const
{
    return stretches().sliced(range);
}

EditedText::Stretches EditedText::stretches() const
{
    if (!m_typed)
        return Stretches{m_text, {}, {}};
    return Stretches{QStringView(m_text).first(m_typed->replaced.location), m_typed->text,
                     QStringView(m_text).sliced(m_typed->replaced.end())};
}

// The position must lie in 0 to size() - 1; it is made relative to each stretch in turn.
QChar EditedText::Stretches::at(qsizetype position) const
{
    if (position < head.size())
        return head[position];
    position -= head.size();
    if (position < typed.size())
        return typed[position];
    return tail[position - typed.size()];
}

QString EditedText::Stretches::sliced(TextRange range) const
{
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, size());
    const qsizetype to = std::clamp<qsizetype>(range.end(), from, size());
    QString result;
    result.reserve(to - from);
    qsizetype start = 0;
    for (const QStringView stretch : {head, typed, tail}) {
        const qsizetype end = start + stretch.size();
        // These bound what the range shares with this stretch, in whole-text positions; an empty
        // stretch or one outside the range shares nothing and is skipped.
        if (const qsizetype first = std::max(from, start), last = std::min(to, end); first < last)
            result.append(stretch.sliced(first - start, last - first));
        start = end;
    }
    return result;
}

bool EditedText::equals(const EditedText& other) const
{
    if (length() != other.length())
        return false;
    const Stretches mine = stretches();
    const Stretches theirs = other.stretches();
    const QStringView a[] = {mine.head, mine.typed, mine.tail};
    const QStringView b[] = {theirs.head, theirs.typed, theirs.tail};
    // Two cursors walk the stretches, comparing the overlap of the two
    // current ones each time.
    qsizetype i = 0, j = 0, atA = 0, atB = 0;
    while (i < 3 && j < 3) {
        // An empty stretch gives a step of zero, and the checks below then move past it, so the
        // walk cannot stall.
        const qsizetype step = std::min(a[i].size() - atA, b[j].size() - atB);
        if (a[i].sliced(atA, step) != b[j].sliced(atB, step))
            return false;
        atA += step;
        atB += step;
        if (atA == a[i].size()) {
            ++i;
            atA = 0;
        }
        if (atB == b[j].size()) {
            ++j;
            atB = 0;
        }
    }
    return true;
}

bool EditedText::equals(QStringView other) const
{
    if (length() != other.size())
        return false;
    if (!m_typed)
        return QStringView(m_text) == other;
    const qsizetype typedStart = m_typed->replaced.location;
    const qsizetype typedEnd = typedStart + m_typed->text.size();
    return QStringView(m_text).first(typedStart) == other.first(typedStart)
           && QStringView(m_typed->text) == other.sliced(typedStart, typedEnd - typedStart)
           && QStringView(m_text).sliced(m_typed->replaced.end()) == other.sliced(typedEnd);
}

void EditedText::writeOut() const
{
    if (!m_typed)
        return;
    const Typed typed = std::move(*m_typed);
    m_typed.reset();
    if (m_text.isDetached()) {
        m_text.replace(typed.replaced.location, typed.replaced.length, typed.text);
        return;
    }
    // Shared (the opened text still is): the written text goes to a buffer
    // of its own, with room for the keys after it.
    QString own;
    own.reserve(editableCapacity(m_text.size() - typed.replaced.length + typed.text.size()));
    own.append(QStringView(m_text).first(typed.replaced.location));
    own.append(typed.text);
    own.append(QStringView(m_text).sliced(typed.replaced.end()));
    m_text = std::move(own);
}

void EditedText::follow(const QString& text, TextRange replaced)
{
    // The stretch of m_text the typed characters stand for, grown to hold
    // the edit (in the current text's positions until mapped).
    qsizetype start = replaced.location;
    qsizetype end = replaced.end();
    if (m_typed) {
        const qsizetype typedEnd = m_typed->replaced.location + m_typed->text.size();
        start = std::min(start, m_typed->replaced.location);
        // Maps the end back to the held text. With "ab" waiting at 4 and nothing replaced, a key
        // typed at 6 has its end at typedEnd, giving 6 - 6 + 4 = 4; an end inside the typed
        // characters takes the whole replaced stretch.
        end = end >= typedEnd ? end - typedEnd + m_typed->replaced.end() : m_typed->replaced.end();
    }
    // What follows the stretch is the same in both texts, so its end is found by counting back: 10
    // held characters, end 4 and a new text of 13 give 13 - 6 = 7.
    const qsizetype stretchEnd = text.size() - (m_text.size() - end);
    // Keys in one place wait apart; keys far apart, or a long paste, write
    // the text out (one move of the rest of the text).
    constexpr qsizetype longestTyped = 4096;
    if (end - start <= longestTyped && stretchEnd - start <= longestTyped) {
        m_typed = Typed{TextRange::fromBounds(start, end), text.sliced(start, stretchEnd - start)};
        return;
    }
    // The widened stretch already covers the waiting characters and `text` holds their current
    // form, so dropping them here loses nothing.
    m_typed.reset();
    if (m_text.isDetached())
        m_text.replace(start, end - start, text.constData() + start, stretchEnd - start);
    else
        m_text = editableCopy(text);
}

void EditedText::assignCopy(const QString& text)
{
    m_typed.reset();
    if (!m_text.isDetached()) {
        m_text = editableCopy(text);
        return;
    }
    m_text.resize(0);
    // Appending a view copies the characters into the present buffer; assigning the string would
    // share the caller's.
    m_text.append(QStringView(text));
}

} // namespace Platform
