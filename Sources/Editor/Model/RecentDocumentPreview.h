#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QByteArray>
#include <QtCore/QFuture>
#include <QtCore/QString>

#include <optional>

namespace Editor {

// A few plain-text lines from the start of a note, for the recent-note
// cards: no front matter, code, title heading or markup; at most four lines
// and 320 characters.
class RecentDocumentPreview {
public:
    static constexpr qsizetype byteLimit = 4096;
    static constexpr qsizetype lineLimit = 4;
    static constexpr qsizetype characterLimit = 320;

    // Reads the head of the file off the main thread; never fails (an
    // unreadable file gives an empty preview).
    static QFuture<QString> load(const Platform::FileURL& url);
    static QString loadNow(const Platform::FileURL& url);

    static QString text(const QString& markdown);
    static std::optional<QByteArray> head(const Platform::FileURL& url);
    static QString plain(const QString& line);
};

} // namespace Editor
