#pragma once

#include <MarkdownEngine/Editing/MarkdownEditorCommand.h>

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace Editor {

// One command of the slash menu: its title and detail line (as localization
// keys), the symbol of its row, the words it is also found by, and the
// editing command it sends.
struct SlashMenuItem {
    QString key;       // the title's key; a format with the level for headings
    QString detailKey; // the detail line's key
    QString symbol;    // a symbol name from the interface's symbol table
    QStringList aliases;
    std::optional<int> level;
    MarkdownEngine::MarkdownEditorCommand command;
    bool isAppAction = false; // runs an action of the application instead of `command`

    QString id() const; // "Heading %lld#1", "Table#0"
    QString title() const;
    QString detail() const;
    // What the ranking searches: the title, then the aliases.
    QStringList haystacks() const;

    friend bool operator==(const SlashMenuItem&, const SlashMenuItem&) = default;
};

// The slash menu's fixed list of block and insert commands and its ranking
// against the text typed after "/". Safe on any thread.
class SlashMenuCatalog {
public:
    static inline const QString dateAndTimeKey = QStringLiteral("Date and Time");

    // The 18 entries in menu order; "Date and Time" inserts the time of
    // `now` (by default the moment of the call).
    static QList<SlashMenuItem> all(const QDateTime& now = QDateTime::currentDateTime());
    // The entries that send an editing command (all but "Insert Template").
    static QList<SlashMenuItem> writable(const QDateTime& now = QDateTime::currentDateTime());

    // The entries matching the query (trimmed of spaces and tabs, case
    // ignored), best first: an equal haystack scores its index, a prefix
    // index + 4, a containing one index + 8; the lowest score of an entry
    // counts and the given order breaks ties. An empty query keeps the
    // first `limit` entries. "Date and Time" takes the time of `now`, so a
    // menu opened after midnight inserts the new day.
    static QList<SlashMenuItem> rank(const QList<SlashMenuItem>& entries, const QString& query, qsizetype limit,
                                     const QDateTime& now = QDateTime::currentDateTime());
    static QList<SlashMenuItem> matches(const QString& query, qsizetype limit,
                                        const QDateTime& now = QDateTime::currentDateTime());

    // The text "Date and Time" inserts: the current locale's long date and
    // short time.
    static QString dateAndTimeText(const QDateTime& now);
};

} // namespace Editor
