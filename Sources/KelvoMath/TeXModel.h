#pragma once

#include <QtCore/QString>

#include <memory>
#include <variant>
#include <vector>

namespace KelvoMath {

enum class TeXStyle { display, text, script, scriptScript };

enum class TeXFractionStyle { automatic, display, text };

enum class TeXAtomClass { ordinary, binary, relation, opening, closing, punctuation, largeOperator, inner };

enum class TeXFontRole {
    italic,
    roman,
    bold,
    boldItalic,
    blackboard,
    calligraphic,
    fraktur,
    sansSerif,
    monospace,
    symbol
};

enum class TeXAccent { hat, check, tilde, acute, grave, dot, doubleDot, breve, macron, vector };

enum class TeXMatrixKind {
    plain,
    parenthesized,
    bracketed,
    braced,
    verticalBar,
    doubleBar,
    cases,
    aligned,
    gathered,
    small
};

// Raw values are the case names.
QString rawValue(TeXFontRole role);
QString rawValue(TeXAccent accent);
QString rawValue(TeXMatrixKind kind);

struct TeXNode;
// Parsed trees are immutable and share their subtrees.
using TeXNodePtr = std::shared_ptr<const TeXNode>;

struct TeXNode {
    struct Row {
        std::vector<TeXNodePtr> children;
    };
    struct Atom {
        QString glyph;
        TeXFontRole role = TeXFontRole::italic;
        TeXAtomClass atomClass = TeXAtomClass::ordinary;
    };
    struct LargeOperator {
        QString glyph;
        bool takesLimits = false;
    };
    struct Fraction {
        TeXNodePtr numerator;
        TeXNodePtr denominator;
        TeXFractionStyle style = TeXFractionStyle::automatic;
    };
    struct Stack {
        TeXNodePtr top;
        TeXNodePtr bottom;
    };
    struct Radical {
        TeXNodePtr body;
        TeXNodePtr index; // null: a square root
    };
    struct Scripts {
        TeXNodePtr base;
        TeXNodePtr superscript;   // null: none
        TeXNodePtr subscriptNode; // null: none
        bool limits = false;
    };
    struct Delimited {
        QString open; // empty: no delimiter on that side
        QString close;
        TeXNodePtr body;
    };
    struct Accent {
        TeXNodePtr node;
        TeXAccent accent = TeXAccent::hat;
    };
    struct Bar {
        TeXNodePtr node;
        bool above = true;
    };
    struct Styled {
        TeXNodePtr node;
        TeXStyle style = TeXStyle::text;
    };
    struct Matrix {
        TeXMatrixKind kind = TeXMatrixKind::plain;
        std::vector<std::vector<TeXNodePtr>> rows;
        // An environment name the parser does not know: laid out as a plain
        // matrix and counted as an error, like an unknown command.
        bool isUnknown = false;
    };
    struct Spacing {
        double em = 0; // multiples of the current size
    };
    struct Phantom {
        TeXNodePtr node;
    };
    struct Missing {
        QString text; // a backslash and the unknown name
    };

    using Value = std::variant<Row, Atom, LargeOperator, Fraction, Stack, Radical, Scripts, Delimited, Accent, Bar,
                               Styled, Matrix, Spacing, Phantom, Missing>;
    Value value;

    template <typename T> const T* as() const { return std::get_if<T>(&value); }
    template <typename T> bool is() const { return std::holds_alternative<T>(value); }

    TeXAtomClass atomClass() const;
    // An unknown command or environment anywhere in the tree.
    bool containsMissing() const;

    template <typename T> static TeXNodePtr make(T payload)
    {
        return std::make_shared<const TeXNode>(TeXNode{Value(std::move(payload))});
    }
    static TeXNodePtr row(std::vector<TeXNodePtr> children = {}) { return make(Row{std::move(children)}); }
    static TeXNodePtr atom(QString glyph, TeXFontRole role, TeXAtomClass atomClass)
    {
        return make(Atom{std::move(glyph), role, atomClass});
    }
    static TeXNodePtr missing(QString text) { return make(Missing{std::move(text)}); }
};

// A symbol-table entry.
struct TeXSymbol {
    QString glyph;
    TeXFontRole role = TeXFontRole::roman;
    TeXAtomClass atomClass = TeXAtomClass::ordinary;
    bool isLargeOperator = false;
    bool takesLimits = false;
};

// One UTF-16 code unit decoded alone, with repair: half a surrogate pair becomes U+FFFD.
QChar unitCharacter(char16_t unit);

// The text drawn for a character typed in a formula (a hyphen is a minus sign, …).
QString mathGlyph(QChar character);

} // namespace KelvoMath
