#pragma once

#include <KelvoMath/TeXLexer.h>
#include <KelvoMath/TeXModel.h>

namespace KelvoMath {

// Parses TeX maths into a TeXNode tree. Never fails: unknown commands become `missing`
// nodes and stray or unmatched marks are dropped.
class TeXParser {
public:
    // Nesting bound: a formula comes from a note, so braces, fractions, roots, scripts and
    // environments may nest at most this many levels. Deeper content up to the end of its
    // enclosing group becomes one `missing` node ("…"), which keeps recursion in the
    // parser, the layout and the drawing to a few hundred frames whatever the input.
    static constexpr int maximumDepth = 64;

    // Always gives a `row`. The style only decides the default placement of limits.
    static TeXNodePtr parse(QStringView formula, TeXStyle style);

    static TeXAtomClass atomClass(QChar character);

private:
    struct Handled {
        enum class Kind { node, consumed, notMine };
        Kind kind = Kind::notMine;
        TeXNodePtr node;
        static Handled with(TeXNodePtr node) { return {Kind::node, std::move(node)}; }
        static Handled consumed() { return {Kind::consumed, nullptr}; }
        static Handled notMine() { return {Kind::notMine, nullptr}; }
    };

    enum class Terminator { none, closeBracket, rightCommand };

    TeXParser(QStringView formula, TeXStyle style);

    bool atEnd() const { return m_index >= m_tokens.size(); }
    const TeXToken& current() const { return m_tokens[m_index]; }
    bool currentIs(TeXToken::Kind kind) const { return !atEnd() && current().kind == kind; }
    void skipWhitespace();

    std::vector<TeXNodePtr> parseList(Terminator terminator);
    TeXNodePtr parseAtom();
    // A typed character: letters in italic, digits upright, as TeX sets them.
    static TeXNodePtr characterAtom(QChar character);
    TeXNodePtr attachScripts(TeXNodePtr base);
    TeXNodePtr parseScriptOperand();
    TeXNodePtr parseGroup();
    TeXNodePtr parseOptionalGroup();
    QString rawGroupText();
    void expectCloseBrace();
    void expectCloseBracket();
    std::vector<std::vector<TeXNodePtr>> parseEnvironmentRows();
    TeXNodePtr skipTooDeep();

    // Commands (TeXParserCommands.cpp).
    Handled parseCommand(const QString& name);
    Handled parseStructural(const QString& name);
    Handled parseDecoration(const QString& name);
    Handled parseSpacing(const QString& name);
    TeXNodePtr tableNode(const QString& name) const;
    static TeXNodePtr negation(TeXNodePtr operand);
    TeXNodePtr parseDelimited();
    QString parseDelimiter();
    static QString delimiterGlyph(const QString& name);
    TeXNodePtr bigDelimiter();
    static TeXNodePtr recast(const TeXNodePtr& node, TeXFontRole role);
    static TeXNodePtr braced(TeXNodePtr node, bool above);
    static TeXMatrixKind matrixKind(const QString& name);
    static TeXFontRole fontRole(const QString& name);
    static TeXAccent accentKind(const QString& name);

    QStringView m_units;
    std::vector<TeXToken> m_tokens;
    size_t m_index = 0;
    TeXStyle m_style = TeXStyle::text;
    int m_depth = 0;

    friend class DepthGuard;
};

} // namespace KelvoMath
