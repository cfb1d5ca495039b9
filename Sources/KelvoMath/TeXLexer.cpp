/*
 * Turns formula text into a flat list of tokens in one left-to-right pass, with m_offset marking
 * the next unread unit. The run loop merges blanks, recognises single-unit marks and passes
 * backslashes to scanBackslash, which appends its own token and moves the offset itself. No input
 * is rejected: a unit without a special meaning becomes a character token.
 */
#include <KelvoMath/TeXLexer.h>

#include <KelvoMath/TeXModel.h>
#include <Platform/Core/Ascii.h>

namespace KelvoMath {

namespace {

bool isBlank(char16_t unit)
{
    return unit == 9 || unit == 10 || unit == 13 || unit == 32;
}

} // namespace

TeXLexer::TeXLexer(QStringView formula)
    : m_units(formula)
{
}

std::vector<TeXToken> TeXLexer::run()
{
    using Kind = TeXToken::Kind;
    const qsizetype count = m_units.size();
    while (m_offset < count) {
        const qsizetype start = m_offset;
        const char16_t unit = m_units[m_offset].unicode();
        if (isBlank(unit)) {
            while (m_offset < count && isBlank(m_units[m_offset].unicode()))
                ++m_offset;
            m_tokens.push_back({Kind::whitespace, {}, {}, start});
            continue;
        }
        if (unit == u'\\') {
            // m_offset still points at the backslash here, so scanBackslash has to move it on
            // every path or this loop would not end.
            scanBackslash(start);
            continue;
        }
        ++m_offset;
        switch (unit) {
        case u'&':
            m_tokens.push_back({Kind::alignment, {}, {}, start});
            break;
        case u'[':
            m_tokens.push_back({Kind::openBracket, {}, {}, start});
            break;
        case u']':
            m_tokens.push_back({Kind::closeBracket, {}, {}, start});
            break;
        case u'^':
            m_tokens.push_back({Kind::supMark, {}, {}, start});
            break;
        case u'_':
            m_tokens.push_back({Kind::subMark, {}, {}, start});
            break;
        case u'{':
            m_tokens.push_back({Kind::openBrace, {}, {}, start});
            break;
        case u'}':
            m_tokens.push_back({Kind::closeBrace, {}, {}, start});
            break;
        default:
            m_tokens.push_back({Kind::character, {}, unitCharacter(unit), start});
            break;
        }
    }
    // Gives the token list away and leaves m_offset at the end, so a lexer serves for one run.
    return std::move(m_tokens);
}

void TeXLexer::scanBackslash(qsizetype start)
{
    using Kind = TeXToken::Kind;
    const qsizetype count = m_units.size();
    if (start + 1 >= count) {
        m_offset = count; // a trailing backslash gives nothing
        return;
    }
    const char16_t next = m_units[start + 1].unicode();
    if (next == u'\\') {
        m_offset = start + 2;
        m_tokens.push_back({Kind::rowBreak, {}, {}, start});
        return;
    }
    // An escaped brace becomes a command named "{" and not an openBrace token, so it takes no part
    // in the nesting of groups.
    if (!Platform::Ascii::isLetter(next)) {
        m_offset = start + 2;
        m_tokens.push_back({Kind::command, QString(unitCharacter(next)), {}, start});
        return;
    }
    // For "\frac12" end stops at 5, which gives the name "frac" and leaves "1" and "2" as separate
    // character tokens.
    qsizetype end = start + 1;
    while (end < count && Platform::Ascii::isLetter(m_units[end].unicode()))
        ++end;
    m_tokens.push_back({Kind::command, m_units.mid(start + 1, end - start - 1).toString(), {}, start});
    // One space (not a tab or line break) after a command name belongs to the command.
    if (end < count && m_units[end].unicode() == u' ')
        ++end;
    m_offset = end;
}

} // namespace KelvoMath
