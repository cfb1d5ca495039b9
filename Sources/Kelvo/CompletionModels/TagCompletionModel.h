#pragma once

#include "Kelvo/CompletionModels/CompletionPopUpModel.h"

#include <QtCore/QStringList>

namespace Kelvo {

// The tag completion pop-up: the workspace's tag names ranked against what
// was typed after "#", at most eight. Main thread only.
class TagCompletionModel final : public CompletionPopUpModel {
    Q_OBJECT

public:
    explicit TagCompletionModel(QObject* parent = nullptr)
        : CompletionPopUpModel(parent)
    {
    }

    const QStringList& matches() const { return m_matches; }
    qsizetype matchCount() const override { return m_matches.size(); }

    // Opens or re-ranks for a tag at the caret, closes for anything else.
    void update(const std::optional<MarkdownEngine::InlineSelectionState>& selection, const QString& documentId,
                const QStringList& tags, const std::optional<QRectF>& caretRect);
    // Closes and gives the request for the highlighted tag ("#tag "); none
    // while hidden, with the highlight past the end or without a construct.
    std::optional<MarkdownEngine::InlineReplacementRequest> commit();

private:
    void clearMatches() override { m_matches.clear(); }

    QStringList m_matches;
};

} // namespace Kelvo
