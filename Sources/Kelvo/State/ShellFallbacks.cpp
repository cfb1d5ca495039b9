/*
 * Builds the one shared set of fallbacks on first use.
 */
#include "Kelvo/State/ShellFallbacks.h"

namespace Kelvo {

ShellFallbacks& ShellFallbacks::shared()
{
    static ShellFallbacks fallbacks;
    return fallbacks;
}

} // namespace Kelvo
