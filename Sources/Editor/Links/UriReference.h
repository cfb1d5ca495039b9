#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>
#include <string_view>

namespace Editor::WorkspaceLinks {

// A URI reference split into its parts as written (RFC 3986, appendix B).
// Characters outside the URI syntax (blanks, non-ASCII) are accepted, as
// note authors write them; only a malformed percent escape in the path
// refuses the reference.
struct UriReference {
    std::optional<QString> scheme;
    std::optional<QString> host;     // present when written with "//"
    QString path;                    // percent-decoded
    std::optional<QString> query;    // as written
    std::optional<QString> fragment; // as written

    static std::optional<UriReference> parse(QStringView text);
};

// The text with every %XX escape replaced by its byte, the bytes read as
// UTF-8; none when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> percentDecoded(QStringView text);

// The path with everything but ASCII letters, digits and !$&'*+,-./=@_~
// written as %XX of its UTF-8 bytes.
QString percentEncodedPath(QStringView path);
// `text` as UTF-8 with every byte but ASCII letters, digits and those of
// `kept` percent-encoded; with `keepEscapes` a "%" and two hex digits stay
// as they are (an address encoded already).
QString percentEncoded(QStringView text, std::string_view kept, bool keepEscapes);

} // namespace Editor::WorkspaceLinks
