#pragma once

// Random edits of Markdown notes for the tests that compare what an edit
// updates in place with what a fresh pass over the same text makes. Edits
// favour the characters and pieces that open, close or join blocks; a failing
// run is shrunk to the fewest edits that still fail.

#include <QtCore/QByteArray>
#include <QtCore/QRandomGenerator>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace RandomEdits {

// Replaces `removed` units at `location` by `inserted`; both are clamped to
// the text when applied, so an edit from a longer run still applies after
// the edits before it were dropped.
struct Edit {
    qsizetype location = 0;
    qsizetype removed = 0;
    QString inserted;
};

inline QString applied(QString text, const Edit& edit)
{
    const qsizetype location = std::clamp<qsizetype>(edit.location, 0, text.size());
    const qsizetype removed = std::clamp<qsizetype>(edit.removed, 0, text.size() - location);
    text.replace(location, removed, edit.inserted);
    return text;
}

inline std::string quoted(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    shown.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return '"' + shown.toStdString() + '"';
}

inline std::string describe(const QString& start, const std::vector<Edit>& edits)
{
    std::string result = "start " + quoted(start) + "\n";
    for (const Edit& edit : edits)
        result += "  at " + std::to_string(edit.location) + " remove " + std::to_string(edit.removed) + " insert "
                  + quoted(edit.inserted) + "\n";
    return result;
}

// The pieces notes are made of and edits insert.
inline const QStringList& pieces()
{
    static const QStringList list{
        "text and words",
        "# Heading",
        "## h ##",
        "Setext",
        "===",
        "---",
        "***",
        "- item",
        "  - nested",
        "* star",
        "1. one",
        "2) two",
        "10. ten",
        "- [ ] task",
        "> quote",
        ">> deeper",
        "> [!NOTE] callout",
        "```",
        "```js",
        "~~~",
        "let x = 1;",
        "$$",
        "x^2",
        "\\[",
        "\\]",
        ":: leaf a=1",
        "::: box",
        ":::",
        "[^n]: note",
        "  more of it",
        "[a]: /url",
        "see [a] and [^n]",
        "[link](http://x.y)",
        "![img](p.png)",
        "| a | b |",
        "|---|:-:|",
        "| 1 | 2 |",
        "x|y",
        "<div>",
        "</div>",
        "<!-- c -->",
        "`code` span",
        "**bold** and *it*",
        "~~gone~~",
        "==mark==",
        "[[Wiki Link]]",
        "#tag",
        "$inline$",
        "\t",
        "",
    };
    return list;
}

inline QString generatedNote(QRandomGenerator& random, int pieceCount)
{
    static const char* breaks[] = {"\n", "\n", "\n", "\n\n", "\r\n", " "};
    QString note;
    if (random.bounded(4) == 0)
        note += QStringLiteral("---\ntitle: t\n---\n");
    for (int i = 0; i < pieceCount; ++i) {
        note += pieces()[random.bounded(int(pieces().size()))];
        note += QLatin1String(breaks[random.bounded(int(std::size(breaks)))]);
    }
    return note;
}

inline Edit randomEdit(QRandomGenerator& random, const QString& text)
{
    static const QStringList structural{
        "`",          "#",
        "|",          "-",
        ">",          "$$",
        "[",          "]:",
        "*",          "\n",
        "\n\n",       " ",
        ":",          "~",
        "=",          "\\",
        "```\n",      "\n```\n",
        "# ",         "- ",
        "1. ",        "> ",
        "$$\n",       "[x]: /u\n",
        "[^x]: t\n",  "| a | b |\n|---|---|\n",
        "|---|",      "<div>\n",
        "</div>\n",   ":::\n",
        "[x]",        "[^x]",
        "x",          "é",
        "\U0001F600",
    };
    const qsizetype length = text.size();
    // Often at a line start, where block syntax lives.
    qsizetype location = random.bounded(int(length + 1));
    if (random.bounded(3) == 0) {
        const qsizetype lineFeed = text.lastIndexOf(QLatin1Char('\n'), location - 1);
        location = lineFeed < 0 ? 0 : lineFeed + 1;
    }
    Edit edit{location, 0, {}};
    switch (random.bounded(10)) {
    case 0: // "---" at the very top: front matter appears or goes
        edit = Edit{0, random.bounded(2) ? 0 : std::min<qsizetype>(4, length), QStringLiteral("---\n")};
        break;
    case 1:
    case 2: // delete a character or a stretch
        edit.removed = random.bounded(4) == 0 ? random.bounded(1, 40) : 1;
        break;
    case 3: // paste a piece of the note itself
        if (length > 0) {
            const qsizetype from = random.bounded(int(length));
            edit.inserted = text.mid(from, random.bounded(1, 80));
        }
        break;
    case 4: // paste a whole piece with its line break
        edit.inserted = pieces()[random.bounded(int(pieces().size()))] + QLatin1Char('\n');
        break;
    default:
        edit.inserted = structural[random.bounded(int(structural.size()))];
        if (random.bounded(6) == 0)
            edit.removed = 1;
        break;
    }
    return edit;
}

// Rounds of a randomised test: the given number in CI, more with
// KELVO_RANDOM_ROUNDS set (a multiplier).
inline int rounds(int inCI)
{
    const int multiplier = qEnvironmentVariableIntValue("KELVO_RANDOM_ROUNDS");
    return multiplier > 1 ? inCI * multiplier : inCI;
}

// The fewest edits (by dropping edits one at a time, then shortening the
// start) with which `fails` still answers a difference.
using Check = std::function<std::optional<std::string>(const QString& start, const std::vector<Edit>& edits)>;

inline std::string shrunk(QString start, std::vector<Edit> edits, const Check& fails)
{
    bool progress = true;
    while (progress) {
        progress = false;
        for (std::size_t index = 0; index < edits.size(); ++index) {
            std::vector<Edit> fewer = edits;
            fewer.erase(fewer.begin() + std::ptrdiff_t(index));
            if (fails(start, fewer)) {
                edits = std::move(fewer);
                progress = true;
                --index;
            }
        }
        // Drop lines of the start note from its end, then from its front.
        for (qsizetype cut = start.size() / 2; cut >= 1; cut /= 2) {
            const QString shorter = start.left(start.size() - cut);
            if (fails(shorter, edits)) {
                start = shorter;
                progress = true;
                break;
            }
        }
    }
    const std::optional<std::string> difference = fails(start, edits);
    return "smallest failing edit sequence:\n" + describe(start, edits) + (difference ? *difference : std::string());
}

} // namespace RandomEdits
