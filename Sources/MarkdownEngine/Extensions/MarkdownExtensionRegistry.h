#pragma once

#include <MarkdownEngine/Extensions/MarkdownExtension.h>

#include <Platform/Core/TextRange.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace MarkdownEngine {

// Indexes a list of extensions by identifier, inline opener and block fence.
// Immutable once built; later extensions replace earlier ones in each index.
class MarkdownExtensionRegistry {
public:
    struct InlineMatch {
        MarkdownExtensionPointer extension;
        InlineSyntax syntax;
    };

    explicit MarkdownExtensionRegistry(QList<MarkdownExtensionPointer> extensions = {});
    // The registry of these extensions, built again only when the list
    // changes: every styling pass asks for one.
    static MarkdownExtensionRegistry of(const QList<MarkdownExtensionPointer>& extensions);

    const QList<MarkdownExtensionPointer>& extensions() const { return m_extensions; }
    const QHash<QString, MarkdownExtensionPointer>& byID() const { return m_byID; }
    const QHash<QString, MarkdownExtensionPointer>& inlineByOpener() const { return m_inlineByOpener; }
    const QHash<QString, MarkdownExtensionPointer>& blockByFence() const { return m_blockByFence; }
    const std::optional<QString>& documentStartFence() const { return m_documentStartFence; }
    // Identifiers, "open"+"close" and fences in list order, joined with "|".
    const QString& fingerprint() const { return m_fingerprint; }

    // The extension whose opener stands at the offset (UTF-16 units); the longest opener wins.
    std::optional<InlineMatch> inlineExtension(qsizetype offset, QStringView text) const;
    // The extension of a registered fence the line begins with (untrimmed, case-sensitive).
    MarkdownExtensionPointer blockExtension(QStringView line) const;
    QStringList pairingFences() const { return m_blockByFence.keys(); }

private:
    QList<MarkdownExtensionPointer> m_extensions;
    QHash<QString, MarkdownExtensionPointer> m_byID;
    QHash<QString, MarkdownExtensionPointer> m_inlineByOpener;
    QHash<QString, MarkdownExtensionPointer> m_blockByFence;
    std::optional<QString> m_documentStartFence;
    QString m_fingerprint;
};

// The range clamped into a text of the given length: a negative location or length
// becomes 0, and the range never reaches past the end.
Platform::TextRange clampedToLength(Platform::TextRange range, qsizetype utf16Length);

} // namespace MarkdownEngine
