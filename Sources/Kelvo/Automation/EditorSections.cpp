// The live editor's sections of the dump: the live editor part of the state
// section with its buffer lines, the styled text with its fragments and
// attribute runs, and the laid-out lines.
//
// The design's editor is a text view inside a clip view inside a scroll
// view; ours is a scroll area that is its own scroll view, with the viewport
// as its clip view. So the text view's frame is the scrollable page (the
// viewport's width by the document's height), the frame "two levels above"
// is the scroll area's own, the clip view's bounds are the viewport at the
// scroll offset, and every rectangle is in document coordinates, the text
// view's own in the design.

#include "Kelvo/Automation/UIDump.h"

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/Automation/RangeDescription.h"
#include "Kelvo/Automation/ViewTreeDumper.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/OpenDocument.h"

#include <MarkdownEngine/Core/MarkdownEditorFragment.h>
#include <Platform/Core/Strings.h>
#include <Platform/Text/LayoutManager.h>
#include <Platform/Text/TextAttributes.h>
#include <Platform/Text/TextParagraphStyle.h>
#include <Platform/Text/TextStorage.h>

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>
#include <QtGui/QColor>
#include <QtGui/QFontInfo>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace Kelvo {

namespace {

using MarkdownEngine::MarkdownTextView;
using Platform::TextRange;
using Platform::TextAttribute::font;

// These caps bound how much of a long note is quoted or listed. They don't share one unit: the
// tail counts user-perceived characters, the fragment snippet UTF-16 units, and the two line caps
// count listed entries. The "runs=" and "fragments=" headers carry the full totals, so a reader
// can tell when a list was cut.
constexpr qsizetype bufferHeadLength = 44;
constexpr qsizetype bufferTailLength = 30;
constexpr qsizetype diskHeadLength = 44;
constexpr std::size_t fragmentLines = 14;
constexpr qsizetype fragmentSnippetUnits = 12;
constexpr qsizetype runLines = 60;
constexpr qsizetype runSnippetLength = 28;
constexpr qsizetype lineSnippetLength = 20;

QString sizeText(QSizeF size)
{
    return QString::asprintf("%.0fx%.0f", size.width(), size.height());
}

// A negative width or height is printed as 0, while the origin keeps its sign: a rectangle at
// -3,10 sized -1 by 18 reads "-3,10 0x18".
QString rectText(QRectF rect)
{
    return QString::asprintf("%.0f,%.0f %.0fx%.0f", rect.x(), rect.y(), std::max(rect.width(), 0.0),
                             std::max(rect.height(), 0.0));
}

// Line feeds as a backslash and an n, as the buffer lines show them.
QString escapedLineFeeds(const QString& text)
{
    // The copy is needed because replace() edits in place. Each line feed grows into two
    // characters, so "a\nb" goes from 3 to 4, and a length limit applied afterwards counts the
    // escaped form.
    QString escaped = text;
    return escaped.replace(u'\n', QStringLiteral("\\n"));
}

// The last `limit` user-perceived characters.
QString lastCharacters(const QString& text, qsizetype limit)
{
    // Stepping back by grapheme boundaries keeps a surrogate pair or a combining sequence whole at
    // the cut. Text shorter than the limit stops the walk at 0 and comes back entire.
    qsizetype start = text.size();
    for (qsizetype count = 0; count < limit && start > 0; ++count)
        start = Platform::previousGraphemeBoundary(text, start);
    return text.sliced(start);
}

// The family the platform matched for the font, which the design's font
// name stands for; its point size as set (a pixel-sized font as shown).
QString fontName(const QFont& font)
{
    return QFontInfo(font).family();
}

double pointSize(const QFont& font)
{
    // QFont answers -1 for the point size of a font that was sized in pixels, so a value that is
    // not positive sends the question to the resolved font instead.
    return font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
}

// Two decimals, halves away from zero.
QString twoDecimals(double value)
{
    // Scaling by 100 moves the third decimal behind the point, where round() settles it: 1.375
    // becomes 137.5, then 138, then 1.38, and -1.375 becomes -1.38.
    return AutomationNumbers::writeDouble(std::round(value * 100) / 100);
}

// The note's file read afresh; text that is not UTF-8 cannot be read as such.
QString diskText(const OpenDocument& document)
{
    // One marker stands for a failed open, a failed read and a failed decode. The caller handles
    // it like file content, so such a file shows up as diskChars=12, the length of the marker,
    // with the marker itself as diskHead.
    const QString unreadable = QStringLiteral("<unreadable>");
    QFile file(document.url().path());
    if (!file.open(QIODevice::ReadOnly))
        return unreadable;
    // readAll() has no failure result of its own and may hand back only part of the file, so the
    // error state has to be asked after it.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return unreadable;
    // Calling the decoder yields a lazy object, and the decoding runs when that is converted to a
    // QString. Keep the explicit QString type: with auto, hasError() would be asked before
    // anything had been decoded.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? unreadable : text;
}

// The window holding the text view and whether it lies in the window's
// content (a main window's central widget).
std::pair<QWidget*, bool> windowOf(MarkdownTextView& textView)
{
    // window() returns the widget itself when it has no parent window, so that result is treated
    // the same as having no window.
    QWidget* window = textView.window();
    if (!window || window == &textView)
        return {nullptr, false};
    // A window that is not a main window counts as content in full. A main window without a
    // central widget gives null here, which reads as not attached.
    QWidget* content = window;
    if (auto* main = qobject_cast<QMainWindow*>(window))
        content = main->centralWidget();
    return {window, content && content->isAncestorOf(&textView)};
}

} // namespace

