#pragma once

#include "Kelvo/Export/ExportSaveDialog.h"
#include "Kelvo/Export/PagePrinter.h"

#include <Editor/Export/HTMLExport.h>
#include <Editor/Rendering/DiagramPalette.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QPointer>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Kelvo {

class AppState;
class OpenDocument;
struct EditorHandle;

// The export and print commands on the active note: a self-contained HTML
// page, a paginated PDF, a PNG picture, or the printer. Each asks where to
// write (printing asks nothing), draws the note's diagrams first, builds the
// page and writes it or hands it to the paper or picture road. Every outcome
// goes to the status line, never to an alert. Main thread only.
struct DocumentActions {
    QPointer<AppState> state;
    const EditorHandle* proxy = nullptr;
    std::optional<Platform::FileURL> fileURL;
    // Where to write; a real save dialog unless a test gives another.
    std::shared_ptr<ExportSaveDialog> saveDialog = std::make_shared<FileExportSaveDialog>();
    // Seconds a paper or picture rendering may take.
    double timeout = 20;
    // The print dialog; runs the real one unless a test gives another.
    PagePrinter::PrintPanel printPanel;
    // The render helper's client; the shared one when none is given.
    QPointer<Editor::RenderClient> renderClient;

    // `fileURL`, else the active note's file.
    std::optional<Platform::FileURL> noteURL() const;
    // The current theme's palette, the light theme's on paper; light
    // without a state.
    Editor::DiagramAppearance diagramAppearance(bool paper) const;

    // Return once the save dialog closed; the export goes on later.
    void exportHTML();
    void exportPDF();
    void exportImage();
    // Returns at once; the print dialog follows once the page is ready.
    void print();

    // Writes the note as `kind` to the file, without a dialog; `done` gets
    // the error's description on failure. A file that is an open note is
    // refused (see `refusal`).
    void write(OpenDocument& document, ExportKind kind, const Platform::FileURL& target,
               std::function<void(std::optional<QString> error)> done);
    void renderPaper(OpenDocument& document, PagePrinter::Destination destination,
                     std::function<void(std::expected<PagePrinter::Result, QString>)> done);
    QString html(const OpenDocument& document, bool plain, bool paper) const;
    // The same page, built off the main thread (the note's text is read now);
    // `done` gets it later on the main thread, unless the state has gone,
    // after `finishing` has had it on the worker.
    void htmlLater(const OpenDocument& document, bool plain, bool paper, std::function<void(QString)> done,
                   std::function<QString(QString)> finishing = {}) const;
    // Why an export may not write to the file: it is an open note, by its
    // path, a link to it or another name of the same file (the editor would
    // show the page as the note's text, and autosave it), or a name in the
    // open folder that a link takes out of it.
    std::optional<QString> refusal(const Platform::FileURL& target) const;
    // Draws every diagram of the note, one after another, so that the page
    // finds their SVG in the cache.
    void drawDiagrams(const OpenDocument& document, bool paper, std::function<void()> done) const;

private:
    // What a page is made of, read on the main thread.
    struct PageParts {
        Editor::ExportLook look;
        Editor::ExportMath math;
        Editor::ExportDiagram diagram;
        std::optional<Editor::ExportHighlighting> highlight;
        QString text, title;
        Platform::FileURL folder;
        std::optional<Platform::FileURL> workspace;
    };
    PageParts pageParts(const OpenDocument& document, bool plain, bool paper) const;
    void start(ExportKind kind);
    void writeHTML(const QString& page, const Platform::FileURL& target);
    void writePDF(OpenDocument& document, const Platform::FileURL& target,
                  std::function<void(std::optional<QString>)> done);
    void report(const QString& message) const;
    Editor::RenderClient& client() const;
};

} // namespace Kelvo
