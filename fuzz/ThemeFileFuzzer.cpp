// A theme file's bytes through the reader. Checks that a file the reader
// takes is written back to bytes it reads again to the same theme (members
// the writer does not know are dropped), and that every refusal carries a
// description the user can be shown.

#include "FuzzSupport.h"

#include <Editor/Themes/ThemeFile.h>

using namespace Editor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ensureCoreApplication(); // the refusal texts come from the string tables
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto theme = ThemeFile::parse(bytes);
    if (!theme) {
        Fuzz::check(!theme.error().localizedDescription().isEmpty(), "a refused theme has no description");
        return 0;
    }
    const QByteArray written = theme->data();
    const auto again = ThemeFile::parse(written);
    Fuzz::check(again.has_value(), "a written theme does not read back", QString::fromUtf8(written));
    // The raw texts also remember members the writer does not know and drops;
    // everything a theme means must survive.
    ThemeFile meant = *theme, reread = *again;
    meant.rawTexts.clear();
    reread.rawTexts.clear();
    Fuzz::check(reread == meant, "a theme changed on writing and reading", QString::fromUtf8(written));
    Fuzz::check(again->data() == written, "writing a theme twice gives other bytes");
    return 0;
}
