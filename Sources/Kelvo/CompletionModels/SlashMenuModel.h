#pragma once

#include "Kelvo/CompletionModels/CompletionPopUpModel.h"

#include <Editor/Search/SlashMenuCatalog.h>

#include <utility>

namespace Kelvo {

// The slash-command pop-up: the catalog's commands ranked against what was
// typed after "/", at most eight. Main thread only.
class SlashMenuModel final : public CompletionPopUpModel {
    Q_OBJECT

public:
    explicit SlashMenuModel(QObject* parent = nullptr)
        : CompletionPopUpModel(parent)
    {
    }

    const QList<Editor::SlashMenuItem>& matches() const { return m_matches; }
    qsizetype matchCount() const override { return m_matches.size(); }

    // Opens or re-ranks for a slash command at the caret, closes for anything else.
    void update(const std::optional<MarkdownEngine::InlineSelectionState>& selection, const QString& documentId,
                const std::optional<QRectF>& caretRect);
    // Closes and gives the request that removes the typed command (an empty
    // replacement) with the highlighted entry; none while hidden, with the
    // highlight past the end or without a construct. The entry is not run here.
    std::optional<std::pair<MarkdownEngine::InlineReplacementRequest, Editor::SlashMenuItem>> commit();

private:
    void clearMatches() override { m_matches.clear(); }

    QList<Editor::SlashMenuItem> m_matches;
};

} // namespace Kelvo
