#pragma once

#include <Highlighter/SyntaxLanguage.h>

#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace Highlighter {

// The built-in languages, their aliases, and the resolution of a code
// fence's label to a language. Records are built once, thread-safely, on
// first use and never change.
class SyntaxLanguageCatalog {
public:
    SyntaxLanguageCatalog() = delete;

    // The fallback ("plaintext"); not one of all().
    static const SyntaxLanguage& plain();

    static const SyntaxLanguage& swift();
    static const SyntaxLanguage& python();
    static const SyntaxLanguage& javascript();
    static const SyntaxLanguage& typescript();
    static const SyntaxLanguage& json();
    static const SyntaxLanguage& yaml();
    static const SyntaxLanguage& toml();
    static const SyntaxLanguage& html();
    static const SyntaxLanguage& css();
    static const SyntaxLanguage& shell();
    static const SyntaxLanguage& ruby();
    static const SyntaxLanguage& go();
    static const SyntaxLanguage& rust();
    static const SyntaxLanguage& java();
    static const SyntaxLanguage& kotlin();
    static const SyntaxLanguage& clang();
    static const SyntaxLanguage& cpp();
    static const SyntaxLanguage& objectiveC();
    static const SyntaxLanguage& sql();
    static const SyntaxLanguage& php();
    static const SyntaxLanguage& dart();
    static const SyntaxLanguage& lua();
    static const SyntaxLanguage& perl();
    static const SyntaxLanguage& rlang();
    static const SyntaxLanguage& haskell();
    static const SyntaxLanguage& elixir();
    static const SyntaxLanguage& erlang();
    static const SyntaxLanguage& scala();
    static const SyntaxLanguage& dockerfile();
    static const SyntaxLanguage& makefile();
    static const SyntaxLanguage& ini();
    static const SyntaxLanguage& diff();
    static const SyntaxLanguage& latex();
    static const SyntaxLanguage& markdown();
    static const SyntaxLanguage& mermaid();
    static const SyntaxLanguage& graphviz();
    static const SyntaxLanguage& protobuf();
    static const SyntaxLanguage& terraform();
    static const SyntaxLanguage& nginx();
    static const SyntaxLanguage& powershell();
    static const SyntaxLanguage& vim();
    static const SyntaxLanguage& zig();
    static const SyntaxLanguage& elm();
    static const SyntaxLanguage& ocaml();
    static const SyntaxLanguage& clojure();
    static const SyntaxLanguage& gdscript();
    static const SyntaxLanguage& haml();
    static const SyntaxLanguage& jinja();
    static const SyntaxLanguage& asm_();
    static const SyntaxLanguage& cobol();
    static const SyntaxLanguage& fortran();
    static const SyntaxLanguage& pascal();
    static const SyntaxLanguage& ada();
    static const SyntaxLanguage& crystal();
    static const SyntaxLanguage& nim();
    static const SyntaxLanguage& julia();
    static const SyntaxLanguage& applescript();
    static const SyntaxLanguage& arduino();
    static const SyntaxLanguage& cmake();
    static const SyntaxLanguage& nix();
    static const SyntaxLanguage& prisma();
    static const SyntaxLanguage& scheme();
    static const SyntaxLanguage& solidity();
    static const SyntaxLanguage& tcl();
    static const SyntaxLanguage& vlang();

    // The languages in catalog order.
    static const std::vector<SyntaxLanguage>& all();
    static QStringList identifiers();

    // The record whose id equals the name lower-cased; no trimming, no aliases.
    static std::optional<SyntaxLanguage> named(QStringView name);

    // Always a record: plain() when the label names nothing known.
    static const SyntaxLanguage& language(const std::optional<QString>& label);

    // The white-space separated words of a text, without duplicates, sorted.
    static QStringList words(QStringView text);
    static QStringList words(QStringView text, const QStringList& plus);

private:
    static const SyntaxLanguage& record(std::size_t index);
};

} // namespace Highlighter
