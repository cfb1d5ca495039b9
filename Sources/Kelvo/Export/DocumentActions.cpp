/*
 * Turns the active note into an HTML page, a PDF, a PNG picture or a print job. Each job runs in
 * the same order: a target is picked and checked where one is needed, the note's diagrams are
 * drawn, the page is built on a worker, and the result is written or printed. Steps are chained
 * through callbacks, so the note or the app state can go away in between; they are held in
 * QPointers and tested again before use. The `paper` flag must be the same for drawing the
 * diagrams and for building the page. Outcomes go to the state's status line or to the caller's
 * `done`.
 */
#include "Kelvo/State/DocumentActions.h"

#include "Kelvo/Export/ExportError.h"
#include "Kelvo/Export/PageRaster.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/OpenDocument.h"

#include <Editor/Export/ExportLook.h>
#include <Editor/Export/HTMLExport.h>
#include <Editor/Export/SnapshotPage.h>
#include <Editor/Localized.h>
#include <Editor/Rendering/DiagramRenderer.h>
#include <Editor/Rendering/RenderClient.h>
#include <Platform/Core/FileSystem.h>
#include <Platform/Core/MainQueue.h>

#include <cmath>

namespace Kelvo {

namespace {

QString exported(const Platform::FileURL& target)
{
    return u"Exported "_qs + target.lastPathComponent();
}

// Runs the diagrams one after another; `done` once all have answered.
void drawEach(std::shared_ptr<std::vector<Editor::DiagramRenderer::Diagram>> diagrams, std::size_t index,
              Editor::DiagramAppearance appearance, std::function<void()> done)
{
    // An empty list lands here at once, so `done` can run before the call that started the drawing
    // has returned.
    if (index >= diagrams->size()) {
        done();
        return;
    }
    const Editor::DiagramRenderer::Diagram& diagram = (*diagrams)[index];
    // The image itself is dropped, and so is a failure: a diagram that gives none does not stop
    // the ones after it. What counts is that the renderer has been asked before the page looks its
    // diagrams up.
    Editor::DiagramRenderer::image(
        diagram.source, diagram.kind, appearance,
        [diagrams, index, appearance, done = std::move(done)](std::optional<QImage>) mutable {
            // A turn of the event loop between diagrams: those in the cache
            // answer at once, and a note may hold hundreds.
            Platform::MainQueue::async([diagrams, index, appearance, done = std::move(done)]() mutable {
                // The shared vector is passed along, so it lives until the last diagram has
                // answered.
                drawEach(diagrams, index + 1, appearance, std::move(done));
            });
        });
}

} // namespace

// A `fileURL` that is set wins over the active document's own address. Empty when neither exists,
// which makes `start` stop.
std::optional<Platform::FileURL> DocumentActions::noteURL() const
{
    if (fileURL)
        return fileURL;
    if (state)
        if (const OpenDocument* document = state->activeDocument())
            return document->url();
    return std::nullopt;
}

// Both the drawing and the page's lookup take their appearance from here. If the two calls got a
// different `paper` value, the lookup would ask for diagrams in colours that were not drawn.
Editor::DiagramAppearance DocumentActions::diagramAppearance(bool paper) const
{
    if (!state)
        return Editor::DiagramAppearance::light();
    return Editor::ExportLook::diagramAppearance(
        Editor::DiagramAppearance::palette(state->themes().current().diagramPalette()), paper);
}

// An injected client comes first, otherwise the shared one serves; the PDF, print and picture jobs
// all render through it.
Editor::RenderClient& DocumentActions::client() const
{
    return renderClient ? *renderClient : Editor::RenderClient::shared();
}

// Without a state there is no status line and the message is dropped.
void DocumentActions::report(const QString& message) const
{
    if (state)
        state->statusLine().setMessage(message);
}

// Returns the text to show when `target` must not be written, or nothing when it may be. Two
// things are refused: a path that leaves the open folder through a link, and a file that is open
// as a note, since the export would replace the note's own text.
std::optional<QString> DocumentActions::refusal(const Platform::FileURL& target) const
{
    // The folder and the open notes both come from the state, so without one there is nothing to
    // compare against.
    if (!state)
        return std::nullopt;
    // A name in the open folder whose links lead out of it (a dangling one
    // included): the write would land where the link points, outside.
    if (const auto root = state->workspace().root()) {
        using namespace Platform::FileSystem;
        // Empty when the links cannot be followed to an end; the test below then refuses a target
        // inside the folder rather than guess where it leads.
        const auto destination = followingLinks(target);
        // A target plainly elsewhere, such as another folder picked in the dialog, passes this
        // test. One inside the folder passes only if its resolved destination is inside too.
        if (leadsOutside(target, *root)
            || (liesInside(target, *root) && (!destination || !liesInside(*destination, *root))))
            return Platform::FileSystemError{Platform::FileSystemError::Code::leadsOutside, 0, target.path()}
                .localizedDescription();
    }
    // By path with links resolved, then by device and inode for hard links.
    QList<OpenDocument*> open = state->documents(target);
    // The slower pass over all open notes runs only when the path lookup found none and the target
    // has an identity to compare. Both device and inode must match, as inode numbers repeat across
    // devices.
    if (const auto identity = Platform::FileSystem::identity(target); identity && open.isEmpty()) {
        for (OpenDocument* document : state->documents()) {
            const auto other = Platform::FileSystem::identity(document->url());
            if (other && other->device == identity->device && other->inode == identity->inode)
                open << document;
        }
    }
    if (open.isEmpty())
        return std::nullopt;
    // Several open documents may match; the message names the first.
    return Editor::Localized::string(QStringLiteral("Not exported: “%@” is a note open in Kelvo. Choose another file."),
                                     {open.first()->url().lastPathComponent()});
}

// Has to finish before the page is built, because the page only takes diagrams from the cache and
// does not wait for new ones. With diagrams switched off in the settings, `done` runs straight
// away.
void DocumentActions::drawDiagrams(const OpenDocument& document, bool paper, std::function<void()> done) const
{
    if (state && !state->settings().renderDiagrams()) {
        done();
        return;
    }
    auto diagrams = std::make_shared<std::vector<Editor::DiagramRenderer::Diagram>>(
        Editor::DiagramRenderer::diagrams(document.text()));
    drawEach(std::move(diagrams), 0, diagramAppearance(paper), std::move(done));
}

// Collects everything a page needs from the document, the settings and the themes in one go, so
// that the later steps work from these copies and not from the live document. Without a state the
// engine's default theme and configuration are used, and highlighting, math and the workspace
// folder are left out.
DocumentActions::PageParts DocumentActions::pageParts(const OpenDocument& document, bool plain, bool paper) const
{
    using namespace MarkdownEngine;
    const MarkdownEditorTheme theme = state ? state->themes().editorTheme() : MarkdownEditorTheme::default_();
    const MarkdownEditorConfiguration config
        = state ? state->configuration(&document) : MarkdownEditorConfiguration::default_();
    PageParts parts{Editor::ExportLook::current(theme, config, plain, paper)};

    // The same condition as in `drawDiagrams`: diagrams are looked up only if they were drawn, and
    // without a state they are on.
    if (!state || state->settings().renderDiagrams()) {
        parts.diagram = [appearance = diagramAppearance(paper)](const QString& source, const QString& kind) {
            return Editor::DiagramRenderer::cachedSVG(source, kind, appearance);
        };
    }
    if (state && state->settings().highlightSyntax())
        parts.highlight = Editor::ExportHighlighting::highlightJS(
            Editor::ExportLook::syntaxTheme(state->settings().resolvedSyntaxTheme(state->themes().current()), paper));
    if (state) {
        KelvoMath::LaTeXTypesetter typesetter;
        typesetter.fontSize = state->settings().fontSize();
        // Taken from the finished look, not from the editor theme, so formulas match the text
        // around them on paper as well.
        typesetter.textColor = parts.look.theme.bodyText;
        typesetter.errorColor = Qt::red;
        typesetter.padding = 1.5;
        // The cache belongs to the state and is held as a bare pointer; `alive` must be tested
        // before each use of it.
        parts.math = [cache = &state->latexCache(), typesetter, alive = QPointer<AppState>(state)](
                         const QString& source, LatexRenderMode mode) -> std::optional<QImage> {
            if (!alive)
                return std::nullopt;
            const auto rendered = cache->rendered(source, mode == LatexRenderMode::display, typesetter);
            if (!rendered)
                return std::nullopt;
            return rendered->image();
        };
    }
    const Platform::FileURL url = document.url();
    parts.text = document.text();
    parts.title = url.deletingPathExtension().lastPathComponent();
    parts.folder = url.deletingLastPathComponent();
    if (state)
        parts.workspace = state->workspace().root();
    return parts;
}

// Builds the page in place and returns it, pictures embedded. It does not draw diagrams, so only
// those already in the cache can appear.
QString DocumentActions::html(const OpenDocument& document, bool plain, bool paper) const
{
    const PageParts parts = pageParts(document, plain, paper);
    const QString page = Editor::KelvoHTMLExporter::html(parts.text, parts.title, parts.look, parts.math, parts.diagram,
                                                         parts.highlight);
    return Editor::KelvoHTMLExporter::embeddingLocalImages(page, parts.folder, parts.workspace);
}

// The worker's counterpart of `html`. `finishing`, if given, also runs on the worker, after the
// pictures are embedded, and `done` receives what it returns instead of the page.
void DocumentActions::htmlLater(const OpenDocument& document, bool plain, bool paper, std::function<void(QString)> done,
                                std::function<QString(QString)> finishing) const
{
    PageParts parts = pageParts(document, plain, paper);
    // The pictures are read on the worker too: a note may hold many.
    Editor::KelvoHTMLExporter::htmlLater(
        parts.text, parts.title, parts.look, std::move(parts.math), std::move(parts.diagram),
        std::move(parts.highlight), state.data(),
        [folder = parts.folder, workspace = parts.workspace, finishing = std::move(finishing)](QString page) {
            page = Editor::KelvoHTMLExporter::embeddingLocalImages(page, folder, workspace);
            return finishing ? finishing(std::move(page)) : page;
        },
        std::move(done));
}

// The common path of the three export commands. It ends silently when there is no state, active
// document or note address, or when no target is chosen.
void DocumentActions::start(ExportKind kind)
{
    if (!state)
        return;
    QPointer<OpenDocument> document = state->activeDocument();
    const std::optional<Platform::FileURL> note = noteURL();
    if (!document || !note)
        return;
    // Suggests a file beside the note with the note's name and the kind's extension: for `Plan.md`
    // the name begins with `Plan.`.
    const std::optional<Platform::FileURL> target
        = saveDialog->choose(kind, note->deletingLastPathComponent().appending(
                                       note->deletingPathExtension().lastPathComponent() + u'.' + rawValue(kind)));
    if (!target)
        return;
    // Checked before any drawing, so a refused target costs no rendering.
    if (const auto refused = refusal(*target)) {
        report(*refused);
        return;
    }
    // `this` lives as long as the state, which every step checks first.
    QPointer<AppState> owner = state;
    // Only a PDF uses the paper look here; the web page and the picture keep the screen's colours,
    // matching the `paper` value each passes on below.
    drawDiagrams(*document, kind == ExportKind::pdf, [this, owner, document, kind, target = *target] {
        if (!owner || !document)
            return;
        switch (kind) {
        case ExportKind::html:
            htmlLater(*document, false, false, [this, target](QString page) { writeHTML(page, target); });
            return;
        case ExportKind::pdf:
            writePDF(*document, target, [this, owner](std::optional<QString> error) {
                if (owner && error)
                    report(*error);
            });
            return;
        // `write` checks the target and goes through the diagrams a second time; those in the
        // cache answer at once.
        case ExportKind::png:
            write(*document, ExportKind::png, target, [this, owner](std::optional<QString> error) {
                if (owner && error)
                    report(*error);
            });
            return;
        }
    });
}

void DocumentActions::exportHTML()
{
    start(ExportKind::html);
}
void DocumentActions::exportPDF()
{
    start(ExportKind::pdf);
}
void DocumentActions::exportImage()
{
    start(ExportKind::png);
}

// Needs no target check at this point: when the print dialog is told to write a file, the printer
// asks the `refusal` callback set in `renderPaper`. Only failures are reported, a finished job
// adds no message.
void DocumentActions::print()
{
    if (!state)
        return;
    QPointer<OpenDocument> document = state->activeDocument();
    if (!document)
        return;
    QPointer<AppState> owner = state;
    drawDiagrams(*document, true, [this, owner, document] {
        if (!owner || !document)
            return;
        renderPaper(*document, PagePrinter::Printer{},
                    [this, owner](std::expected<PagePrinter::Result, QString> result) {
                        if (owner && !result)
                            report(result.error());
                    });
    });
}

// Writes the finished page as UTF-8 and reports either outcome itself, so there is no callback to
// the caller.
void DocumentActions::writeHTML(const QString& page, const Platform::FileURL& target)
{
    if (auto written = Platform::FileSystem::writeAtomically(target, page.toUtf8()); !written)
        report(written.error().localizedDescription());
    else
        report(exported(target));
}

// A success is reported here, with the printer's own result text after the file name. A failure is
// only handed to `done`, and the caller decides whether to show it.
void DocumentActions::writePDF(OpenDocument& document, const Platform::FileURL& target,
                               std::function<void(std::optional<QString>)> done)
{
    QPointer<AppState> owner = state;
    renderPaper(document, PagePrinter::File{target},
                [this, owner, target, done = std::move(done)](std::expected<PagePrinter::Result, QString> result) {
                    if (!result) {
                        done(result.error());
                        return;
                    }
                    if (owner)
                        report(exported(target) + u" \u2014 "_qs + result->text());
                    done(std::nullopt);
                });
}

// Shared by PDF export and printing, which differ only in `destination`. The diagrams must already
// be drawn with `paper` set to true, as the page is built that way.
void DocumentActions::renderPaper(OpenDocument& document, PagePrinter::Destination destination,
                                  std::function<void(std::expected<PagePrinter::Result, QString>)> done)
{
    const QString title = document.url().deletingPathExtension().lastPathComponent();
    htmlLater(document, false, true,
              [this, destination = std::move(destination), title, done = std::move(done)](QString page) mutable {
                  // The printer lives until its job has answered.
                  auto printer = std::make_shared<PagePrinter*>(
                      new PagePrinter(page, std::move(destination), title, timeout, client()));
                  (*printer)->printPanel = printPanel;
                  // The print dialog's file is written by us, not by Qt's
                  // printer: it is refused as an export's would be.
                  (*printer)->refusal = [owner = QPointer<AppState>(state)](const Platform::FileURL& target) {
                      return owner ? owner->actions().refusal(target) : std::nullopt;
                  };
                  (*printer)->run([printer, done = std::move(done)](std::optional<PagePrinter::Result> result) {
                      // The shared pointer holds only the address and does not own the printer.
                      // The printer is released with `deleteLater` because this callback runs from
                      // its own job, and its failure text is read first.
                      PagePrinter* job = *printer;
                      const std::optional<QString> failure = job->failure();
                      job->deleteLater();
                      if (result)
                          done(*result);
                      else
                          done(std::unexpected(failure.value_or(localizedDescription(ExportError::renderingFailed))));
                  });
              });
}

// Exports to a target already known, with no dialog. `done` gets nothing on success and the error
// text otherwise; a refusal goes to the status line as well.
void DocumentActions::write(OpenDocument& document, ExportKind kind, const Platform::FileURL& target,
                            std::function<void(std::optional<QString>)> done)
{
    if (const auto refused = refusal(target)) {
        report(*refused);
        done(refused);
        return;
    }
    QPointer<OpenDocument> guarded = &document;
    QPointer<AppState> owner = state;
    const bool paper = kind == ExportKind::pdf;
    drawDiagrams(document, paper, [this, owner, guarded, kind, target, done = std::move(done)]() mutable {
        // The document may have been closed while the diagrams were drawn; the caller still gets
        // an answer.
        if (!guarded) {
            done(localizedDescription(ExportError::renderingFailed));
            return;
        }
        switch (kind) {
        case ExportKind::html:
            htmlLater(*guarded, false, false, [target, done = std::move(done)](QString page) {
                auto written = Platform::FileSystem::writeAtomically(target, page.toUtf8());
                done(written ? std::nullopt : std::optional(written.error().localizedDescription()));
            });
            return;
        case ExportKind::pdf:
            writePDF(*guarded, target, std::move(done));
            return;
        case ExportKind::png: {
            using namespace MarkdownEngine;
            // The state can be gone by now even though the document is not, so the defaults stand
            // in for its theme and configuration.
            const MarkdownEditorTheme theme = owner ? owner->themes().editorTheme() : MarkdownEditorTheme::default_();
            const MarkdownEditorConfiguration config
                = owner ? owner->configuration(guarded) : MarkdownEditorConfiguration::default_();
            const Editor::ExportLook look = Editor::ExportLook::current(theme, config, false, false);
            // The picture's width follows from the configured reading width, while its height is
            // whatever the content needs, up to a maximum.
            const double width = Editor::SnapshotPage::pageWidth(look.config.readingWidth);
            // Made ready for the helper on the worker too.
            auto prepared = std::make_shared<PreparedPage>();
            htmlLater(
                *guarded, false, false,
                [this, owner, width, look, target, prepared, done = std::move(done)](QString) mutable {
                    auto raster = new PageRaster(*prepared, width, timeout, client());
                    *prepared = {};
                    // The theme's background is passed in so the picture is filled with the same
                    // colour as the page.
                    raster->run(look.theme.background, [this, owner, raster, target,
                                                        done = std::move(done)](std::optional<QByteArray> png) {
                        // Failure and height are taken from the raster before it is given up for
                        // deletion, since the messages below need them.
                        const std::optional<QString> failure = raster->failure();
                        const double height = raster->contentHeight();
                        raster->deleteLater();
                        if (!png) {
                            done(failure.value_or(localizedDescription(ExportError::renderingFailed)));
                            return;
                        }
                        if (auto written = Platform::FileSystem::writeAtomically(target, *png); !written) {
                            done(written.error().localizedDescription());
                            return;
                        }
                        // A note taller than a picture can be loses its end: say where.
                        if (owner && height > Editor::SnapshotPage::maximumHeight)
                            report(Editor::Localized::string(
                                QStringLiteral("Exported %@ — the picture was cut at %@ pt of the note’s %@ pt"),
                                {target.lastPathComponent(),
                                 QString::number(qint64(Editor::SnapshotPage::maximumHeight)),
                                 QString::number(qint64(std::ceil(height)))}));
                        else if (owner)
                            report(exported(target));
                        done(std::nullopt);
                    });
                },
                [prepared](QString page) {
                    *prepared = PageRaster::prepare(page);
                    // The page travels on in `prepared`, filled here before `done` runs, so an
                    // empty string is returned instead of carrying the large text along.
                    return QString();
                });
            return;
        }
        }
    });
}

} // namespace Kelvo
