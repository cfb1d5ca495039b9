// Window pictures, pastes, export and printing to PDF.

#include "Kelvo/Automation/PendingWork.h"
#include "Kelvo/Automation/UIDriver.h"
#include "Kelvo/Export/ExportError.h"
#include "Kelvo/Export/ExportKind.h"
#include "Kelvo/Menus/MainMenuBar.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Model/MarkdownFile.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>
#include <Platform/Core/FileSystem.h>
#include <Platform/Core/MainQueue.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/TildePath.h>

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QStringDecoder>
#include <QtGui/QClipboard>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace Kelvo {

namespace {

qsizetype characterCount(const MarkdownEngine::MarkdownTextView& textView)
{
    return Platform::graphemeCount(textView.textStorage().string());
}

// Adds the outcome line of an export or a print to the transcript and ends
// its pending work, which a later step may have replaced meanwhile.
using Outcome = std::function<void(const QString& line)>;

// Export and printing become the step's pending work, started on a later
// turn of the main queue, so that their outcome line always follows the
// command's own line, even when the work is done at once. A replaced work
// still runs to its end.
void startWork(AppState& state, std::function<void(AppState&, const Outcome&)> body)
{
    UIDriver::waitFor([&state, body = std::move(body)](PendingWork& work) {
        const Outcome finish = [pending = QPointer<PendingWork>(&work)](const QString& line) {
            UIDriver::transcript << line;
            if (pending)
                pending->finish();
        };
        QPointer<AppState> owner(&state);
        Platform::MainQueue::async(&state, [owner, body, finish] {
            if (owner)
                body(*owner, finish);
        });
    });
}

// Why an export, a print or a shot may not write at the path: the file it leads to
// (links followed, as the write follows them) is a note of the workspace,
// which a step must never replace, or the exports' own refusals hold (a name
// in the open folder that a link takes out of it). None when it may.
std::optional<QString> refusedTarget(const QString& path, AppState& state)
{
    const auto target = Platform::FileSystem::followingLinks(Platform::FileURL(path));
    if (!target)
        return target.error().localizedDescription();
    if (Editor::MarkdownFile(*target).isMarkdown() && state.workspace().contains(*target))
        return QStringLiteral("“%1” is a note of the workspace").arg(target->lastPathComponent());
    return state.actions().refusal(Platform::FileURL(path));
}

// The clipboard gets the data as its only contents.
void replaceClipboard(QMimeData* data)
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

QString UIDriver::capture(const QString& argument, AppState& state)
{
    const QStringList pieces = argument.split(u'|', Qt::SkipEmptyParts);
    const QString path = Platform::expandingTildeInPath(pieces.value(0));
    if (const auto refusal = refusedTarget(path, state))
        return QStringLiteral("shot refused: ") + *refusal;
    const std::optional<QString> title = pieces.size() > 1 ? std::optional(pieces[1]) : std::nullopt;
    return captureWindow(scriptWindow(title), path);
}

QString UIDriver::captureWindow(QWidget* window, const QString& path)
{
    if (!window)
        return QStringLiteral("no window to capture");
    const QSizeF size = window->size();
    const double scale = window->devicePixelRatioF();
    QImage bitmap(int(size.width() * scale), int(size.height() * scale), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return QStringLiteral("no drawing context");

    // The window's own background first, so that parts no view paints show
    // it as they do on screen.
    const QColor background = window->palette().color(QPalette::Window);
    bitmap.fill(background.isValid() ? background : QColor::fromRgbF(0.94f, 0.94f, 0.94f));
    {
        QPainter painter(&bitmap);
        painter.scale(scale, scale);
        window->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }

    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !bitmap.save(&buffer, "PNG"))
        return QStringLiteral("no image");
    if (const auto written = Platform::FileSystem::writeAtomically(Platform::FileURL(path), png); !written)
        return QStringLiteral("capture failed: ") + written.error().localizedDescription();
    return QStringLiteral("captured \"") + window->windowTitle() + QStringLiteral("\" ")
           + QString::number(int(size.width())) + u'x' + QString::number(int(size.height())) + QStringLiteral(" to ")
           + path;
}

QString UIDriver::pasteHTML(const QString& argument, EditorHandle& handle, AppState& state)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        argument.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Latin-1 would turn a character it cannot hold into "?", which Base64 refuses anyway.
    if (!decoded || argument.size() % 4 != 0)
        return QStringLiteral("bad base64");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString html = utf8.decode(*decoded);
    if (utf8.hasError())
        return QStringLiteral("bad base64");
    auto* data = new QMimeData;
    data->setHtml(html);
    replaceClipboard(data);
    return sendPaste(handle, state);
}

