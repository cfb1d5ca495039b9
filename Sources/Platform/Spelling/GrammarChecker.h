#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace Platform {

// Tells which words keep a sentence from reading as grammatical. A grammar
// engine may take seconds to start and a good part of a second a sentence,
// so verdicts come later: until one is in, none is given, and
// verdictsChanged follows once some are. This default judges every sentence
// sound. Main thread only.
class GrammarChecker : public QObject {
    Q_OBJECT
public:
    struct Verdict {
        // The words the sentence could not be read with, as ranges of its
        // UTF-16 units; empty when it reads.
        std::vector<TextRange> unlinkedWords;
        // Some word was read as a verb: a heading or list item without one
        // is a fragment, not a sentence, and is left alone.
        bool hasVerb = false;
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    using QObject::QObject;

    // The verdict when known; else the sentence is queued and none is given.
    virtual std::optional<Verdict> verdict(const QString& sentence);

signals:
    void verdictsChanged();
};

} // namespace Platform
