#pragma once

#include "Editor/Export/ExportLook.h"
#include "Editor/Localized.h"

#include <MarkdownEngine/Core/MarkdownEditorServices.h>
#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <optional>

namespace Editor {

// Typeset maths for a page: the TeX source and the mode, to a picture or none.
using ExportMath = std::function<std::optional<QImage>(const QString& source, MarkdownEngine::LatexRenderMode mode)>;
// A drawn diagram: its source and kind ("mermaid"), to SVG markup or none.
using ExportDiagram = std::function<std::optional<QString>(const QString& source, const QString& kind)>;

// Code colouring of a page: a stylesheet appended to the page's, and the
// markup of one block of code (none: the block is written plain).
struct ExportHighlighting {
    QString stylesheet;
    std::function<std::optional<QString>(const QString& code, const std::optional<QString>& language)> markup;

    // Bound to a highlight.js CSS theme and the shared engine; none when the
    // theme has no CSS or highlight.js does not load. The markup answers on
    // the main thread only: elsewhere none, so fences fall back to plain code.
    static std::optional<ExportHighlighting> highlightJS(const QString& themeName);
};

// One note as one standalone HTML page: an inline stylesheet from the look,
// the blocks rendered from the parsed note, maths as PNG data URIs, diagrams
// as inline SVG. Holds no state, reads no files (but the image pass) and
// never fails: every missing piece falls back to a text form.
namespace KelvoHTMLExporter {

// The whole page. The maths, diagram and highlighting hooks are optional.
QString html(const QString& text, const QString& title, const ExportLook& look, const ExportMath& math = {},
             const ExportDiagram& diagram = {}, const std::optional<ExportHighlighting>& highlight = std::nullopt);

// The same page as `html`, built on a worker thread so that the main thread
// goes on answering input meanwhile. The hooks belong to the main thread:
// the worker lays the page out once to learn what they are asked, the main
// thread answers those a few at a time between its other events, and the
// worker lays it out again with the answers, so the page is byte for byte
// the one `html` gives. `finishing` then runs on the worker with the page
// (the image pass, say), and `done` gets its result on the main thread,
// unless `context` (main thread; none: the application) has gone first.
// Call on the main thread.
void htmlLater(const QString& text, const QString& title, const ExportLook& look, ExportMath math,
               ExportDiagram diagram, std::optional<ExportHighlighting> highlight, const QObject* context,
               std::function<QString(QString)> finishing, std::function<void(QString)> done);

// "&", "<", ">" and the double quote as entities, the ampersand first; the
// apostrophe stays.
QString escapedString(const QString& text);
// Heading ids and wiki-link anchors: lower-cased, spaces to "-", only
// letters, numbers and "-" kept; hyphens are neither collapsed nor trimmed.
QString slug(const QString& text);
// The markup of inline spans, in order; their ranges index the document's text.
QString inlineMarkup(const MarkdownEngine::MarkdownInlineList& spans, const MarkdownEngine::MarkdownDocument& document,
                     const ExportMath& math = {});
// "data:image/png;base64,…", or empty when the picture cannot be encoded.
QString pngDataURI(const QImage& image);

// The page with the sources of its local images ("<img … src=\"…\"" in
// lower case; relative paths under the base folder, absolute paths, file
// URLs) replaced by data URIs. Only pictures are embedded: an image type by
// the name, and a regular file (links followed) whose bytes are a picture,
// lying, its links resolved, inside the workspace (the base folder when the
// note lies outside it), so that a note handed over cannot send out whatever
// its paths reach. A refused picture at an absolute place (a path from "/",
// a file URL) becomes a link to it, so that no src of the page names the
// reader's disk; a foreign scheme, a refused relative source or another type
// leaves that image as it was. Without a base the page is returned
// unchanged. Reads the files on the calling thread, whole.
QString embeddingLocalImages(const QString& page, const std::optional<Platform::FileURL>& base,
                             const std::optional<Platform::FileURL>& workspace = std::nullopt);

// The page's language: the first of the wanted languages that names one (the
// C and POSIX locales name none), or "en".
QString pageLanguage(const QStringList& wanted = Localized::wantedLanguages());

} // namespace KelvoHTMLExporter

// The TeX source of a maths block.
namespace LaTeXSource {
// The range cut out of the text, every "$$", "\[", "\]", "$", "\(" and "\)"
// removed, trimmed; none when nothing is left or the range lies outside.
std::optional<QString> extract(const QString& text, Platform::TextRange range);
} // namespace LaTeXSource

} // namespace Editor
