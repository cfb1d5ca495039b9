#pragma once

#include <MarkdownEngine/Pasteboard/PasteboardImageReader.h>

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <expected>
#include <optional>

class QMimeData;

namespace Editor {

struct ImageAssetsError {
    enum class Code {
        unwritable,
        noNote,
        notAnImage, // a source file that is no picture by its bytes, or that cannot be read
    };

    Code code = Code::noNote;
    Platform::FileURL url; // the folder or file that could not be made; the source for `notAnImage`
    std::optional<Platform::FileSystemError> underlying;

    static ImageAssetsError noNote() { return {}; }
    static ImageAssetsError unwritable(const Platform::FileURL& url, const Platform::FileSystemError& error)
    {
        return {Code::unwritable, url, error};
    }
    static ImageAssetsError notAnImage(const Platform::FileURL& source,
                                       const std::optional<Platform::FileSystemError>& readError = std::nullopt)
    {
        return {Code::notAnImage, source, readError};
    }

    QString localizedDescription() const;
};

// Puts an image the user pastes or drops into the "assets" folder beside
// the note and gives the path to write into it. A file keeps its name;
// pixels get "Pasted-Image-<date>-at-<time>"; a taken name gets "-2", "-3", …
// before its extension, and nothing already there is ever replaced. Only a
// picture is copied: a regular file (links followed) whose bytes are one,
// so that a pasted "key.png" that is a link to a key, or a path cut short at
// a NUL, copies nothing.
namespace ImageAssets {

inline const QString folderName = QStringLiteral("assets");
const QSet<QString>& imageExtensions();

// `now` names pasted pixels; the user's local time.
std::expected<Platform::FileURL, ImageAssetsError> place(const MarkdownEngine::PastedImage& image,
                                                         const std::optional<Platform::FileURL>& note,
                                                         const QDateTime& now = QDateTime::currentDateTime());
// The path as a link destination every Markdown reader takes as it stands:
// white space, brackets, "%", "#", "?" and the like percent-encoded (UTF-8).
QString destination(const QString& path);
// The file's destination from the note: relative inside the note's folder,
// absolute elsewhere; escaped as `destination` does.
QString reference(const Platform::FileURL& file, const std::optional<Platform::FileURL>& note);
QString markdown(const Platform::FileURL& file, const std::optional<Platform::FileURL>& note);
std::expected<QString, ImageAssetsError> embed(const MarkdownEngine::PastedImage& image,
                                               const std::optional<Platform::FileURL>& note,
                                               const QDateTime& now = QDateTime::currentDateTime());
// None when the contents hold no image; nothing is written then.
std::expected<std::optional<QString>, ImageAssetsError> embed(const QMimeData* data,
                                                              const std::optional<Platform::FileURL>& note,
                                                              const QDateTime& now = QDateTime::currentDateTime());
std::optional<MarkdownEngine::PastedImage> pastedImage(const QMimeData* data);
bool pasteIsImage(const QMimeData* data);
std::expected<Platform::FileURL, ImageAssetsError> assetsFolder(const std::optional<Platform::FileURL>& note);
// The bytes of a picture file (a PDF counts, as a page picture): a regular
// file, links followed, whose bytes carry a picture's signature; else
// `notAnImage`, with the read's error when it could not be read.
std::expected<QByteArray, ImageAssetsError> pictureBytes(const Platform::FileURL& file);
QString altText(const Platform::FileURL& file);
// "yyyy-MM-dd 'at' HH.mm.ss" in the user's calendar and time zone.
QString timestamp(const QDateTime& date);

} // namespace ImageAssets

} // namespace Editor
