/*
 * Supplies a fixed table that pairs HTML character references, such as "&lt;", with their
 * replacement text, built on the first call and shared by later ones.
 */
#include "MarkdownEngine/Pasteboard/HTMLEntities.h"

namespace MarkdownEngine {

// Matched exactly: the semicolon is part of the name, letter case as written.
const std::vector<HTMLEntity>& htmlEntities()
{
    // The entries are views that own no characters, so each must point at a string literal, which
    // lives as long as the program; a view of a temporary string would dangle.
    static const std::vector<HTMLEntity> table = {
        {u"&nbsp;", u"\u00A0"},  {u"&amp;", u"&"},        {u"&lt;", u"<"},         {u"&gt;", u">"},
        {u"&quot;", u"\""},      {u"&#39;", u"'"},        {u"&apos;", u"'"},       {u"&mdash;", u"\u2014"},
        {u"&ndash;", u"\u2013"}, {u"&hellip;", u"\u2026"}, {u"&rsquo;", u"\u2019"}, {u"&lsquo;", u"\u2018"},
        {u"&rdquo;", u"\u201D"}, {u"&ldquo;", u"\u201C"}, {u"&middot;", u"\u00B7"}, {u"&bull;", u"\u2022"},
        {u"&copy;", u"\u00A9"},  {u"&reg;", u"\u00AE"},   {u"&trade;", u"\u2122"}, {u"&deg;", u"\u00B0"},
        {u"&times;", u"\u00D7"}, {u"&timesb;", u"\u22A0"}, {u"&divide;", u"\u00F7"}, {u"&minus;", u"\u2212"},
        {u"&le;", u"\u2264"},    {u"&ge;", u"\u2265"},    {u"&ne;", u"\u2260"},    {u"&rarr;", u"\u2192"},
        {u"&larr;", u"\u2190"},  {u"&harr;", u"\u2194"},  {u"&infin;", u"\u221E"}, {u"&pi;", u"\u03C0"},
        {u"&alpha;", u"\u03B1"}, {u"&beta;", u"\u03B2"},  {u"&gamma;", u"\u03B3"}, {u"&delta;", u"\u03B4"},
        {u"&shy;", u""},         {u"&zwnj;", u""},        {u"&zwj;", u""},
    };
    // Handing out a reference is valid only because the table is static.
    return table;
}

} // namespace MarkdownEngine
