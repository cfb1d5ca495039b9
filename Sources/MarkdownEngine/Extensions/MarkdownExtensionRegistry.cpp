/*
 * Indexes a list of extensions once, then answers which extension an inline opener at an offset or
 * a fence at a line start belongs to. The constructor fills the hashes, the document start fence
 * and the fingerprint in a single pass, and the lookups only read them. A one-entry cache per
 * thread stands before the constructor, so asking again with an equal list costs a comparison, not
 * a rebuild.
 */
#include "MarkdownExtensionRegistry.h"

#include <algorithm>

namespace MarkdownEngine {

MarkdownExtensionRegistry::MarkdownExtensionRegistry(QList<MarkdownExtensionPointer> extensions)
    : m_extensions(std::move(extensions))
{
    // Collected in list order, because a QHash iterates in no fixed order and the fingerprint must
    // not vary with it.
    QStringList pieces;
    for (const MarkdownExtensionPointer& extension : std::as_const(m_extensions)) {
        // A null entry stays in m_extensions but gets no index entry, so the lookups need no null
        // check.
        if (!extension)
            continue;
        const QString identifier = extension->identifier();
        m_byID.insert(identifier, extension);
        pieces.append(identifier);
        if (const auto syntax = extension->inlineSyntax()) {
            m_inlineByOpener.insert(syntax->open, extension);
            pieces.append(syntax->open + syntax->close);
        }
        if (const auto syntax = extension->blockSyntax()) {
            m_blockByFence.insert(syntax->fence, extension);
            pieces.append(syntax->fence);
            if (syntax->documentStartOnly)
                m_documentStartFence = syntax->fence;
        }
    }
    m_fingerprint = pieces.join(u'|');
}

MarkdownExtensionRegistry MarkdownExtensionRegistry::of(const QList<MarkdownExtensionPointer>& extensions)
{
    // Per thread: passes also run off the main thread. Copies share the indexes.
    thread_local std::optional<MarkdownExtensionRegistry> last;
    if (!last || last->m_extensions != extensions)
        last.emplace(extensions);
    return *last;
}

std::optional<MarkdownExtensionRegistry::InlineMatch> MarkdownExtensionRegistry::inlineExtension(qsizetype offset,
                                                                                                 QStringView text) const
{
    if (offset < 0 || offset >= text.size())
        return std::nullopt;
    std::optional<InlineMatch> best;
    for (auto entry = m_inlineByOpener.cbegin(); entry != m_inlineByOpener.cend(); ++entry) {
        const std::optional<InlineSyntax> syntax = entry.value()->inlineSyntax();
        if (!syntax)
            continue;
        const QString& opener = entry.key();
        // The length check must come before sliced(), which requires the slice to lie inside the
        // text.
        if (opener.isEmpty() || offset + opener.size() > text.size() || text.sliced(offset, opener.size()) != opener)
            continue;
        // Hash order doesn't matter: with "=" and "==" registered, "==a" gives "==" whichever is
        // visited first.
        if (!best || opener.size() > best->syntax.open.size())
            best = InlineMatch{entry.value(), *syntax};
    }
    return best;
}

MarkdownExtensionPointer MarkdownExtensionRegistry::blockExtension(QStringView line) const
{
    for (auto entry = m_blockByFence.cbegin(); entry != m_blockByFence.cend(); ++entry) {
        if (line.startsWith(entry.key()))
            return entry.value();
    }
    return nullptr;
}

Platform::TextRange clampedToLength(Platform::TextRange range, qsizetype utf16Length)
{
    const qsizetype total = std::max<qsizetype>(utf16Length, 0);
    // The location is clamped first, as it limits the length: {8, 5} in 10 units becomes {8, 2},
    // while {-3, 5} becomes {0, 5}.
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, total);
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, total - location);
    return {location, length};
}

} // namespace MarkdownEngine