QString UIDump::liveEditorSection(AppState& state, EditorHandle& handle)
{
    MarkdownTextView* textView = handle.textView;
    if (!textView)
        return QStringLiteral("\n== live editor ==\n(no text view)\n");
    // The window may be null and is tested before its size is read; the dump then prints "-" for
    // it.
    const auto [window, attached] = windowOf(*textView);
    const QWidget& viewport = *textView->viewport();
    // The page is at least as tall as the viewport: a document 120 high in a viewport 600 high
    // reports 600, and one 2000 high reports 2000.
    const QSizeF page(viewport.width(), std::max<qreal>(textView->documentHeight(), viewport.height()));
    QString text = QStringLiteral("\n== live editor ==\n");
    text += QStringLiteral("attached=") + AutomationNumbers::writeBool(attached) + QStringLiteral(" window=")
            + (window ? sizeText(window->frameGeometry().size()) : QStringLiteral("-")) + QStringLiteral(" frame=")
            + sizeText(page) + QStringLiteral(" docFrame=") + sizeText(textView->size()) + u'\n';
    const QSizeF inset = textView->textContainerInset();
    text += QString::asprintf("inset=%.1fx%.1f containerWidth=%.0f chars=%lld\n", inset.width(), inset.height(),
                              textView->layoutManager().containerWidth(),
                              static_cast<long long>(textView->text().size()));
    // The words marked misspelled, the first few.
    constexpr std::size_t listedMisspellings = 20;
    // Collecting stops at the twentieth word, while "marked=" below gives the full number of
    // ranges.
    QStringList misspelled;
    for (const TextRange& word : textView->misspelledRanges()) {
        if (std::size_t(misspelled.size()) == listedMisspellings)
            break;
        // mid() is lenient about a range that reaches past the end of the text and returns what is
        // there, where sliced() requires a valid range.
        misspelled << textView->text().mid(word.location, word.length);
    }
    text += QStringLiteral("spelling=") + AutomationNumbers::writeBool(textView->isContinuousSpellCheckingEnabled())
            + QStringLiteral(" marked=") + QString::number(textView->misspelledRanges().size())
            + QStringLiteral(" misspelled=") + misspelled.join(u',') + u'\n';
    return text + bufferSection(state, *textView, handle);
}

