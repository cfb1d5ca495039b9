/*
 * Supplies the word tables of many languages as Qt string lists. The words sit in constant arrays
 * inside an unnamed namespace, and each public function hands its own array to one shared helper,
 * which copies it into a new QStringList. Nothing is cached or changed between calls, so the
 * functions share no mutable state and can be called in any order. Entries stand in ascending byte
 * order without duplicates, and where a language has both keywords and builtins, no spelling
 * occurs in both. No code here searches the lists or depends on that order.
 */
#include <Highlighter/KeywordLists.h>

#include <span>

namespace Highlighter::KeywordLists {

namespace {

// Takes a span so that one function serves arrays of any length: the array converts implicitly and
// its element count comes from its type, so adding a word needs no size to be updated. Order and
// letter case pass through unchanged, and an empty span would give an empty list.
QStringList list(std::span<const char* const> words)
{
    // Each call starts from a fresh list, so a caller may modify what it gets without affecting
    // the tables or a later call.
    QStringList result;
    // Reserving the full count first lets the loop append without regrowing the storage. The cast
    // is needed because span sizes are unsigned while Qt containers count in the signed qsizetype.
    result.reserve(qsizetype(words.size()));
    // fromLatin1 turns each byte into one character, which is exact for the plain ASCII words used
    // here. A non-ASCII letter saved as UTF-8 would take two or more bytes and come out as that
    // many wrong characters, so such a word would need a different conversion.
    for (const char* word : words)
        result.append(QString::fromLatin1(word));
    // The strings own copies of their characters, so the result does not point back into the
    // constant arrays.
    return result;
}

// Mind the commas when editing this or another table: adjacent literals without one are joined by
// the compiler, so "in" "indirect" would silently become the single word "inindirect". The
// constexpr also makes the pointers themselves const, which matches the element type the span in
// list() expects. Contextual words such as didSet, get and willSet stand beside the reserved ones.
constexpr const char* swiftKeywordsData[] = {
    "Self",     "actor",       "any",         "associatedtype",
    "async",    "await",       "borrowing",   "break",
    "case",     "catch",       "class",       "consuming",
    "continue", "convenience", "default",     "defer",
    "deinit",   "didSet",      "do",          "dynamic",
    "else",     "enum",        "extension",   "fallthrough",
    "false",    "fileprivate", "final",       "for",
    "func",     "get",         "guard",       "if",
    "import",   "in",          "indirect",    "infix",
    "init",     "inout",       "internal",    "is",
    "isolated", "lazy",        "let",         "macro",
    "mutating", "nil",         "nonisolated", "open",
    "operator", "optional",    "override",    "package",
    "postfix",  "precedence",  "prefix",      "private",
    "protocol", "public",      "repeat",      "required",
    "rethrows", "return",      "self",        "set",
    "some",     "static",      "struct",      "subscript",
    "super",    "switch",      "throw",       "throws",
    "true",     "try",         "typealias",   "unowned",
    "var",      "weak",        "where",       "while",
    "willSet",  "yield",
};

// Standard library types mixed with Apple framework types such as NSView and CGRect. Any, Optional
// and Set differ from the keywords any, optional and set only in their capital, so the two Swift
// lists stay distinct only while letter case is respected.
constexpr const char* swiftBuiltinsData[] = {
    "Any",     "AnyObject", "Array",     "Bool",    "CGFloat",    "CGPoint",
    "CGRect",  "CGSize",    "Character", "Data",    "Date",       "Dictionary",
    "Double",  "Error",     "Float",     "Int",     "MainActor",  "NSAttributedString",
    "NSColor", "NSFont",    "NSImage",   "NSRange", "NSTextView", "NSView",
    "Never",   "Optional",  "Result",    "Set",     "String",     "Task",
    "URL",     "UUID",      "Void",
};

// One table covers all Python words, so built-in functions and types (len, print, dict) and naming
// conventions (self, cls, __init__) are listed with the true keywords. In byte order the
// underscore falls between upper and lower case, which puts __init__ after True and before and.
constexpr const char* pythonKeywordsData[] = {
    "False",  "None",    "True",  "__init__", "__main__", "and",    "as",    "assert", "async", "await", "bool",
    "break",  "case",    "class", "cls",      "continue", "def",    "del",   "dict",   "elif",  "else",  "enumerate",
    "except", "finally", "float", "for",      "from",     "global", "if",    "import", "in",    "int",   "is",
    "lambda", "len",     "list",  "match",    "nonlocal", "not",    "open",  "or",     "pass",  "print", "raise",
    "range",  "return",  "self",  "set",      "str",      "try",    "tuple", "while",  "with",  "yield", "zip",
};

// Holds global objects such as JSON, Promise and console as well as language words, and also
// type-level words like interface, readonly and declare. Every entry here is repeated in the
// TypeScript table, so a word meant for both languages has to be added twice.
constexpr const char* javascriptKeywordsData[] = {
    "Array",     "Boolean", "JSON",     "Map",       "Math",    "Number",     "Object",    "Promise", "Set",
    "String",    "Symbol",  "WeakMap",  "abstract",  "any",     "as",         "asserts",   "async",   "await",
    "break",     "case",    "catch",    "class",     "console", "const",      "continue",  "declare", "default",
    "delete",    "do",      "document", "else",      "enum",    "export",     "extends",   "false",   "finally",
    "for",       "from",    "function", "get",       "if",      "implements", "import",    "in",      "instanceof",
    "interface", "let",     "module",   "namespace", "new",     "null",       "of",        "package", "private",
    "protected", "public",  "readonly", "require",   "return",  "set",        "static",    "super",   "switch",
    "this",      "throw",   "true",     "try",       "type",    "typeof",     "undefined", "var",     "void",
    "while",     "window",  "with",     "yield",
};

// The JavaScript table plus exactly three words: infer, keyof and satisfies. It is written out in
// full because the arrays are not combined anywhere, so a change to one does not reach the other.
constexpr const char* typescriptKeywordsData[] = {
    "Array",      "Boolean",   "JSON",      "Map",      "Math",     "Number",     "Object",   "Promise",   "Set",
    "String",     "Symbol",    "WeakMap",   "abstract", "any",      "as",         "asserts",  "async",     "await",
    "break",      "case",      "catch",     "class",    "console",  "const",      "continue", "declare",   "default",
    "delete",     "do",        "document",  "else",     "enum",     "export",     "extends",  "false",     "finally",
    "for",        "from",      "function",  "get",      "if",       "implements", "import",   "in",        "infer",
    "instanceof", "interface", "keyof",     "let",      "module",   "namespace",  "new",      "null",      "of",
    "package",    "private",   "protected", "public",   "readonly", "require",    "return",   "satisfies", "set",
    "static",     "super",     "switch",    "this",     "throw",    "true",       "try",      "type",      "typeof",
    "undefined",  "var",       "void",      "while",    "window",   "with",       "yield",
};

// The three literal names that JSON defines. They are lower case only, as the format requires, so
// True or NULL is not equal to an entry.
constexpr const char* jsonBuiltinsData[] = {
    "false",
    "null",
    "true",
};

// Includes the yes/no and on/off spellings of booleans, and the tilde, which is YAML's short form
// of null. The tilde is the one entry that is not made of letters; it sorts last because its byte
// value lies above that of z.
constexpr const char* yamlBuiltinsData[] = {
    "false", "no", "null", "off", "on", "true", "yes", "~",
};

// Only the booleans, since TOML has no null value.
constexpr const char* tomlBuiltinsData[] = {
    "false",
    "true",
};

// Combines three kinds of words: shell syntax (if, esac, done), commands built into shells (cd,
// export, trap) and separate programs (git, docker, curl). They all end up in one list, so a
// caller cannot tell the kinds apart from the result.
constexpr const char* shellKeywordsData[] = {
    "alias", "apt",     "awk",     "brew",     "cargo",     "case",   "cat",     "cd",         "chmod",  "chown",
    "cp",    "curl",    "declare", "defaults", "do",        "docker", "done",    "echo",       "elif",   "else",
    "esac",  "eval",    "exec",    "exit",     "export",    "fi",     "for",     "function",   "git",    "go",
    "grep",  "if",      "in",      "kubectl",  "launchctl", "local",  "ls",      "make",       "mkdir",  "mv",
    "node",  "npm",     "open",    "pnpm",     "printf",    "pwd",    "python3", "readonly",   "return", "rm",
    "rmdir", "rustc",   "sed",     "set",      "shift",     "source", "sudo",    "swift",      "then",   "touch",
    "trap",  "typeset", "unalias", "unset",    "until",     "wget",   "while",   "xcodebuild", "yarn",
};

// Besides reserved words this lists methods that read like syntax, for example attr_reader, puts,
// raise and require. A word sorts before a longer one that begins with it, hence require ahead of
// require_relative.
constexpr const char* rubyKeywordsData[] = {
    "and",    "attr_accessor", "attr_reader", "attr_writer",
    "begin",  "case",          "class",       "def",
    "do",     "else",          "elsif",       "end",
    "ensure", "false",         "for",         "if",
    "in",     "lambda",        "module",      "new",
    "nil",    "not",           "or",          "proc",
    "puts",   "raise",         "require",     "require_relative",
    "rescue", "return",        "self",        "super",
    "then",   "true",          "unless",      "until",
    "when",   "while",         "yield",
};

// The 25 reserved words of Go and nothing else. Names the language merely predeclares, including
// true, false and nil, are in the builtins table instead.
constexpr const char* goKeywordsData[] = {
    "break", "case",   "chan",   "const",  "continue", "default", "defer",     "else", "fallthrough",
    "for",   "func",   "go",     "goto",   "if",       "import",  "interface", "map",  "package",
    "range", "return", "select", "struct", "switch",   "type",    "var",
};

// Go's predeclared identifiers: types, functions such as append and make, and the constants true,
// false and iota along with nil. Digits are compared as characters rather than as numbers, so
// int16, int32 and int64 come before int8, and complex128 before complex64.
constexpr const char* goBuiltinsData[] = {
    "append", "bool",    "byte",    "cap",    "complex128", "complex64", "copy",    "delete",  "error",
    "false",  "float32", "float64", "int",    "int16",      "int32",     "int64",   "int8",    "iota",
    "len",    "make",    "new",     "nil",    "panic",      "print",     "println", "recover", "rune",
    "string", "true",    "uint",    "uint16", "uint32",     "uint64",    "uint8",   "uintptr",
};

// Self and self are two different words in Rust, one naming a type and the other a value, so both
// spellings are needed. The literals true and false are kept here, unlike in the Go tables.
constexpr const char* rustKeywordsData[] = {
    "Self",  "as",     "async", "await", "break",  "const", "continue", "crate", "dyn",    "else",
    "enum",  "extern", "false", "fn",    "for",    "if",    "impl",     "in",    "let",    "loop",
    "match", "mod",    "move",  "mut",   "pub",    "ref",   "return",   "self",  "static", "struct",
    "super", "trait",  "true",  "type",  "unsafe", "use",   "where",    "while",
};

// Library types and the enum variants Some, None, Ok and Err come first because capitals sort
// before lower case; the primitive types from bool to usize follow.
constexpr const char* rustBuiltinsData[] = {
    "Arc",  "Box",    "Err", "HashMap", "HashSet", "None", "Ok",  "Option", "Rc",    "RefCell", "Result",
    "Some", "String", "Vec", "bool",    "char",    "f32",  "f64", "i128",   "i16",   "i32",     "i64",
    "i8",   "isize",  "str", "u128",    "u16",     "u32",  "u64", "u8",     "usize",
};

// The primitive type names (boolean, int, void and so on) and the literals true, false and null
// are listed here, since Java has a single table. Contextual words such as record, sealed and
// yield are included too.
constexpr const char* javaKeywordsData[] = {
    "abstract",  "assert",     "boolean",   "break",     "byte",         "case",     "catch",  "char",
    "class",     "const",      "continue",  "default",   "do",           "double",   "else",   "enum",
    "extends",   "false",      "final",     "finally",   "float",        "for",      "if",     "implements",
    "import",    "instanceof", "int",       "interface", "long",         "native",   "new",    "null",
    "package",   "private",    "protected", "public",    "record",       "return",   "sealed", "short",
    "static",    "strictfp",   "super",     "switch",    "synchronized", "this",     "throw",  "throws",
    "transient", "true",       "try",       "var",       "void",         "volatile", "while",  "yield",
};

// Some entries are reserved only in certain positions. Words like field, file, param, receiver and
// setparam name the target of an annotation and are ordinary identifiers elsewhere, so a plain
// comparison against this list also accepts a variable called file.
constexpr const char* kotlinKeywordsData[] = {
    "abstract",  "actual",  "annotation",  "as",        "break",       "by",       "catch",    "class",
    "companion", "const",   "constructor", "continue",  "crossinline", "data",     "delegate", "do",
    "dynamic",   "else",    "enum",        "expect",    "external",    "false",    "field",    "file",
    "final",     "finally", "for",         "fun",       "get",         "if",       "import",   "in",
    "infix",     "init",    "inline",      "inner",     "interface",   "internal", "is",       "lateinit",
    "noinline",  "null",    "object",      "open",      "operator",    "out",      "override", "package",
    "param",     "private", "property",    "protected", "public",      "receiver", "reified",  "return",
    "sealed",    "set",     "setparam",    "super",     "suspend",     "tailrec",  "this",     "throw",
    "true",      "try",     "typealias",   "val",       "var",         "vararg",   "when",     "where",
    "while",
};

// The words are those of the C language, as _Atomic, _Complex and restrict show; C++ words such as
// class are in a table of their own. NULL, true and false are listed although C has traditionally
// supplied them through headers. Byte order gives capitals first, then the underscore names, then
// lower case.
constexpr const char* clangKeywordsData[] = {
    "NULL",    "_Atomic", "_Bool",  "_Complex", "auto",     "break",    "case",     "char",  "const",    "continue",
    "default", "do",      "double", "else",     "enum",     "extern",   "false",    "float", "for",      "goto",
    "if",      "inline",  "int",    "long",     "register", "restrict", "return",   "short", "signed",   "sizeof",
    "static",  "struct",  "switch", "true",     "typedef",  "union",    "unsigned", "void",  "volatile", "while",
};

// Names from the C standard library rather than the language: the FILE type, fixed-width integers,
// and common memory, string and output functions. Language types such as int and char are in the
// keyword table.
constexpr const char* clangBuiltinsData[] = {
    "FILE",      "free",   "int16_t", "int32_t", "int64_t",  "int8_t",   "malloc",   "memcpy",  "printf",
    "ptrdiff_t", "size_t", "strcmp",  "strlen",  "uint16_t", "uint32_t", "uint64_t", "uint8_t",
};

// Covers the alternative operator spellings (and, bitor, compl, xor) as well as ordinary keywords.
// The words final and override have a special meaning only in certain positions and are otherwise
// valid identifiers. The underscore sorts before lower-case letters, which is why const_cast
// stands before consteval and co_await before compl.
constexpr const char* cppKeywordsData[] = {
    "alignas",
    "alignof",
    "and",
    "asm",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "class",
    "co_await",
    "co_return",
    "co_yield",
    "compl",
    "concept",
    "const",
    "const_cast",
    "consteval",
    "constexpr",
    "constinit",
    "continue",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "final",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "nullptr",
    "operator",
    "or",
    "override",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
};

// Standard library names are stored without a qualifier, and std is an entry of its own. For
// std::vector the matching entries are therefore std and vector; the full qualified text is equal
// to none of them.
constexpr const char* cppBuiltinsData[] = {
    "int32_t", "int64_t",    "int8_t",        "map",           "optional",    "set",      "shared_ptr",
    "size_t",  "span",       "std",           "string",        "string_view", "uint32_t", "uint64_t",
    "uint8_t", "unique_ptr", "unordered_map", "unordered_set", "variant",     "vector",
};

// The at sign is part of the first twelve entries, so text must be compared with it included:
// @property is present while property is not. It sorts ahead of capitals because its byte value is
// just below that of A. The C words needed, such as int, for and return, are repeated here rather
// than taken from the C table.
constexpr const char* objectiveCKeywordsData[] = {
    "@autoreleasepool",
    "@class",
    "@dynamic",
    "@end",
    "@implementation",
    "@import",
    "@interface",
    "@property",
    "@protocol",
    "@selector",
    "@synchronized",
    "@synthesize",
    "BOOL",
    "CGFloat",
    "NO",
    "NSInteger",
    "YES",
    "atomic",
    "break",
    "case",
    "char",
    "continue",
    "copy",
    "default",
    "do",
    "double",
    "else",
    "float",
    "for",
    "id",
    "if",
    "instancetype",
    "int",
    "nil",
    "nonatomic",
    "nullable",
    "readonly",
    "return",
    "self",
    "strong",
    "super",
    "switch",
    "void",
    "weak",
    "while",
};

// Stored in lower case only, although SQL itself ignores the case of its keywords. With an exact
// comparison SELECT would not equal select, so a match on upper-case queries depends on the caller
// comparing without regard to case.
constexpr const char* sqlKeywordsData[] = {
    "add",      "all",    "alter",   "and",       "as",         "begin",       "between",  "by",      "cascade",
    "case",     "check",  "column",  "commit",    "constraint", "create",      "database", "default", "delete",
    "distinct", "drop",   "else",    "end",       "exists",     "foreign",     "from",     "full",    "function",
    "grant",    "group",  "having",  "in",        "index",      "inner",       "insert",   "into",    "join",
    "key",      "left",   "like",    "limit",     "not",        "null",        "offset",   "on",      "or",
    "order",    "outer",  "primary", "procedure", "references", "returning",   "revoke",   "right",   "rollback",
    "schema",   "select", "set",     "table",     "then",       "transaction", "trigger",  "union",   "unique",
    "update",   "using",  "values",  "view",      "when",       "where",       "with",
};

// Column type names, again in lower case. Some, such as jsonb and serial, are PostgreSQL types
// rather than part of standard SQL.
constexpr const char* sqlBuiltinsData[] = {
    "bigint",  "boolean", "date",   "double", "int",       "integer", "jsonb",
    "numeric", "real",    "serial", "text",   "timestamp", "uuid",    "varchar",
};

// The end words (endif, endforeach, endwhile and others) close PHP's alternative block syntax, in
// which a colon replaces the opening brace. Language constructs that look like functions, such as
// isset, empty and list, are here as well.
constexpr const char* phpKeywordsData[] = {
    "abstract",     "and",       "array",     "as",         "break",     "callable",   "case",      "catch",
    "class",        "clone",     "const",     "continue",   "declare",   "default",    "do",        "echo",
    "else",         "elseif",    "empty",     "enddeclare", "endfor",    "endforeach", "endif",     "endswitch",
    "endwhile",     "enum",      "extends",   "false",      "final",     "finally",    "fn",        "for",
    "foreach",      "function",  "global",    "goto",       "if",        "implements", "include",   "include_once",
    "instanceof",   "insteadof", "interface", "isset",      "list",      "match",      "namespace", "new",
    "null",         "or",        "print",     "private",    "protected", "public",     "readonly",  "require",
    "require_once", "return",    "static",    "switch",     "throw",     "trait",      "true",      "try",
    "unset",        "use",       "var",       "while",      "xor",       "yield",
};

// Includes words that matter only in import and library directives, such as deferred, hide, show
// and part. The generator markers are stored without their star, so the entry behind sync* is
// sync.
constexpr const char* dartKeywordsData[] = {
    "abstract", "as",         "assert",    "async",   "await",     "base",    "break",   "case",    "catch",   "class",
    "const",    "continue",   "covariant", "default", "deferred",  "do",      "dynamic", "else",    "enum",    "export",
    "extends",  "extension",  "external",  "factory", "false",     "final",   "finally", "for",     "get",     "hide",
    "if",       "implements", "import",    "in",      "interface", "is",      "late",    "library", "mixin",   "new",
    "null",     "on",         "operator",  "part",    "required",  "rethrow", "return",  "sealed",  "set",     "show",
    "static",   "super",      "switch",    "sync",    "this",      "throw",   "true",    "try",     "typedef", "var",
    "void",     "when",       "while",     "with",    "yield",
};

// All reserved words of the language except for self, which Lua treats as an ordinary name that
// method definitions declare implicitly.
constexpr const char* luaKeywordsData[] = {
    "and",   "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "goto",  "if",    "in",
    "local", "nil",   "not", "or",   "repeat", "return", "self",  "then", "true",     "until", "while",
};

// Global functions such as pairs and tostring share this table with the names of the library
// tables (io, math, string). Members are not listed, so for math.floor only math has an entry.
constexpr const char* luaBuiltinsData[] = {
    "coroutine", "getmetatable", "io",     "ipairs", "math",     "os",       "pairs", "print",
    "require",   "setmetatable", "string", "table",  "tonumber", "tostring", "type",
};

// Frequently used functions such as chomp, push, split and say are listed alongside control words,
// as Perl has one table here. The conditional is spelled elsif, without a second e.
constexpr const char* perlKeywordsData[] = {
    "chomp",  "die",     "do",    "else",    "elsif",  "eval", "for",   "foreach", "grep",    "if",
    "join",   "keys",    "last",  "local",   "map",    "my",   "next",  "our",     "package", "pop",
    "print",  "push",    "redo",  "require", "return", "say",  "shift", "sort",    "split",   "sub",
    "unless", "unshift", "until", "use",     "values", "warn", "while",
};

// R's constants are case-sensitive, so TRUE, NULL and NaN must keep these exact spellings. The
// order NA, NULL, NaN follows from the second letter: A, then U, then lower-case a. The functions
// library and require are treated like keywords.
constexpr const char* rlangKeywordsData[] = {
    "FALSE",    "Inf", "NA", "NULL",    "NaN",  "TRUE",   "break",   "else",   "for",
    "function", "if",  "in", "library", "next", "repeat", "require", "return", "while",
};

// Some of these words are special only when a language extension is switched on, such as mdo and
// rec for recursive bindings, proc for arrows, and forall.
constexpr const char* haskellKeywordsData[] = {
    "case",   "class",   "data", "default", "deriving", "do",     "else",     "forall", "foreign",
    "if",     "import",  "in",   "infix",   "infixl",   "infixr", "instance", "let",    "mdo",
    "module", "newtype", "of",   "proc",    "rec",      "then",   "type",     "where",
};

// Types and data constructors together: Maybe is listed with Just and Nothing, and Either with
// Left and Right. The booleans True and False are constructors in Haskell, which is why they are
// not among the keywords.
constexpr const char* haskellBuiltinsData[] = {
    "Bool", "Char", "Double", "Either",  "False", "Float", "IO",     "Int",  "Integer", "Just",
    "Left", "Map",  "Maybe",  "Nothing", "Right", "Set",   "String", "Text", "True",
};

// Many of these, including def, defmodule, if and unless, are macros in Elixir rather than
// reserved words, but they read as syntax.
constexpr const char* elixirKeywordsData[] = {
    "after",  "alias",     "and", "case",   "catch", "cond",    "def",     "defmacro", "defmodule",
    "defp",   "defstruct", "do",  "else",   "end",   "false",   "fn",      "for",      "if",
    "import", "in",        "nil", "not",    "or",    "receive", "require", "rescue",   "self",
    "super",  "true",      "try", "unless", "use",   "when",    "with",
};

// Attribute names such as module, export, record and spec are stored without the hyphen that
// precedes them in source, so -module corresponds to the entry module. The word operators for bits
// and logic (band, bsl, andalso, rem) are included, and so is the conventional atom undefined.
constexpr const char* erlangKeywordsData[] = {
    "after", "and",    "andalso", "band",   "begin", "bnot", "bor",  "bsl",    "bsr",  "bxor",      "case", "catch",
    "cond",  "div",    "end",     "export", "false", "fun",  "if",   "import", "let",  "module",    "not",  "of",
    "or",    "orelse", "receive", "record", "rem",   "spec", "true", "try",    "type", "undefined", "when", "xor",
};

// Spelling is kept exactly, including the capital inside forSome. Modifiers such as infix, inline,
// opaque, open and transparent act as keywords only in certain positions and may otherwise be
// identifiers.
constexpr const char* scalaKeywordsData[] = {
    "abstract",    "case",      "catch",   "class",     "def",     "do",     "else",    "end",    "enum",   "export",
    "extends",     "extension", "false",   "final",     "finally", "for",    "forSome", "given",  "if",     "implicit",
    "import",      "infix",     "inline",  "lazy",      "match",   "new",    "null",    "object", "opaque", "open",
    "override",    "package",   "private", "protected", "return",  "sealed", "super",   "then",   "throw",  "trait",
    "transparent", "true",      "try",     "type",      "using",   "val",    "var",     "while",  "with",   "yield",
};

// Instruction names in the customary upper case, plus AS, which is not an instruction but names a
// build stage within FROM. Docker itself accepts lower case, so from equals an entry only if the
// caller ignores case.
constexpr const char* dockerfileKeywordsData[] = {
    "ADD",   "ARG",        "AS",      "CMD", "COPY",  "ENTRYPOINT", "ENV",  "EXPOSE", "FROM",    "HEALTHCHECK",
    "LABEL", "MAINTAINER", "ONBUILD", "RUN", "SHELL", "STOPSIGNAL", "USER", "VOLUME", "WORKDIR",
};

// The six upper-case words are special targets stored without their leading dot: .PHONY in a
// makefile corresponds to the entry PHONY. The lower-case ones are directives.
constexpr const char* makefileKeywordsData[] = {
    "DEFAULT", "IGNORE", "PHONY", "PRECIOUS", "SILENT", "SUFFIXES", "define",   "else",     "endef", "endif",
    "export",  "ifdef",  "ifeq",  "ifndef",   "ifneq",  "include",  "override", "unexport", "vpath",
};

// The same boolean spellings as the YAML table but without null and the tilde. It is a separate
// array, so the two can change independently.
constexpr const char* iniBuiltinsData[] = {
    "false", "no", "off", "on", "true", "yes",
};

// Mixes three groups: layout directions (BT, LR, RL, TB, TD), diagram types such as gantt and
// sequenceDiagram, and words used inside diagrams such as participant and loop. Letter case is
// significant in names like classDef and erDiagram.
constexpr const char* mermaidKeywordsData[] = {
    "BT",           "LR",          "RL",
    "TB",           "TD",          "actor",
    "alt",          "and",         "classDef",
    "classDiagram", "click",       "direction",
    "else",         "end",         "erDiagram",
    "flowchart",    "gantt",       "gitGraph",
    "graph",        "journey",     "left",
    "linkStyle",    "loop",        "note",
    "of",           "opt",         "over",
    "par",          "participant", "pie",
    "rect",         "right",       "sequenceDiagram",
    "stateDiagram", "style",       "subgraph",
};

// Structural words of the DOT language (digraph, node, edge, strict) are combined with attribute
// names such as fillcolor and rankdir. The entry same is neither; it is a value of the rank
// attribute.
constexpr const char* graphvizKeywordsData[] = {
    "arrowhead", "arrowtail", "color",  "digraph", "edge",  "fillcolor", "fontname",
    "fontsize",  "graph",     "height", "label",   "node",  "penwidth",  "rank",
    "rankdir",   "same",      "shape",  "strict",  "style", "subgraph",  "width",
};

// Declaration words and field labels. The map type is listed here, while the scalar types are in
// the builtins table.
constexpr const char* protobufKeywordsData[] = {
    "enum",     "extend",  "extensions", "group",   "import", "map",      "message",
    "oneof",    "option",  "optional",   "package", "public", "repeated", "required",
    "reserved", "returns", "rpc",        "service", "stream", "syntax",   "weak",
};

// The fifteen scalar field types of Protocol Buffers. Since digits are compared as characters, the
// 32-bit form of each integer type stands just before its 64-bit form.
constexpr const char* protobufBuiltinsData[] = {
    "bool",     "bytes",    "double", "fixed32", "fixed64", "float",  "int32",  "int64",
    "sfixed32", "sfixed64", "sint32", "sint64",  "string",  "uint32", "uint64",
};

// Block types such as resource, variable and provider, together with the words used in expressions
// (for, in, if) and the literals true, false and null.
constexpr const char* terraformKeywordsData[] = {
    "backend", "data", "dynamic", "false",    "for",      "if",        "in",   "locals",
    "module",  "null", "output",  "provider", "resource", "terraform", "true", "variable",
};

// Directive names must be compared as whole words with underscores included, because some begin
// with another entry: server is the start of server_name, and ssl_certificate the start of
// ssl_certificate_key. A comparison by prefix would stop at the shorter one.
constexpr const char* nginxKeywordsData[] = {
    "access_log",
    "client_max_body_size",
    "error_log",
    "error_page",
    "events",
    "gzip",
    "http",
    "include",
    "index",
    "listen",
    "location",
    "proxy_pass",
    "proxy_set_header",
    "return",
    "rewrite",
    "root",
    "server",
    "server_name",
    "ssl_certificate",
    "ssl_certificate_key",
    "try_files",
    "upstream",
};

// Kept in lower case, while PowerShell accepts these words in any case. An exact comparison
// therefore finds foreach but not ForEach.
constexpr const char* powershellKeywordsData[] = {
    "begin",   "break",  "catch",    "class", "continue", "data",   "do",      "dynamicparam",
    "else",    "elseif", "end",      "enum",  "exit",     "filter", "finally", "for",
    "foreach", "from",   "function", "if",    "in",       "param",  "process", "return",
    "switch",  "throw",  "trap",     "try",   "until",    "using",  "while",   "workflow",
};

// Cmdlet names contain a hyphen that belongs to the entry. Code that split words at the hyphen
// would get Get and Item from Get-Item, and neither part is in the table.
constexpr const char* powershellBuiltinsData[] = {
    "ForEach-Object", "Get-ChildItem", "Get-Item",     "New-Item",   "Remove-Item",
    "Select-Object",  "Set-Item",      "Where-Object", "Write-Host", "Write-Output",
};

// Mapping commands for separate modes are entries of their own (inoremap, nnoremap, vnoremap). All
// of these contain the entry map, so only a whole-word comparison tells them apart.
constexpr const char* vimKeywordsData[] = {
    "augroup",  "autocmd", "call", "command",  "echo",      "else",   "elseif",   "endfor", "endfunction", "endif",
    "endwhile", "execute", "for",  "function", "highlight", "if",     "inoremap", "let",    "map",         "nnoremap",
    "normal",   "return",  "set",  "setlocal", "source",    "syntax", "vnoremap", "while",
};

// The values true, false, null and undefined count as keywords here, which leaves the builtins
// table with nothing but types.
constexpr const char* zigKeywordsData[] = {
    "addrspace",   "align",     "allowzero", "and",       "anyframe", "anytype",     "asm",
    "async",       "await",     "break",     "catch",     "comptime", "const",       "continue",
    "defer",       "else",      "enum",      "errdefer",  "error",    "export",      "extern",
    "false",       "fn",        "for",       "if",        "inline",   "linksection", "noalias",
    "noinline",    "nosuspend", "null",      "opaque",    "or",       "orelse",      "packed",
    "pub",         "resume",    "return",    "struct",    "suspend",  "switch",      "test",
    "threadlocal", "true",      "try",       "undefined", "union",    "unreachable", "usingnamespace",
    "var",         "volatile",  "while",
};

// Primitive type names only, including noreturn and type, which Zig treats as types like any
// other. Its functions that start with an at sign are not part of this table.
constexpr const char* zigBuiltinsData[] = {
    "anyerror", "bool",     "f16",  "f32", "f64", "i16", "i32", "i64",   "i8",
    "isize",    "noreturn", "type", "u16", "u32", "u64", "u8",  "usize", "void",
};

// The word port is included, which Elm uses to declare communication with JavaScript, as is
// exposing from module and import lines.
constexpr const char* elmKeywordsData[] = {
    "alias", "as",     "case", "else", "exposing", "if",   "import", "in",
    "let",   "module", "of",   "port", "then",     "type", "where",
};

// Core types and constructors, such as Maybe with Just and Nothing. True and False are here
// because Elm writes booleans as capitalised constructors.
constexpr const char* elmBuiltinsData[] = {
    "Bool", "Char",  "Cmd",     "Dict",   "False", "Float",  "Html", "Int",  "Just",
    "List", "Maybe", "Nothing", "Result", "Set",   "String", "Sub",  "True",
};

// Words of the module system (functor, sig, struct, include) and of the object system (inherit,
// method, virtual) join the core language words. Both loop directions, to and downto, are present.
constexpr const char* ocamlKeywordsData[] = {
    "and",     "as",        "assert",      "begin", "class", "constraint", "do",       "done",    "downto",  "else",
    "end",     "exception", "external",    "false", "for",   "fun",        "function", "functor", "if",      "in",
    "include", "inherit",   "initializer", "lazy",  "let",   "match",      "method",   "module",  "mutable", "new",
    "nonrec",  "object",    "of",          "open",  "or",    "private",    "rec",      "sig",     "struct",  "then",
    "to",      "true",      "try",         "type",  "val",   "virtual",    "when",     "while",   "with",
};

// Hyphens are ordinary characters in Clojure names, so if-let, if-not, when-let and when-not are
// single entries. The hyphen sorts below letters, yet the bare if and when still come first, being
// the shorter words.
constexpr const char* clojureKeywordsData[] = {
    "and",       "case",    "catch", "cond",  "def",     "defmacro", "defmethod", "defmulti", "defn", "defprotocol",
    "defrecord", "deftype", "do",    "doseq", "dotimes", "false",    "finally",   "fn",       "if",   "if-let",
    "if-not",    "import",  "let",   "letfn", "loop",    "nil",      "not",       "ns",       "or",   "recur",
    "require",   "throw",   "true",  "try",   "use",     "when",     "when-let",  "when-not",
};

// Words that begin alike are separate entries, as with break and breakpoint or class and
// class_name, so the longest word has to be read before it is compared.
constexpr const char* gdscriptKeywordsData[] = {
    "and",   "as",   "assert", "await",   "break", "breakpoint", "class",  "class_name", "const",  "continue",
    "elif",  "else", "enum",   "extends", "false", "for",        "func",   "if",         "in",     "is",
    "match", "not",  "null",   "or",      "pass",  "preload",    "return", "self",       "signal", "static",
    "super", "tool", "true",   "var",     "when",  "while",      "yield",
};

// Engine classes and value types of Godot, followed by the function print, which sorts last as the
// only lower-case entry.
constexpr const char* gdscriptBuiltinsData[] = {
    "Color", "Control",     "Label",       "Node",    "Node2D",  "Node3D",  "Rect2", "Sprite2D",
    "Timer", "Transform2D", "Transform3D", "Vector2", "Vector3", "Vector4", "print",
};

// Mostly the Ruby control words that appear in embedded lines of a template. Seven of the nine are
// also in the Ruby table; block and each are found only here.
constexpr const char* hamlKeywordsData[] = {
    "block", "do", "each", "else", "elsif", "end", "if", "unless", "yield",
};

// Closing tags are single words, and each one listed has its opening word in the table too, for
// example block with endblock and macro with endmacro.
constexpr const char* jinjaKeywordsData[] = {
    "and",     "block",   "elif",  "else",   "endblock", "endfilter", "endfor", "endif", "endmacro",
    "endwith", "extends", "false", "filter", "for",      "if",        "import", "in",    "include",
    "is",      "macro",   "none",  "not",    "or",       "set",       "true",   "with",
};

// Holds instruction mnemonics, assembler directives (section, global, equ, db) and operand sizes
// (byte, word, dword, qword), all in lower case. Register names are kept apart in the builtins
// table.
constexpr const char* asmKeywordsData[] = {
    "add",   "and", "byte",   "call",   "cmp",     "db",   "dd",  "dec", "div",     "dq",   "dw",    "dword",
    "enter", "equ", "extern", "global", "idiv",    "imul", "inc", "int", "je",      "jmp",  "jne",   "jnz",
    "jz",    "lea", "leave",  "mov",    "mul",     "nop",  "not", "or",  "pop",     "push", "qword", "resb",
    "resd",  "ret", "sal",    "sar",    "section", "shl",  "shr", "sub", "syscall", "test", "word",  "xor",
};

// Registers of the x86 family in several widths, for example al, ax, eax and rax for the same
// register. The sequence r10 to r15 precedes r8 and r9 because the character 1 sorts before 8.
constexpr const char* asmBuiltinsData[] = {
    "al",  "ax",  "bl",  "bx",  "cl",  "cx",  "dl",  "dx",  "eax", "ebp",  "ebx",  "ecx",
    "edi", "edx", "esi", "esp", "r10", "r11", "r12", "r13", "r14", "r15",  "r8",   "r9",
    "rax", "rbp", "rbx", "rcx", "rdi", "rdx", "rip", "rsi", "rsp", "xmm0", "xmm1",
};

// Written in the traditional upper case. The hyphen is part of words such as END-IF, PROGRAM-ID
// and WORKING-STORAGE, and it sorts before letters, which puts COMP-3 between COMP and COMPUTE.
constexpr const char* cobolKeywordsData[] = {
    "ACCEPT",
    "ADD",
    "CALL",
    "COMP",
    "COMP-3",
    "COMPUTE",
    "DATA",
    "DISPLAY",
    "DIVIDE",
    "DIVISION",
    "ELSE",
    "END-IF",
    "ENVIRONMENT",
    "EXIT",
    "GOBACK",
    "IDENTIFICATION",
    "IF",
    "MOVE",
    "MULTIPLY",
    "PERFORM",
    "PIC",
    "PROCEDURE",
    "PROGRAM-ID",
    "RUN",
    "SECTION",
    "STOP",
    "SUBTRACT",
    "VALUE",
    "WORKING-STORAGE",
};

// Fortran allows both enddo and end do, so the joined forms enddo, endif and elseif are listed as
// well as the single words they are made of. Multi-word phrases are split: double precision is
// covered by two entries.
constexpr const char* fortranKeywordsData[] = {
    "allocatable", "call",      "case",    "character", "class",     "complex", "contains", "continue", "dimension",
    "do",          "double",    "else",    "elseif",    "end",       "enddo",   "endif",    "function", "if",
    "implicit",    "in",        "integer", "intent",    "interface", "logical", "module",   "none",     "out",
    "parameter",   "precision", "print",   "program",   "read",      "real",    "return",   "select",   "stop",
    "subroutine",  "then",      "type",    "use",       "while",     "write",
};

// Lower-case spellings, although Pascal ignores case, so Begin equals an entry only in a
// comparison that ignores case as well. The section words unit, interface, implementation and uses
// are included.
constexpr const char* pascalKeywordsData[] = {
    "and",       "array",       "begin",      "case",    "class",
    "const",     "constructor", "destructor", "do",      "downto",
    "else",      "end",         "except",     "file",    "finally",
    "for",       "function",    "goto",       "if",      "implementation",
    "in",        "inherited",   "interface",  "label",   "mod",
    "nil",       "not",         "object",     "of",      "overload",
    "packed",    "private",     "procedure",  "program", "property",
    "protected", "public",      "raise",      "record",  "repeat",
    "set",       "then",        "to",         "try",     "type",
    "unit",      "until",       "uses",       "var",     "while",
    "with",
};

// The literal null is a reserved word in Ada and is listed, but true and false are not, because
// Ada defines them as ordinary values of its Boolean type.
constexpr const char* adaKeywordsData[] = {
    "abort",   "abs",     "abstract",  "accept",    "access",    "aliased",   "all",     "and",        "array",
    "at",      "begin",   "body",      "case",      "constant",  "declare",   "delay",   "delta",      "digits",
    "do",      "else",    "elsif",     "end",       "entry",     "exception", "exit",    "for",        "function",
    "generic", "goto",    "if",        "in",        "interface", "is",        "limited", "loop",       "mod",
    "new",     "not",     "null",      "of",        "or",        "others",    "out",     "overriding", "package",
    "pragma",  "private", "procedure", "protected", "raise",     "range",     "record",  "rem",        "renames",
    "return",  "reverse", "select",    "separate",  "subtype",   "tagged",    "task",    "then",       "type",
    "until",   "use",     "when",      "while",     "with",      "xor",
};

// The question mark belongs to as? and is_a?, so a word that ends before it does not equal the
// second entry, and as? would be taken for plain as. Its byte value is below that of letters,
// giving the order as, as?, asm.
constexpr const char* crystalKeywordsData[] = {
    "abstract", "alias",     "annotation", "as",       "as?",
    "asm",      "begin",     "break",      "case",     "class",
    "def",      "do",        "else",       "elsif",    "end",
    "ensure",   "enum",      "extend",     "false",    "for",
    "fun",      "if",        "in",         "include",  "instance_sizeof",
    "is_a?",    "lib",       "macro",      "module",   "next",
    "nil",      "of",        "offsetof",   "out",      "pointerof",
    "private",  "protected", "require",    "rescue",   "return",
    "select",   "self",      "sizeof",     "struct",   "super",
    "then",     "true",      "type",       "typeof",   "uninitialized",
    "union",    "unless",    "until",      "verbatim", "when",
    "while",    "with",      "yield",
};

// Operators written as words are included, among them div, mod, shl, shr, isnot and notin. The
// last two are single words, separate from the entries is, in and not.
constexpr const char* nimKeywordsData[] = {
    "addr",   "and",      "as",        "asm",       "bind",    "block",    "break",    "case",     "cast",  "concept",
    "const",  "continue", "converter", "defer",     "discard", "distinct", "div",      "do",       "elif",  "else",
    "end",    "enum",     "except",    "export",    "false",   "finally",  "for",      "from",     "func",  "if",
    "import", "in",       "include",   "interface", "is",      "isnot",    "iterator", "let",      "macro", "method",
    "mixin",  "mod",      "nil",       "not",       "notin",   "object",   "of",       "or",       "out",   "proc",
    "ptr",    "raise",    "ref",       "return",    "shl",     "shr",      "static",   "template", "true",  "try",
    "tuple",  "type",     "using",     "var",       "when",    "while",    "with",     "without",  "xor",   "yield",
};

// Type declarations use two words in Julia, such as mutable struct, and each word is its own
// entry. The constant nothing is listed among the keywords, as are true and false.
constexpr const char* juliaKeywordsData[] = {
    "abstract", "baremodule", "begin",  "break", "catch",   "const", "continue", "do",      "else",
    "elseif",   "end",        "export", "false", "finally", "for",   "function", "global",  "if",
    "import",   "in",         "isa",    "let",   "local",   "macro", "module",   "mutable", "nothing",
    "quote",    "return",     "struct", "true",  "try",     "using", "where",    "while",
};

// No entry in this table contains a space, so a phrase such as display dialog is covered word by
// word through display and dialog.
constexpr const char* applescriptKeywordsData[] = {
    "and",    "as",     "considering", "dialog", "display", "else", "end", "error", "if",   "ignoring",
    "in",     "is",     "it",          "me",     "my",      "not",  "of",  "on",    "or",   "property",
    "repeat", "return", "set",         "tell",   "then",    "to",   "try", "whose", "with", "without",
};

// Pin constants such as HIGH and INPUT_PULLUP and the sketch functions setup and loop are treated
// as keywords, next to a selection of C++ words. INPUT is the beginning of INPUT_PULLUP, so whole
// words have to be compared.
constexpr const char* arduinoKeywordsData[] = {
    "HIGH", "INPUT",    "INPUT_PULLUP", "LOW",      "OUTPUT", "boolean", "break", "byte",   "case",
    "char", "const",    "continue",     "default",  "do",     "double",  "else",  "false",  "float",
    "for",  "if",       "int",          "long",     "loop",   "return",  "setup", "static", "switch",
    "true", "unsigned", "void",         "volatile", "while",  "word",
};

// Functions of the Arduino core library, plus the Serial object and the String class. Here map is
// the function that rescales a number, whereas the C++ builtins list the same word as a container.
constexpr const char* arduinoBuiltinsData[] = {
    "Serial",          "String",      "analogRead",   "analogWrite",
    "attachInterrupt", "constrain",   "delay",        "delayMicroseconds",
    "detachInterrupt", "digitalRead", "digitalWrite", "map",
    "micros",          "millis",      "noTone",       "pinMode",
    "random",          "tone",
};

// Command names in lower case; CMake accepts commands in any case, so only a comparison that
// ignores case would find IF or SET. The entries list and string are commands that work on such
// values, not type names.
constexpr const char* cmakeKeywordsData[] = {
    "add_executable",
    "add_library",
    "add_subdirectory",
    "cmake_minimum_required",
    "else",
    "elseif",
    "endforeach",
    "endfunction",
    "endif",
    "endmacro",
    "endwhile",
    "find_package",
    "foreach",
    "function",
    "if",
    "include",
    "install",
    "list",
    "macro",
    "message",
    "option",
    "project",
    "set",
    "string",
    "target_compile_options",
    "target_include_directories",
    "target_link_libraries",
    "while",
};

// Several of these, including true, false, null, import and derivation, are predefined names in
// Nix rather than reserved words, and all are returned in one list.
constexpr const char* nixKeywordsData[] = {
    "assert",  "builtins", "derivation", "else", "false", "if",   "import", "in",
    "inherit", "let",      "null",       "or",   "rec",   "then", "true",   "with",
};

// Block types (model, enum, datasource) are mixed with attribute names (id, unique, relation).
// Attributes are stored without their at sign, unlike the Objective-C words, so @id corresponds to
// the entry id.
constexpr const char* prismaKeywordsData[] = {
    "datasource", "default",  "enum",     "generator", "id",     "index", "map",
    "model",      "provider", "relation", "type",      "unique", "url",
};

// Scalar field types. The capital separates them from similar words, so an exact comparison finds
// DateTime but not datetime.
constexpr const char* prismaBuiltinsData[] = {
    "BigInt", "Boolean", "Bytes", "DateTime", "Decimal", "Float", "Int", "Json", "String",
};

// Punctuation is legal in Scheme names and is part of the entries let*, set! and for-each. Without
// its exclamation mark, set is not in the table. The star sorts before letters, so the order is
// let, let*, letrec.
constexpr const char* schemeKeywordsData[] = {
    "and",     "apply",    "begin", "car",        "cdr",   "cond", "cons",    "define", "display",
    "else",    "for-each", "if",    "lambda",     "let",   "let*", "letrec",  "list",   "map",
    "newline", "not",      "or",    "quasiquote", "quote", "set!", "unquote",
};

constexpr const char* solidityKeywordsData[] = {
    "address",     "assert",   "bool",      "break",    "bytes",    "calldata", "catch",     "constant",
    "constructor", "continue", "contract",  "delete",   "do",       "else",     "emit",      "enum",
    "event",       "external", "false",     "for",      "function", "if",       "immutable", "import",
    "int",         "int256",   "interface", "internal", "library",  "mapping",  "memory",    "modifier",
    "new",         "override", "payable",   "pragma",   "private",  "public",   "pure",      "require",
    "return",      "returns",  "revert",    "solidity", "storage",  "string",   "struct",    "super",
    "this",        "true",     "try",       "uint",     "uint256",  "view",     "virtual",   "while",
};

// Tcl has commands instead of reserved words, so these are mostly command names; then, else and
// elseif are words that the if command recognises among its arguments.
constexpr const char* tclKeywordsData[] = {
    "append", "array",   "break",  "case",   "catch", "continue", "else",    "elseif",    "error",    "eval",  "expr",
    "for",    "foreach", "global", "if",     "incr",  "lappend",  "list",    "namespace", "proc",     "puts",  "return",
    "set",    "source",  "string", "switch", "then",  "unset",    "uplevel", "upvar",     "variable", "while",
};

// Both go and spawn, which start concurrent work, are listed, as are the literals true and false
// and the value none.
constexpr const char* vlangKeywordsData[] = {
    "as",   "asm",  "break", "const",  "continue", "defer",     "else",   "enum",  "false",  "fn",
    "for",  "go",   "if",    "import", "in",       "interface", "is",     "match", "module", "mut",
    "none", "null", "or",    "pub",    "return",   "spawn",     "struct", "true",  "type",   "unsafe",
};

// Type names only. The generic words any, array and map are counted as types here, so a variable
// with one of those names equals an entry too.
constexpr const char* vlangBuiltinsData[] = {
    "any", "array", "bool", "byte",   "f32", "f64", "i16", "i32", "i64",  "i8",
    "int", "map",   "rune", "string", "u16", "u32", "u64", "u8",  "void",
};

} // namespace

// Every call copies the whole table again, as do the other functions below, so a caller that needs
// the words repeatedly does better to keep the returned list.
QStringList swiftKeywords()
{
    return list(swiftKeywordsData);
}
QStringList swiftBuiltins()
{
    return list(swiftBuiltinsData);
}
QStringList pythonKeywords()
{
    return list(pythonKeywordsData);
}
// Gives runtime objects and language words in one list, so a caller that wants separate colours
// for them has to divide the result itself.
QStringList javascriptKeywords()
{
    return list(javascriptKeywordsData);
}
QStringList typescriptKeywords()
{
    return list(typescriptKeywordsData);
}
// JSON has literals but no statements, so its words are offered as builtins alone. The same holds
// for the YAML, TOML and INI functions.
QStringList jsonBuiltins()
{
    return list(jsonBuiltinsData);
}
QStringList yamlBuiltins()
{
    return list(yamlBuiltinsData);
}
QStringList tomlBuiltins()
{
    return list(tomlBuiltinsData);
}
// Commands such as git and sudo come back as keywords, in the same list as if and done.
QStringList shellKeywords()
{
    return list(shellKeywordsData);
}
QStringList rubyKeywords()
{
    return list(rubyKeywordsData);
}
QStringList goKeywords()
{
    return list(goKeywordsData);
}
QStringList goBuiltins()
{
    return list(goBuiltinsData);
}
QStringList rustKeywords()
{
    return list(rustKeywordsData);
}
QStringList rustBuiltins()
{
    return list(rustBuiltinsData);
}
QStringList javaKeywords()
{
    return list(javaKeywordsData);
}
QStringList kotlinKeywords()
{
    return list(kotlinKeywordsData);
}
// Returns the C words; C++ code needs cppKeywords(), which is a separate list and does not include
// C-only words such as restrict.
QStringList clangKeywords()
{
    return list(clangKeywordsData);
}
QStringList clangBuiltins()
{
    return list(clangBuiltinsData);
}
QStringList cppKeywords()
{
    return list(cppKeywordsData);
}
QStringList cppBuiltins()
{
    return list(cppBuiltinsData);
}
// Complete on its own for the C words it contains: they are repeated in its table, so the result
// does not need to be joined with that of clangKeywords().
QStringList objectiveCKeywords()
{
    return list(objectiveCKeywordsData);
}
QStringList sqlKeywords()
{
    return list(sqlKeywordsData);
}
QStringList sqlBuiltins()
{
    return list(sqlBuiltinsData);
}
QStringList phpKeywords()
{
    return list(phpKeywordsData);
}
QStringList dartKeywords()
{
    return list(dartKeywordsData);
}
QStringList luaKeywords()
{
    return list(luaKeywordsData);
}
QStringList luaBuiltins()
{
    return list(luaBuiltinsData);
}
QStringList perlKeywords()
{
    return list(perlKeywordsData);
}
QStringList rlangKeywords()
{
    return list(rlangKeywordsData);
}
QStringList haskellKeywords()
{
    return list(haskellKeywordsData);
}
QStringList haskellBuiltins()
{
    return list(haskellBuiltinsData);
}
QStringList elixirKeywords()
{
    return list(elixirKeywordsData);
}
QStringList erlangKeywords()
{
    return list(erlangKeywordsData);
}
QStringList scalaKeywords()
{
    return list(scalaKeywordsData);
}
QStringList dockerfileKeywords()
{
    return list(dockerfileKeywordsData);
}
QStringList makefileKeywords()
{
    return list(makefileKeywordsData);
}
QStringList iniBuiltins()
{
    return list(iniBuiltinsData);
}
QStringList mermaidKeywords()
{
    return list(mermaidKeywordsData);
}
QStringList graphvizKeywords()
{
    return list(graphvizKeywordsData);
}
QStringList protobufKeywords()
{
    return list(protobufKeywordsData);
}
QStringList protobufBuiltins()
{
    return list(protobufBuiltinsData);
}
QStringList terraformKeywords()
{
    return list(terraformKeywordsData);
}
QStringList nginxKeywords()
{
    return list(nginxKeywordsData);
}
QStringList powershellKeywords()
{
    return list(powershellKeywordsData);
}
// The returned names keep their hyphens, which matters to any caller that breaks text into words
// before looking them up.
QStringList powershellBuiltins()
{
    return list(powershellBuiltinsData);
}
QStringList vimKeywords()
{
    return list(vimKeywordsData);
}
QStringList zigKeywords()
{
    return list(zigKeywordsData);
}
QStringList zigBuiltins()
{
    return list(zigBuiltinsData);
}
QStringList elmKeywords()
{
    return list(elmKeywordsData);
}
QStringList elmBuiltins()
{
    return list(elmBuiltinsData);
}
QStringList ocamlKeywords()
{
    return list(ocamlKeywordsData);
}
QStringList clojureKeywords()
{
    return list(clojureKeywordsData);
}
QStringList gdscriptKeywords()
{
    return list(gdscriptKeywordsData);
}
QStringList gdscriptBuiltins()
{
    return list(gdscriptBuiltinsData);
}
QStringList hamlKeywords()
{
    return list(hamlKeywordsData);
}
QStringList jinjaKeywords()
{
    return list(jinjaKeywordsData);
}
QStringList asmKeywords()
{
    return list(asmKeywordsData);
}
// Returns register names, while the mnemonics and directives come from asmKeywords().
QStringList asmBuiltins()
{
    return list(asmBuiltinsData);
}
QStringList cobolKeywords()
{
    return list(cobolKeywordsData);
}
QStringList fortranKeywords()
{
    return list(fortranKeywordsData);
}
QStringList pascalKeywords()
{
    return list(pascalKeywordsData);
}
QStringList adaKeywords()
{
    return list(adaKeywordsData);
}
QStringList crystalKeywords()
{
    return list(crystalKeywordsData);
}
QStringList nimKeywords()
{
    return list(nimKeywordsData);
}
QStringList juliaKeywords()
{
    return list(juliaKeywordsData);
}
QStringList applescriptKeywords()
{
    return list(applescriptKeywordsData);
}
QStringList arduinoKeywords()
{
    return list(arduinoKeywordsData);
}
QStringList arduinoBuiltins()
{
    return list(arduinoBuiltinsData);
}
QStringList cmakeKeywords()
{
    return list(cmakeKeywordsData);
}
QStringList nixKeywords()
{
    return list(nixKeywordsData);
}
QStringList prismaKeywords()
{
    return list(prismaKeywordsData);
}
QStringList prismaBuiltins()
{
    return list(prismaBuiltinsData);
}
QStringList schemeKeywords()
{
    return list(schemeKeywordsData);
}
QStringList solidityKeywords()
{
    return list(solidityKeywordsData);
}
QStringList tclKeywords()
{
    return list(tclKeywordsData);
}
QStringList vlangKeywords()
{
    return list(vlangKeywordsData);
}
// As with the other languages that have two functions, this list does not repeat the keywords; a
// caller that wants all the words must ask for both.
QStringList vlangBuiltins()
{
    return list(vlangBuiltinsData);
}

} // namespace Highlighter::KeywordLists
