/*
 * Declares the word lists of the highlighter, one function per list, each handing the caller a
 * QStringList of its own. A SyntaxLanguage takes a keyword list and a builtin list in its
 * constructor and turns each into a hash set, so neither the order nor a repeat of a word in a
 * list carries meaning there. The functions stand in the order of the catalog's accessors, from
 * swift to vlang.
 */
#pragma once

#include <QtCore/QStringList>

// The keyword and builtin words of every language that has any, as the
// catalog gives them to its records. Builtins take the colour of types.

namespace Highlighter::KeywordLists {

QStringList swiftKeywords();
QStringList swiftBuiltins();
QStringList pythonKeywords();
QStringList javascriptKeywords();
QStringList typescriptKeywords();
// The three formats from here, and ini further down, have builtins but no keyword list, so their
// words take the colour of types.
QStringList jsonBuiltins();
QStringList yamlBuiltins();
QStringList tomlBuiltins();
QStringList shellKeywords();
QStringList rubyKeywords();
QStringList goKeywords();
QStringList goBuiltins();
QStringList rustKeywords();
QStringList rustBuiltins();
QStringList javaKeywords();
QStringList kotlinKeywords();
QStringList clangKeywords();
QStringList clangBuiltins();
QStringList cppKeywords();
QStringList cppBuiltins();
QStringList objectiveCKeywords();
QStringList sqlKeywords();
QStringList sqlBuiltins();
QStringList phpKeywords();
QStringList dartKeywords();
QStringList luaKeywords();
QStringList luaBuiltins();
QStringList perlKeywords();
QStringList rlangKeywords();
QStringList haskellKeywords();
QStringList haskellBuiltins();
QStringList elixirKeywords();
QStringList erlangKeywords();
QStringList scalaKeywords();
QStringList dockerfileKeywords();
QStringList makefileKeywords();
QStringList iniBuiltins();
QStringList mermaidKeywords();
QStringList graphvizKeywords();
QStringList protobufKeywords();
QStringList protobufBuiltins();
QStringList terraformKeywords();
QStringList nginxKeywords();
QStringList powershellKeywords();
QStringList powershellBuiltins();
QStringList vimKeywords();
QStringList zigKeywords();
QStringList zigBuiltins();
QStringList elmKeywords();
QStringList elmBuiltins();
QStringList ocamlKeywords();
QStringList clojureKeywords();
QStringList gdscriptKeywords();
QStringList gdscriptBuiltins();
QStringList hamlKeywords();
QStringList jinjaKeywords();
// The suffix keeps this name legal; the catalog's accessor has to be asm_, because asm alone is a
// reserved word in C++.
QStringList asmKeywords();
QStringList asmBuiltins();
QStringList cobolKeywords();
QStringList fortranKeywords();
QStringList pascalKeywords();
QStringList adaKeywords();
QStringList crystalKeywords();
QStringList nimKeywords();
QStringList juliaKeywords();
QStringList applescriptKeywords();
QStringList arduinoKeywords();
QStringList arduinoBuiltins();
QStringList cmakeKeywords();
QStringList nixKeywords();
QStringList prismaKeywords();
QStringList prismaBuiltins();
QStringList schemeKeywords();
QStringList solidityKeywords();
QStringList tclKeywords();
QStringList vlangKeywords();
QStringList vlangBuiltins();

} // namespace Highlighter::KeywordLists
