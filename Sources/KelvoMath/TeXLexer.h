#pragma once

#include <QtCore/QString>

#include <vector>

namespace KelvoMath {

struct TeXToken {
    enum class Kind {
        command,
        character,
        openBrace,
        closeBrace,
        openBracket,
        closeBracket,
        supMark,
        subMark,
        alignment,
        rowBreak,
        whitespace
    };
    Kind kind = Kind::whitespace;
    QString name;        // command: the name without the backslash
    QChar character;     // character: one UTF-16 code unit, repaired
    qsizetype start = 0; // UTF-16 offset of the token's first code unit

    bool isCommand(QStringView commandName) const { return kind == Kind::command && name == commandName; }
    friend bool operator==(const TeXToken&, const TeXToken&) = default;
};

// Cuts a formula into tokens, over UTF-16 code units. There is no comment character.
class TeXLexer {
public:
    explicit TeXLexer(QStringView formula);
    std::vector<TeXToken> run();

private:
    void scanBackslash(qsizetype start);

    QStringView m_units;
    qsizetype m_offset = 0;
    std::vector<TeXToken> m_tokens;
};

} // namespace KelvoMath
