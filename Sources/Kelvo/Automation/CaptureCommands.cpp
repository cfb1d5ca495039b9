// Window pictures, pastes, export and printing to PDF.

#include "Kelvo/Automation/UIDriver.h"
#include "Kelvo/Menus/MainMenuBar.h"
#include "Kelvo/State/AppState.h"

#include <MarkdownEngine/TextView/MarkdownTextView.h>
#include <Platform/Core/FileSystem.h>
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

// The clipboard gets the data as its only contents.
void replaceClipboard(QMimeData* data)
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

QString UIDriver::capture(const QString& argument)
{
    const QStringList pieces = argument.split(u'|', Qt::SkipEmptyParts);
    const QString path = Platform::expandingTildeInPath(pieces.value(0));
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
    const auto decoded =
        QByteArray::fromBase64Encoding(argument.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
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
        + QString::number(before) + QStringLiteral(" \u2192 ") + QString::number(after) + QStringLiteral(" characters");
}

QString UIDriver::exportDocument(const QStringList&, AppState&, EditorHandle&) { return {}; }
QString UIDriver::printPDF(const QString&, AppState&, EditorHandle&) { return {}; }

} // namespace Kelvo
