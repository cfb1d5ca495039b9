#pragma once

// The parser benchmarks' peer: md4c's whole parse (blocks and inlines) of the
// same bytes, with the extensions closest to the note dialect and callbacks
// doing nothing.

#include <QtCore/QByteArray>

#include <benchmark/benchmark.h>
#include <md4c.h>

namespace KelvoBench {

inline void md4cParse(const QByteArray& utf8)
{
    static constexpr auto ignoreBlock = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    static constexpr auto ignoreSpan = [](MD_SPANTYPE, void*, void*) { return 0; };
    static constexpr auto ignoreText = [](MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; };
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_LATEXMATHSPANS | MD_FLAG_WIKILINKS
                   | MD_FLAG_TASKLISTS | MD_FLAG_NOINDENTEDCODEBLOCKS;
    parser.enter_block = ignoreBlock;
    parser.leave_block = ignoreBlock;
    parser.enter_span = ignoreSpan;
    parser.leave_span = ignoreSpan;
    parser.text = ignoreText;
    benchmark::DoNotOptimize(md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, nullptr));
}

} // namespace KelvoBench