// Sets three copies of the note side by side: the editor's buffer, the open document's text and
// the file on disk. The buffer is the reference for both comparisons. Without an active document
// the section ends after the marked text line, with no model or disk lines.
QString UIDump::bufferSection(AppState& state, MarkdownTextView& textView, EditorHandle& handle)
{
    const QString& buffer = textView.text();
    // Escaped before cutting, so head and tail measure the escaped text and a line feed uses up
    // two characters of either limit.
    const QString escaped = escapedLineFeeds(buffer);
    QString text = QStringLiteral("bufferHead=") + ViewTreeDumper::shortened(escaped, bufferHeadLength, false) + u'\n';
    text += QStringLiteral("bufferTail=") + lastCharacters(escaped, bufferTailLength) + u'\n';
    // Our text view keeps no affinity: its caret always leans forward (downstream).
    text += QStringLiteral("nativeSelection=") + rangeDescription(textView.selectedRange())
            + QStringLiteral(" affinity=1\n");
    // The scroll offset is the origin, which puts this rectangle in the same coordinates as the
    // caret's: scrolled down by 240, an 800 by 600 viewport reads "0,240 800x600". Comparing the
    // two tells whether the caret is in view.
    const QRectF viewport(textView.horizontalScrollBar()->value(), textView.verticalScrollBar()->value(),
                          textView.viewport()->width(), textView.viewport()->height());
    text += QStringLiteral("caretRect=") + rectText(textView.caretRect()) + QStringLiteral(" viewport=")
            + rectText(viewport) + u'\n';
    const MarkdownEngine::MarkdownEditorCoordinator* coordinator = handle.coordinator();
    // The address lets dumps of one run be compared: a different address means a different view
    // object, not the same one updated.
    text += QStringLiteral("textViewIdentity=")
            + QString::asprintf("<MarkdownTextView: %p>", static_cast<void*>(&textView))
            + QStringLiteral(" editorDocumentID=") + (coordinator ? coordinator->documentId() : QStringLiteral("-"))
            + u'\n';
    text += QStringLiteral("hasMarkedText=") + AutomationNumbers::writeBool(textView.hasMarkedText())
            + QStringLiteral(" markedRange=") + rangeDescription(textView.markedRange()) + u'\n';

    const OpenDocument* document = state.activeDocument();
    if (!document)
        return text;
    // The model's length is printed only on a mismatch, since on a match it equals the "chars="
    // value given earlier in the dump.
    if (document->text() == buffer)
        text += QStringLiteral("modelMatchesBuffer=true\n");
    else
        text += QStringLiteral("modelMatchesBuffer=false modelChars=") + QString::number(document->text().size())
                + u'\n';
    // The file is opened again for each dump, so edits not yet written to it show as
    // diskMatchesBuffer=false even when the model matches.
    const QString disk = diskText(*document);
    text += QStringLiteral("diskMatchesBuffer=") + AutomationNumbers::writeBool(disk == buffer)
            + QStringLiteral(" diskChars=") + QString::number(disk.size()) + u'\n';
    text += QStringLiteral("diskHead=") + ViewTreeDumper::shortened(escapedLineFeeds(disk), diskHeadLength, false)
            + u'\n';
    return text;
}

// Puts the run total first, then the fragments, then one line for each run up to the cap. A
// missing view and an empty text both give "none", so the fragment part is left out for an empty
// note too.
QString UIDump::attributeSection(EditorHandle& handle)
{
    const MarkdownTextView* textView = handle.textView;
    if (!textView || textView->text().isEmpty())
        return QStringLiteral("\n== styled text ==\nnone\n");
    const Platform::TextStorage& storage = textView->textStorage();
    const QString& source = storage.string();
    QString text = QStringLiteral("\n== styled text ==\nruns=") + QString::number(runCount(storage))
                   + QStringLiteral(" chars=") + QString::number(source.size()) + u'\n';
    text += fragmentSection(handle);
    qsizetype described = 0;
    const Platform::AttributedText& attributed = storage.attributedText();
    attributed.forEachRun(attributed.fullRange(), [&](TextRange range, const Platform::TextAttributes& attributes) {
        // Returning false ends the walk. The test comes before the description, so exactly 60 runs
        // are all listed and a 61st stops it.
        if (described == runLines)
            return false;
        text += describe(attributes, range, source);
        ++described;
        return true;
    });
    return text;
}

