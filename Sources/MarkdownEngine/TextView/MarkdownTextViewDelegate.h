#pragma once

#include <MarkdownEngine/Editing/MarkdownEditorCommand.h>
#include <MarkdownEngine/Pasteboard/PasteboardImageReader.h>
#include <Platform/Core/TextRange.h>
#include <Platform/Text/AttributedText.h>

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

class QKeyEvent;

namespace MarkdownEngine {

class MarkdownTextView;

// The text view's callbacks to its coordinator. Every default keeps quiet
// except opening a web link, which opens it with the desktop's handler.
class MarkdownTextViewDelegate {
public:
    virtual ~MarkdownTextViewDelegate();

    virtual void textViewDidChange(MarkdownTextView& view) = 0;
    virtual void textViewDidChangeSelection(MarkdownTextView&) { }
    virtual void textViewDidChangeMarkedText(MarkdownTextView&) { }
    virtual void textViewWillBeginMarkedText(MarkdownTextView&) { }
    virtual void didToggleCheckbox(MarkdownTextView&, qsizetype /*location*/) { }
    virtual void didActivateWikiLink(MarkdownTextView&, const QString& /*target*/,
                                     const std::optional<QString>& /*heading*/)
    {
    }
    virtual void didActivateTag(MarkdownTextView&, const QString& /*tag*/) { }
    virtual void didActivateWebLink(MarkdownTextView& view, const QUrl& url);
    virtual void didPerform(MarkdownTextView&, const MarkdownEditorCommand&) { }
    virtual std::optional<QString> markdownForPastedImage(MarkdownTextView&, const PastedImage&)
    {
        return std::nullopt;
    }
    virtual std::optional<Platform::AttributedText> renditionFor(MarkdownTextView&, Platform::TextRange)
    {
        return std::nullopt;
    }
    // A key an open completion pop-up may take (map it with the pop-up's key
    // table); true when it was taken.
    virtual bool handlePopUpKey(MarkdownTextView&, const QKeyEvent&) { return false; }
    virtual void textViewDidInsertNewline(MarkdownTextView&) { }
    // Whether the range's styling stands for now: no pass pending, nothing
    // there left for later. Spell checking reads only styled text, since the
    // styling tells prose from code.
    virtual bool hasSettledStyling(MarkdownTextView&, Platform::TextRange) { return true; }
    // The view is about to scroll the range on screen (a caret moved far, a
    // jump, a find match): what it shows there can be styled first, so that
    // the scroll measures the styled text and no plain text is painted.
    virtual void textViewWillReveal(MarkdownTextView&, Platform::TextRange) { }

    // What a web link does without a delegate: the desktop's handler opens it.
    static void openWebLink(const QUrl& url);
};

} // namespace MarkdownEngine
