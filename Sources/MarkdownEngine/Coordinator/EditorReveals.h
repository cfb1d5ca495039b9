#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>
#include <variant>

namespace MarkdownEngine {

// Something the editor is asked to show.
struct EditorReveal {
    // Select and show this range of the note.
    struct Range {
        Platform::TextRange range;
        friend bool operator==(const Range&, const Range&) = default;
    };
    // Show the 1-based line and select the first case-insensitive match of the query on it.
    struct Find {
        QString query;
        qsizetype line = 1;
        friend bool operator==(const Find&, const Find&) = default;
    };
    // Show the heading whose title matches.
    struct Heading {
        QString title;
        friend bool operator==(const Heading&, const Heading&) = default;
    };

    std::variant<Range, Find, Heading> value;

    static EditorReveal range(Platform::TextRange range) { return {Range{range}}; }
    static EditorReveal find(QString query, qsizetype line) { return {Find{std::move(query), line}}; }
    static EditorReveal heading(QString title) { return {Heading{std::move(title)}}; }

    bool isRange() const { return std::holds_alternative<Range>(value); }
    bool isFind() const { return std::holds_alternative<Find>(value); }
    bool isHeading() const { return std::holds_alternative<Heading>(value); }

    friend bool operator==(const EditorReveal&, const EditorReveal&) = default;
};

// Wishes to show something in the editor, kept in arrival order until the
// editor can carry them out. Producers call request(); the owner of the live
// editor watches generation and takes the requests one by one. No limit, no
// expiry, no merging of like requests. Main thread.
class EditorReveals : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 generation READ generation NOTIFY generationChanged)

public:
    explicit EditorReveals(QObject* parent = nullptr);

    // Rises by one with every request and never falls: it says that something
    // was requested, not how much is pending.
    qint64 generation() const { return m_generation; }

    void request(EditorReveal reveal);
    bool hasPending() const { return !m_queue.isEmpty(); }
    // The oldest request, removed; nothing when the queue is empty.
    std::optional<EditorReveal> take();
    // Drops every pending request; the generation stays.
    void clear();

signals:
    // Emitted synchronously on the requesting thread.
    void generationChanged(qint64 generation);

private:
    qint64 m_generation = 0;
    QList<EditorReveal> m_queue;
};

} // namespace MarkdownEngine