QString UIDump::fragmentSection(EditorHandle& handle)
{
    const MarkdownTextView* textView = handle.textView;
    if (!textView)
        return {};
    // The body size appears twice on this line from two sources: after the @ as the built font
    // reports it, and in "bodySize=" as configured. The h1 size is worked out from the configured
    // one.
    const MarkdownEngine::MarkdownEditorConfiguration& config = textView->config();
    const QFont body = config.bodyFont();
    QString text = QStringLiteral("config body=") + fontName(body) + u'@'
                   + AutomationNumbers::writeDouble(pointSize(body)) + QStringLiteral(" h1=")
                   + AutomationNumbers::writeDouble(config.headingPointSize(1, config.bodySize))
                   + QStringLiteral(" bodyFontName=") + config.bodyFontName.value_or(QStringLiteral("-"))
                   + QStringLiteral(" bodySize=") + AutomationNumbers::writeDouble(config.bodySize) + u'\n';

    const MarkdownEngine::MarkdownEditorFragmentStore& store = textView->fragments();
    text += QStringLiteral("fragments=") + QString::number(store.size()) + u'\n';
    const std::vector<MarkdownEngine::MarkdownEditorFragment>& fragments = store.fragments();
    const QString& source = textView->text();
    for (std::size_t index = 0; index < std::min(fragments.size(), fragmentLines); ++index) {
        const MarkdownEngine::MarkdownEditorFragment& fragment = fragments[index];
        const std::optional<QFont> fragmentFont = fragment.attributes.get<QFont>(font);
        // At most 12 UTF-16 units, never past the fragment or the text.
        const qsizetype start = fragment.range.location;
        // The nearest of three ends wins. For a fragment from 10 to 40 in a text of 18 units the
        // candidates are 18, 40 and 22, so the snippet covers 10 to 18.
        const qsizetype end = std::min({source.size(), fragment.end(), start + fragmentSnippetUnits});
        // sliced() must not be given a range outside the text. A fragment that starts past the end
        // has start beyond end here and gets an empty snippet.
        QString snippet = start >= 0 && start < end ? source.sliced(start, end - start) : QString();
        // A single return sign replaces the line feed, which keeps the entry on one line without
        // lengthening the snippet.
        snippet.replace(u'\n', QChar(0x23CE));
        text += QStringLiteral("  p") + QString::number(fragment.priority) + u' '
                + MarkdownEngine::MarkdownEditorFragmentRoles::rawValue(fragment.role) + QStringLiteral(" hidden=")
                + QChar(fragment.isHidden ? u'y' : u'n') + QStringLiteral(" font=")
                + (fragmentFont
                       ? fontName(*fragmentFont) + u'@' + AutomationNumbers::writeDouble(pointSize(*fragmentFont))
                       : QStringLiteral("-"))
                + QStringLiteral(" \u2039") + snippet + QStringLiteral("\u203A\n");
    }
    return text;
}

QString UIDump::describe(const Platform::TextAttributes& attributes, TextRange range, const QString& source)
{
    namespace Key = Platform::TextAttribute;
    QStringList items;
    // A run that does not fit the text is still listed with its range and attributes, only with
    // empty quotes.
    const QString runText
        = range.location >= 0 && range.end() <= source.size() ? source.sliced(range.location, range.length) : QString();
    // The second number is exclusive: a run at 5 of length 3 reads "[5-8]".
    items << u'[' + QString::number(range.location) + u'-' + QString::number(range.end()) + QStringLiteral("] \u2039")
                 + ViewTreeDumper::shortened(runText, runSnippetLength, true) + u'\u203A';
    // The size is cut to a whole number here, so 13.5 reads 13, while the fragment lines print the
    // size with its decimals.
    if (const std::optional<QFont> runFont = attributes.get<QFont>(Key::font))
        items << QStringLiteral("font=") + fontName(*runFont) + u'@'
                     + QString::number(static_cast<qint64>(std::trunc(pointSize(*runFont))));
    if (const std::optional<QColor> colour = attributes.get<QColor>(Key::foregroundColor))
        items << QStringLiteral("fg=") + hex(*colour);
    if (const std::optional<QColor> colour = attributes.get<QColor>(Key::backgroundColor))
        items << QStringLiteral("bg=") + hex(*colour);
    // These keys are reported by presence alone; the value stored under them is not looked at. The
    // names come out in the order of this table.
    const std::pair<Platform::AttributeKey, const char16_t*> flags[] = {
        {Key::attachment, u"attachment"},      {Key::kelvoHiddenMarker, u"hiddenMarker"},
        {Key::kelvoMarker, u"marker"},         {Key::kelvoLink, u"link"},
        {Key::kelvoInlineCode, u"inlineCode"}, {Key::kelvoHighlight, u"highlight"},
    };
    for (const auto& [key, name] : flags)
        if (attributes.contains(key))
            items << QString::fromUtf16(name);
    // The four paragraph values appear together or not at all, so their absence means the run has
    // no paragraph style, not that the values are zero.
    if (const std::optional<Platform::TextParagraphStyle> style
        = attributes.get<Platform::TextParagraphStyle>(Key::paragraphStyle)) {
        items << QStringLiteral("minLH=") + twoDecimals(style->minimumLineHeight())
              << QStringLiteral("lineSpacing=") + twoDecimals(style->lineSpacing())
              << QStringLiteral("before=") + twoDecimals(style->paragraphSpacingBefore())
              << QStringLiteral("spacing=") + twoDecimals(style->paragraphSpacing());
    }
    return items.join(u' ') + u'\n';
}