QString UIDriver::pasteImage(const QString& argument, EditorHandle& handle, AppState& state)
{
    const Platform::FileURL file(Platform::expandingTildeInPath(argument));
    if (argument.isEmpty() || !QFileInfo::exists(file.path()))
        return QStringLiteral("no image ") + argument;
    auto* data = new QMimeData;
    data->setUrls({file.toQUrl()});
    replaceClipboard(data);
    return sendPaste(handle, state);
}

QString UIDriver::sendPaste(EditorHandle& handle, AppState& state)
{
    const QPointer<MarkdownEngine::MarkdownTextView> textView = handle.textView;
    if (!textView)
        return QStringLiteral("no editor");
    // The paste goes where a user's would: the text view, focused in its
    // window brought to the front.
    if (QWidget* window = textView->window(); window && window->isVisible()) {
        window->raise();
        window->activateWindow();
        textView->setFocus(Qt::OtherFocusReason);
    }
    const qsizetype before = characterCount(*textView);
    MenuTables::pasteIntoFocusWidget();
    // A paste that took nothing (no focused editor, or nothing on the
    // clipboard it takes) is tried once more by the text view itself.
    QString route = QStringLiteral("responder chain");
    if (textView && characterCount(*textView) == before) {
        textView->paste();
        route = QStringLiteral("direct paste");
    }
    const qsizetype after = textView ? characterCount(*textView) : before;
    const OpenDocument* document = state.activeDocument();
    const QString name = document ? document->url().lastPathComponent() : QStringLiteral("none");
    return QStringLiteral("pasted into ") + name + QStringLiteral(" via ") + route + QStringLiteral(": ")
           + QString::number(before) + QStringLiteral(" \u2192 ") + QString::number(after)
           + QStringLiteral(" characters");
}

QString UIDriver::exportDocument(const QStringList& parts, AppState& state, EditorHandle& handle)
{
    if (parts.size() != 3)
        return QStringLiteral("export needs kind:path");
    OpenDocument* document = state.activeDocument();
    if (!document)
        return QStringLiteral("no active document");
    const std::optional<ExportKind> kind = exportKind(parts[1]);
    if (!kind)
        return QStringLiteral("unknown kind ") + parts[1];
    state.actions().proxy = &handle;
    const QString kindName = rawValue(*kind);
    const QString path = parts[2];
    if (const auto refusal = refusedTarget(path, state))
        return QStringLiteral("export ") + kindName + QStringLiteral(" refused: ") + *refusal;
    QPointer<OpenDocument> exported(document);
    startWork(state, [exported, kind = *kind, kindName, path](AppState& owner, const Outcome& finish) {
        if (!exported) {
            finish(QStringLiteral("export ") + kindName + QStringLiteral(" failed: ")
                   + localizedDescription(ExportError::renderingFailed));
            return;
        }
        QPointer<AppState> live(&owner);
        owner.actions().write(
            *exported, kind, Platform::FileURL(path),
            [live, kind, kindName, path, finish](std::optional<QString> error) {
                if (error) {
                    finish(QStringLiteral("export ") + kindName + QStringLiteral(" failed: ") + *error);
                    return;
                }
                const auto status = Platform::FileSystem::status(Platform::FileURL(path));
                QString line = QStringLiteral("export ") + kindName + QStringLiteral(" -> ")
                               + QString::number(status ? status->size : 0) + QStringLiteral(" bytes at ") + path;
                if (kind == ExportKind::pdf)
                    line += QStringLiteral(" via WebKit pagination");
                if (live && live->statusLine().message())
                    line += QStringLiteral(" \u2014 ") + *live->statusLine().message();
                finish(line);
            });
    });
    return QStringLiteral("exporting ") + kindName + QStringLiteral(" to ") + path;
}

QString UIDriver::printPDF(const QString& path, AppState& state, EditorHandle&)
{
    OpenDocument* document = state.activeDocument();
    if (!document)
        return QStringLiteral("no active document");
    if (const auto refusal = refusedTarget(path, state))
        return QStringLiteral("print PDF refused: ") + *refusal;
    QPointer<OpenDocument> printed(document);
    startWork(state, [printed, path](AppState& owner, const Outcome& finish) {
        if (!printed) {
            finish(QStringLiteral("print PDF failed: ") + localizedDescription(ExportError::renderingFailed));
            return;
        }
        owner.actions().renderPaper(*printed, PagePrinter::PrintFile{Platform::FileURL(path)},
                                    [path, finish](std::expected<PagePrinter::Result, QString> result) {
                                        finish(result ? QStringLiteral("print PDF -> ") + path
                                                      : QStringLiteral("print PDF failed: ") + result.error());
                                    });
    });
    return QStringLiteral("saving native print output");
}

} // namespace Kelvo
