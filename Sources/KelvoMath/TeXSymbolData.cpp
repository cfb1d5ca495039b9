// The named symbols of TeX maths and the spacing between atom classes. Data only; the
// tables are assembled in TeXSymbolTable.cpp.
#include <KelvoMath/TeXSymbolData.h>

namespace KelvoMath::TeXSymbolData {

namespace {

// Names are stored without the backslash, as the lexer's command names are looked up. The plain
// and "var" forms are easily swapped: `\epsilon` is U+03F5 and `\varepsilon` U+03B5, `\phi` is
// U+03D5 and `\varphi` U+03C6.
constexpr Entry greekLowerData[] = {
    {"alpha", u"\u03B1"},    {"beta", u"\u03B2"},       {"gamma", u"\u03B3"}, {"delta", u"\u03B4"},
    {"epsilon", u"\u03F5"},  {"varepsilon", u"\u03B5"}, {"zeta", u"\u03B6"},  {"eta", u"\u03B7"},
    {"theta", u"\u03B8"},    {"vartheta", u"\u03D1"},   {"iota", u"\u03B9"},  {"kappa", u"\u03BA"},
    {"varkappa", u"\u03F0"}, {"lambda", u"\u03BB"},     {"mu", u"\u03BC"},    {"nu", u"\u03BD"},
    {"xi", u"\u03BE"},       {"omicron", u"\u03BF"},    {"pi", u"\u03C0"},    {"varpi", u"\u03D6"},
    {"rho", u"\u03C1"},      {"varrho", u"\u03F1"},     {"sigma", u"\u03C3"}, {"varsigma", u"\u03C2"},
    {"tau", u"\u03C4"},      {"upsilon", u"\u03C5"},    {"phi", u"\u03D5"},   {"varphi", u"\u03C6"},
    {"chi", u"\u03C7"},      {"psi", u"\u03C8"},        {"omega", u"\u03C9"},
};

// Holds the capitals whose shape differs from a Latin letter, as in TeX; there is no "Alpha", for
// instance. The lookup is case-sensitive, so "Gamma" and "gamma" do not clash.
constexpr Entry greekUpperData[] = {
    {"Gamma", u"\u0393"}, {"Delta", u"\u0394"}, {"Theta", u"\u0398"}, {"Lambda", u"\u039B"},
    {"Xi", u"\u039E"},    {"Pi", u"\u03A0"},    {"Sigma", u"\u03A3"}, {"Upsilon", u"\u03A5"},
    {"Phi", u"\u03A6"},   {"Psi", u"\u03A8"},   {"Omega", u"\u03A9"},
};

// An entry carries only a name and a glyph, so the table it stands in is what marks it as a binary
// operator. Moving a row to another table changes its kind even though the glyph stays the same.
// Two names may share a glyph, as `\setminus` and `\smallsetminus` do.
constexpr Entry binaryOperatorsData[] = {
    {"pm", u"\u00B1"},
    {"mp", u"\u2213"},
    {"times", u"\u00D7"},
    {"div", u"\u00F7"},
    {"cdot", u"\u22C5"},
    {"ast", u"\u2217"},
    {"star", u"\u22C6"},
    {"circ", u"\u2218"},
    {"bullet", u"\u2219"},
    {"cap", u"\u2229"},
    {"cup", u"\u222A"},
    {"vee", u"\u2228"},
    {"wedge", u"\u2227"},
    {"setminus", u"\u2216"},
    {"smallsetminus", u"\u2216"},
    {"oplus", u"\u2295"},
    {"ominus", u"\u2296"},
    {"otimes", u"\u2297"},
    {"odot", u"\u2299"},
    {"oslash", u"\u2298"},
    {"dagger", u"\u2020"},
    {"ddagger", u"\u2021"},
    {"amalg", u"\u2A3F"},
    {"wr", u"\u2240"},
    {"uplus", u"\u228E"},
    {"sqcap", u"\u2293"},
    {"sqcup", u"\u2294"},
    {"triangleleft", u"\u25C1"},
    {"triangleright", u"\u25B7"},
    {"bigtriangleup", u"\u25B3"},
    {"bigtriangledown", u"\u25BD"},
    {"lhd", u"\u22B2"},
    {"rhd", u"\u22B3"},
};

// Aliases such as le and leq, ne and neq, or ni and owns repeat the glyph and must be changed
// together. `\mid` (U+2223) and `\parallel` (U+2225) are relations with code points of their own,
// distinct from the delimiter bars U+007C and U+2016. `\perp` has the same glyph as `\bot` in
// miscData, but is listed here to count as a relation.
constexpr Entry relationsData[] = {
    {"le", u"\u2264"},        {"leq", u"\u2264"},       {"ge", u"\u2265"},       {"geq", u"\u2265"},
    {"ne", u"\u2260"},        {"neq", u"\u2260"},       {"approx", u"\u2248"},   {"sim", u"\u223C"},
    {"simeq", u"\u2243"},     {"cong", u"\u2245"},      {"equiv", u"\u2261"},    {"propto", u"\u221D"},
    {"in", u"\u2208"},        {"notin", u"\u2209"},     {"ni", u"\u220B"},       {"owns", u"\u220B"},
    {"subset", u"\u2282"},    {"supset", u"\u2283"},    {"subseteq", u"\u2286"}, {"supseteq", u"\u2287"},
    {"subsetneq", u"\u228A"}, {"supsetneq", u"\u228B"}, {"ll", u"\u226A"},       {"gg", u"\u226B"},
    {"prec", u"\u227A"},      {"succ", u"\u227B"},      {"preceq", u"\u2AAF"},   {"succeq", u"\u2AB0"},
    {"parallel", u"\u2225"},  {"nparallel", u"\u2226"}, {"perp", u"\u22A5"},     {"mid", u"\u2223"},
    {"nmid", u"\u2224"},      {"models", u"\u22A8"},    {"vdash", u"\u22A2"},    {"dashv", u"\u22A3"},
    {"doteq", u"\u2250"},     {"asymp", u"\u224D"},     {"bowtie", u"\u22C8"},   {"smile", u"\u2323"},
    {"frown", u"\u2322"},     {"therefore", u"\u2234"}, {"because", u"\u2235"},  {"lesssim", u"\u2272"},
    {"gtrsim", u"\u2273"},    {"lessgtr", u"\u2276"},   {"gtrless", u"\u2277"},  {"triangleq", u"\u225C"},
};

// The names uparrow, downarrow and updownarrow are also in delimitersData. Symbols are looked up
// by name alone, so the two rows must keep the same glyph; otherwise the result would depend on
// which table supplied it.
constexpr Entry arrowsData[] = {
    {"to", u"\u2192"},
    {"rightarrow", u"\u2192"},
    {"leftarrow", u"\u2190"},
    {"gets", u"\u2190"},
    {"leftrightarrow", u"\u2194"},
    {"Rightarrow", u"\u21D2"},
    {"Leftarrow", u"\u21D0"},
    {"Leftrightarrow", u"\u21D4"},
    {"mapsto", u"\u21A6"},
    {"longmapsto", u"\u27FC"},
    {"hookrightarrow", u"\u21AA"},
    {"hookleftarrow", u"\u21A9"},
    {"uparrow", u"\u2191"},
    {"downarrow", u"\u2193"},
    {"updownarrow", u"\u2195"},
    {"nearrow", u"\u2197"},
    {"searrow", u"\u2198"},
    {"swarrow", u"\u2199"},
    {"nwarrow", u"\u2196"},
    {"longrightarrow", u"\u27F6"},
    {"longleftarrow", u"\u27F5"},
    {"Longrightarrow", u"\u27F9"},
    {"Longleftarrow", u"\u27F8"},
    {"longleftrightarrow", u"\u27F7"},
    {"Longleftrightarrow", u"\u27FA"},
    {"leadsto", u"\u21DD"},
    {"rightrightarrows", u"\u21C9"},
    {"leftleftarrows", u"\u21C7"},
    {"rightharpoonup", u"\u21C0"},
    {"leftharpoonup", u"\u21BC"},
};

// Single characters are names here too: "|" is the command `\|` and gives the double bar, while
// `\vert` gives the single one. The parser answers `\{`, `\}` and `\|` itself when it reads a
// delimiter, so their glyphs must agree with delimiterGlyph. The closing glyphs must also match
// the list in isClosingGlyph, which compares glyphs and not names.
constexpr Entry delimitersData[] = {
    {"(", u"("},
    {")", u")"},
    {"[", u"["},
    {"]", u"]"},
    {"{", u"{"},
    {"}", u"}"},
    {"lbrace", u"{"},
    {"rbrace", u"}"},
    {"lbrack", u"["},
    {"rbrack", u"]"},
    {"langle", u"\u27E8"},
    {"rangle", u"\u27E9"},
    {"lfloor", u"\u230A"},
    {"rfloor", u"\u230B"},
    {"lceil", u"\u2308"},
    {"rceil", u"\u2309"},
    {"vert", u"\u007C"},
    {"Vert", u"\u2016"},
    {"|", u"\u2016"},
    {"backslash", u"\u005C"},
    {"slash", u"\u002F"},
    {"uparrow", u"\u2191"},
    {"downarrow", u"\u2193"},
    {"updownarrow", u"\u2195"},
    {"Uparrow", u"\u21D1"},
    {"Downarrow", u"\u21D3"},
    {"Updownarrow", u"\u21D5"},
};

// Symbols that fit none of the other groups. `\dots` and `\ldots` sit on the baseline (U+2026),
// while `\cdots` is raised to the middle (U+22EF). `\imath` and `\jmath` are the dotless letters,
// meant to go under an accent.
constexpr Entry miscData[] = {
    {"infty", u"\u221E"},       {"partial", u"\u2202"},
    {"nabla", u"\u2207"},       {"emptyset", u"\u2205"},
    {"varnothing", u"\u2205"},  {"forall", u"\u2200"},
    {"exists", u"\u2203"},      {"nexists", u"\u2204"},
    {"neg", u"\u00AC"},         {"lnot", u"\u00AC"},
    {"top", u"\u22A4"},         {"bot", u"\u22A5"},
    {"angle", u"\u2220"},       {"measuredangle", u"\u2221"},
    {"triangle", u"\u25B3"},    {"square", u"\u25A1"},
    {"blacksquare", u"\u25A0"}, {"diamond", u"\u22C4"},
    {"aleph", u"\u2135"},       {"beth", u"\u2136"},
    {"hbar", u"\u210F"},        {"ell", u"\u2113"},
    {"imath", u"\u0131"},       {"jmath", u"\u0237"},
    {"Re", u"\u211C"},          {"Im", u"\u2111"},
    {"wp", u"\u2118"},          {"prime", u"\u2032"},
    {"checkmark", u"\u2713"},   {"surd", u"\u221A"},
    {"S", u"\u00A7"},           {"P", u"\u00B6"},
    {"copyright", u"\u00A9"},   {"pounds", u"\u00A3"},
    {"euro", u"\u20AC"},        {"flat", u"\u266D"},
    {"natural", u"\u266E"},     {"sharp", u"\u266F"},
    {"clubsuit", u"\u2663"},    {"diamondsuit", u"\u2666"},
    {"heartsuit", u"\u2665"},   {"spadesuit", u"\u2660"},
    {"vdots", u"\u22EE"},       {"ddots", u"\u22F1"},
    {"cdots", u"\u22EF"},       {"dots", u"\u2026"},
    {"ldots", u"\u2026"},
};

// The names are the same as those parseDecoration accepts. It handles them before parseCommand
// reaches the symbol lookup, so a new accent has to be added there and in accentKind as well. The
// wide forms share the glyph of the narrow ones. The glyph of `\vec` is a combining mark, the
// others are spacing characters.
constexpr Entry accentsData[] = {
    {"hat", u"\u02C6"},       {"widehat", u"\u02C6"}, {"check", u"\u02C7"}, {"tilde", u"\u02DC"},
    {"widetilde", u"\u02DC"}, {"acute", u"\u00B4"},   {"grave", u"\u0060"}, {"dot", u"\u02D9"},
    {"ddot", u"\u00A8"},      {"breve", u"\u02D8"},   {"bar", u"\u00AF"},   {"vec", u"\u20D7"},
};

// Kept apart from the sums and products because TeX by default sets the limits of an integral
// beside the sign, and those of a sum above and below it in display style.
constexpr Entry integralOperatorsData[] = {
    {"int", u"\u222B"}, {"iint", u"\u222C"}, {"iiint", u"\u222D"}, {"oint", u"\u222E"}, {"oiint", u"\u222F"},
};

// These are the n-ary code points and not their lookalikes: `\sum` is U+2211 and not the Greek
// U+03A3, `\bigcup` is U+22C3 and not the binary U+222A.
constexpr Entry bigOperatorsData[] = {
    {"sum", u"\u2211"},       {"prod", u"\u220F"},    {"coprod", u"\u2210"},   {"bigcup", u"\u22C3"},
    {"bigcap", u"\u22C2"},    {"bigvee", u"\u22C1"},  {"bigwedge", u"\u22C0"}, {"bigoplus", u"\u2A01"},
    {"bigotimes", u"\u2A02"}, {"bigodot", u"\u2A00"}, {"biguplus", u"\u2A04"}, {"bigsqcup", u"\u2A06"},
};

// The gaps are ordinary spaces.
constexpr Entry namedOperatorsWithLimitsData[] = {
    {"lim", u"lim"},        {"limsup", u"lim sup"}, {"liminf", u"lim inf"}, {"max", u"max"}, {"min", u"min"},
    {"sup", u"sup"},        {"inf", u"inf"},        {"det", u"det"},        {"gcd", u"gcd"}, {"lcm", u"lcm"},
    {"argmax", u"arg max"}, {"argmin", u"arg min"}, {"deg", u"deg"},        {"dim", u"dim"}, {"Hom", u"Hom"},
    {"ker", u"ker"},        {"Pr", u"Pr"},
};

// pmod adds no parentheses.
constexpr Entry functionNamesData[] = {
    {"sin", u"sin"},   {"cos", u"cos"},       {"tan", u"tan"},       {"cot", u"cot"},       {"sec", u"sec"},
    {"csc", u"csc"},   {"arcsin", u"arcsin"}, {"arccos", u"arccos"}, {"arctan", u"arctan"}, {"sinh", u"sinh"},
    {"cosh", u"cosh"}, {"tanh", u"tanh"},     {"coth", u"coth"},     {"log", u"log"},       {"ln", u"ln"},
    {"lg", u"lg"},     {"exp", u"exp"},       {"arg", u"arg"},       {"mod", u"mod"},       {"bmod", u"mod"},
    {"pmod", u"mod"},
};

// Names, not glyphs: each must be spelled exactly like a key in delimitersData. So "|" means the
// command `\|` with its double bar here, not the typed character.
constexpr const char* closingDelimitersData[] = {")", "]", "}", "rangle", "rfloor", "rceil", "|", "Vert"};

// Relations that Unicode also has negated, for "\not": the glyph and its
// negation.
constexpr Negation negationsData[] = {
    {u"=", u"\u2260"},      {u"<", u"\u226E"},      {u">", u"\u226F"},      {u"\u2264", u"\u2270"},
    {u"\u2265", u"\u2271"}, {u"\u2208", u"\u2209"}, {u"\u220B", u"\u220C"}, {u"\u2282", u"\u2284"},
    {u"\u2283", u"\u2285"}, {u"\u2286", u"\u2288"}, {u"\u2287", u"\u2289"}, {u"\u223C", u"\u2241"},
    {u"\u2243", u"\u2244"}, {u"\u2245", u"\u2247"}, {u"\u2248", u"\u2249"}, {u"\u2261", u"\u2262"},
    {u"\u224D", u"\u226D"}, {u"\u227A", u"\u2280"}, {u"\u227B", u"\u2281"}, {u"\u2223", u"\u2224"},
    {u"\u2225", u"\u2226"}, {u"\u22A2", u"\u22AC"}, {u"\u22A8", u"\u22AD"}, {u"\u2272", u"\u2274"},
    {u"\u2273", u"\u2275"}, {u"\u2276", u"\u2278"}, {u"\u2277", u"\u2279"}, {u"\u2192", u"\u219B"},
    {u"\u2190", u"\u219A"}, {u"\u2194", u"\u21AE"}, {u"\u21D2", u"\u21CF"}, {u"\u21D0", u"\u21CD"},
    {u"\u21D4", u"\u21CE"}, {u"\u2203", u"\u2204"},
};

} // namespace

// The spans only view the arrays above, which have static storage and so outlive every use. Each
// length is taken from its array, so a new row needs no count changed. They are
// constant-initialised, which lets other static initialisers read them whatever the order of the
// translation units.
const std::span<const Entry> greekLower(greekLowerData);
const std::span<const Entry> greekUpper(greekUpperData);
const std::span<const Entry> binaryOperators(binaryOperatorsData);
const std::span<const Entry> relations(relationsData);
const std::span<const Entry> arrows(arrowsData);
const std::span<const Entry> delimiters(delimitersData);
const std::span<const Entry> misc(miscData);
const std::span<const Entry> accents(accentsData);
const std::span<const Entry> integralOperators(integralOperatorsData);
const std::span<const Entry> bigOperators(bigOperatorsData);
// The glyph of these entries is a whole word, with a space in those such as "lim sup", so code
// that reads a glyph must not expect a single character. They are separate from functionNames
// because their subscript may go underneath, as in the limit for x tending to 0.
const std::span<const Entry> namedOperatorsWithLimits(namedOperatorsWithLimitsData);
// `\mod`, `\bmod` and `\pmod` all give the word "mod".
const std::span<const Entry> functionNames(functionNamesData);
// The elements are pointers to C strings, hence the second const in the type.
const std::span<const char* const> closingDelimiters(closingDelimitersData);
// Pairs are keyed by glyph, so aliases need just one row: `\not\to` and `\not\rightarrow` both
// start from U+2192 and find U+219B. If a glyph in relationsData or arrowsData changes, its
// left-hand side here has to follow, or the pair no longer matches.
const std::span<const Negation> negations(negationsData);

// Rows: left class; columns: right class.
//                                              ord bin rel open close punct op inner
const std::array<std::array<int, 8>, 8> spacingMu = {{
    /* ordinary      */ {{0, 4, 5, 0, 0, 0, 3, 3}},
    /* binary        */ {{4, 0, 0, 4, 0, 0, 4, 4}},
    /* relation      */ {{5, 0, 0, 5, 0, 0, 5, 5}},
    /* opening       */ {{0, 4, 5, 0, 0, 0, 3, 3}},
    /* closing       */ {{0, 4, 5, 0, 0, 0, 3, 3}},
    /* punctuation   */ {{3, 0, 3, 3, 3, 3, 3, 3}},
    /* largeOperator */ {{3, 0, 5, 0, 0, 0, 3, 3}},
    /* inner         */ {{3, 4, 5, 3, 0, 3, 3, 3}},
}};

} // namespace KelvoMath::TeXSymbolData