QString UIDump::hex(const QColor& colour)
{
    // Without this test an invalid colour would come out as a plausible black.
    if (!colour.isValid())
        return QStringLiteral("?");
    // Colours held in another model, such as HSV, are brought to RGB first. Opacity is not part of
    // the result, so a translucent colour reads the same as its opaque form.
    const QColor rgb = colour.toRgb();
    // Rounded, halves away from zero: 0.5 gives 80 (the state section's
    // palette truncates to 7F).
    const auto component = [](float value) { return int(std::clamp(std::lround(double(value) * 255), 0L, 255L)); };
    return QString::asprintf("#%02X%02X%02X", component(rgb.redF()), component(rgb.greenF()), component(rgb.blueF()));
}

qsizetype UIDump::runCount(const Platform::TextStorage& storage)
{
    // Walks the whole text with a callback that returns nothing and so does not stop early, unlike
    // the capped listing in attributeSection.
    qsizetype count = 0;
    const Platform::AttributedText& text = storage.attributedText();
    text.forEachRun(text.fullRange(), [&count](TextRange, const Platform::TextAttributes&) { ++count; });
    return count;
}

QString UIDump::lineSection(EditorHandle& handle)
{
    MarkdownTextView* textView = handle.textView;
    if (!textView)
        return {};
    Platform::LayoutManager& layout = textView->layoutManager();
    // The loop below asks for lines down to the end of the text, including those not yet scrolled
    // into view, so layout is completed first.
    layout.ensureLayoutOfAll();
    const Platform::TextStorage& storage = textView->textStorage();
    const QString& source = storage.string();
    QString text = QStringLiteral("\n== lines ==\n");
    // The container's origin in document coordinates: the inset.
    const qreal originY = textView->textContainerInset().height();
    qsizetype offset = 0;
    qreal previousBottom = 0;
    while (offset < source.size()) {
        const Platform::LineFragment line = layout.lineFragment(offset);
        const qreal y = line.rect.top() + originY;
        const qreal height = line.rect.height();
        // The attributes at the line's first character stand for the whole line, so a font change
        // further along does not show here.
        const Platform::TextAttributes& attributes = storage.attributedText().attributes(offset);
        const std::optional<QFont> lineFont = attributes.get<QFont>(font);
        const std::optional<Platform::TextParagraphStyle> style
            = attributes.get<Platform::TextParagraphStyle>(Platform::TextAttribute::paragraphStyle);
        const TextRange characters = line.characters;
        const QString lineText = characters.location >= 0 && characters.end() <= source.size()
                                     ? source.sliced(characters.location, characters.length)
                                     : QString();
        // The number after "line" is the offset of the line's first character in the text, not a
        // running count, so it can be matched with the ranges of the runs.
        text += QString::asprintf("  line%3lld y=%7.1f h=%5.1f gap=%5.1f font=", static_cast<long long>(offset), y,
                                  height, y - previousBottom)
                + (lineFont ? fontName(*lineFont) : QStringLiteral("-"))
                + QString::asprintf("@%.1f before=%.1f after=%.1f \u2039", lineFont ? pointSize(*lineFont) : 0.0,
                                    style ? style->paragraphSpacingBefore() : 0.0,
                                    style ? style->paragraphSpacing() : 0.0)
                + ViewTreeDumper::shortened(lineText, lineSnippetLength, true) + QStringLiteral("\u203A\n");
        previousBottom = y + height;
        // The next line begins where this one's characters end. Advancing by at least one keeps
        // the loop finite should a fragment report no characters.
        offset += std::max<qsizetype>(characters.length, 1);
    }
    return text;
}

} // namespace Kelvo
