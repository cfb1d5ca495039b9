/*
 * Answers at once, without queueing the sentence or emitting verdictsChanged.
 */
#include "Platform/Spelling/GrammarChecker.h"

namespace Platform {

std::optional<GrammarChecker::Verdict> GrammarChecker::verdict(const QString&)
{
    return Verdict{{}, true};
}

} // namespace Platform
