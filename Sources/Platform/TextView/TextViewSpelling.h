#pragma once

// The text view's spelling state; only the view's own sources include it.

#include <Platform/Core/CoalescedCall.h>
#include <Platform/Core/TextRange.h>
#include <Platform/Spelling/SpellChecker.h>

#include <QtCore/QMetaObject>

#include <memory>
#include <optional>
#include <vector>

namespace Platform {

struct TextViewSpelling {
    explicit TextViewSpelling(const QObject* context, std::function<void()> check)
        : pass(context, std::move(check))
    {
    }
    ~TextViewSpelling() { QObject::disconnect(wordsChanged); }

    std::shared_ptr<SpellChecker> checker;
    QMetaObject::Connection wordsChanged;
    bool continuous = false;
    bool grammar = false;
    bool substitutesQuotes = false;
    // The stretches read since they last changed: sorted, disjoint, and
    // merged where they touch.
    std::vector<TextRange> checked;
    // The word (or sentence, for grammar) left alone because the caret was
    // in it: read once it leaves.
    std::optional<TextRange> wordAtCaret;
    CoalescedCall pass;

    // The last typed quote made typographic, while nothing else changed.
    struct Substitution {
        qsizetype location = 0;
        qsizetype length = 0; // of the typographic quote
        QString typed;
        quint64 characterRevision = 0;
    };
    std::optional<Substitution> lastQuote;
    bool revertingQuote = false;

    // --- The checked stretches ---
    // Every stretch moved along with a character edit (positions before it
    // replaced by delta more): the parts it replaced drop out.
    void moveChecked(qsizetype start, qsizetype end, qsizetype delta);
    void markUnchecked(TextRange range);
    void markChecked(TextRange range);
    // The parts of the range not read yet.
    std::vector<TextRange> unchecked(TextRange range) const;
};

} // namespace Platform
