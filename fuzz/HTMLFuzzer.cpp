// Pasted HTML: the reader, then the converter to Markdown. Checks that the
// tree stays within the reader's depth bound, that conversion is repeatable,
// and that the converter's Markdown parses again with every range inside it.

#include "FuzzSupport.h"

#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Pasteboard/HTMLReader.h>
#include <MarkdownEngine/Pasteboard/HTMLToMarkdownConverter.h>
#include <MarkdownEngine/Pasteboard/InlineMarks.h>

#include <algorithm>

using namespace MarkdownEngine;

namespace {

// Iterative, so a reader that broke its bound is reported, not a stack overflow here.
int depthOf(const HTMLNode& root)
{
    int deepest = 0;
    std::vector<std::pair<const HTMLNode*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        Fuzz::check(!node->isText() || node->children.empty(), "a text node with children");
        for (const auto& child : node->children)
            pending.emplace_back(child.get(), depth + 1);
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ensureGuiApplication();
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const std::unique_ptr<HTMLNode> root = HTMLReader::parse(html);
    Fuzz::check(root != nullptr, "the reader gave no tree");
    // The root, the bounded elements and their text nodes.
    Fuzz::check(depthOf(*root) <= HTMLReader::maximumDepth + 1, "the tree is deeper than the reader's bound");
    HTMLReader::decodeEntities(html);

    const QString markdown = HTMLToMarkdownConverter::markdown(html);
    Fuzz::check(markdown == HTMLToMarkdownConverter::markdown(html), "converting twice differs");
    Fuzz::check(std::none_of(markdown.begin(), markdown.end(),
                             [](QChar c) { return InlineMarks::isMark(c.unicode()); }),
                "a writer's mark left in the Markdown");

    const MarkdownDocument document = MarkdownDocument::parse(markdown);
    const qsizetype length = markdown.size();
    for (const MarkdownBlockPointer& block : document.blocks())
        Fuzz::check(Fuzz::isInside(block->range(), length), "converted block outside the text");
    for (const MarkdownInline& span : document.inlines())
        Fuzz::check(Fuzz::isInside(span.range, length), "converted span outside the text");
    return 0;
}
