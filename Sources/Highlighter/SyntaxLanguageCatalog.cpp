/*
 * Finds the language record for a fence label, an id or a fixed accessor. The records and aliases
 * are loaded once, on first use, into one constant table that the lookups share. A label is first
 * reduced to a key, then tried as an id, then as an alias, and ends at the plain record when
 * neither fits. The fixed accessors go by position instead, so they depend on the order of the
 * records.
 */
#include <Highlighter/SyntaxLanguageCatalog.h>

#include <Highlighter/LanguageTable.h>

#include <QtCore/QHash>

#include <algorithm>

namespace Highlighter {

namespace {

// Both hashes are filled from data loaded at construction and stay unchanged afterwards.
struct Tables {
    std::vector<SyntaxLanguage> languages = LanguageTable::records();
    // Holds positions in the vector rather than copies of the records.
    QHash<QString, std::size_t> byID;
    QHash<QString, QString> aliases;

    Tables()
    {
        // A repeated id would replace the earlier entry, so the later record would win the lookup.
        for (std::size_t i = 0; i < languages.size(); ++i)
            byID.insert(languages[i].id(), i);
        // Aliases are stored as spelled, while label keys arrive in lower case without outer full
        // stops; an alias written otherwise would never match.
        for (const auto& [alias, id] : LanguageTable::aliases())
            aliases.insert(QString::fromLatin1(alias), QString::fromLatin1(id));
    }
};

const Tables& tables()
{
    // A local static is built once even when threads race to the first call, and it lives until
    // the program ends, so references into it may be kept.
    static const Tables instance;
    return instance;
}

bool isLabelBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// What a fence label names: the first word, lower-cased, without the full
// stops of an extension-like spelling (".swift").
QString labelKey(QStringView label)
{
    // Traced with " .Swift {x}": trimming leaves ".Swift {x}", the cut at the space leaves
    // ".Swift", and lowering and stripping give "swift".
    qsizetype start = 0;
    qsizetype end = label.size();
    while (start < end && isLabelBlank(label[start]))
        ++start;
    while (end > start && isLabelBlank(label[end - 1]))
        --end;
    // Options may follow the name after a space, a brace or a comma.
    for (qsizetype i = start; i < end; ++i) {
        // A label that begins with a brace or comma is cut to nothing here and yields an empty
        // key.
        const QChar c = label[i];
        if (isLabelBlank(c) || c == u'{' || c == u',') {
            end = i;
            break;
        }
    }
    const QString lowered = label.sliced(start, end - start).toString().toLower();
    qsizetype first = 0;
    qsizetype last = lowered.size();
    // Full stops inside the name stay. For "..." this loop uses up the whole text, the next one
    // does not run, and the result is empty.
    while (first < last && lowered[first] == u'.')
        ++first;
    while (last > first && lowered[last - 1] == u'.')
        --last;
    return lowered.sliced(first, last - first);
}

} // namespace

const SyntaxLanguage& SyntaxLanguageCatalog::plain()
{
    // Kept apart from the tables, so a missing label can be answered without building them.
    static const SyntaxLanguage record(QStringLiteral("plaintext"), QStringLiteral("Plain Text"), {}, {}, {}, {},
                                       {u'"'}, true, false, SyntaxLanguage::Dialect::code, {}, true);
    return record;
}

// The index is not checked, so it must be below the number of records.
const SyntaxLanguage& SyntaxLanguageCatalog::record(std::size_t index)
{
    return tables().languages[index];
}

// This and the accessors below are tied to the record order: a record inserted in the middle of
// the table shifts all later ones, and their numbers must change with it.
const SyntaxLanguage& SyntaxLanguageCatalog::swift()
{
    return record(0);
}
const SyntaxLanguage& SyntaxLanguageCatalog::python()
{
    return record(1);
}
const SyntaxLanguage& SyntaxLanguageCatalog::javascript()
{
    return record(2);
}
const SyntaxLanguage& SyntaxLanguageCatalog::typescript()
{
    return record(3);
}
const SyntaxLanguage& SyntaxLanguageCatalog::json()
{
    return record(4);
}
const SyntaxLanguage& SyntaxLanguageCatalog::yaml()
{
    return record(5);
}
const SyntaxLanguage& SyntaxLanguageCatalog::toml()
{
    return record(6);
}
const SyntaxLanguage& SyntaxLanguageCatalog::html()
{
    return record(7);
}
const SyntaxLanguage& SyntaxLanguageCatalog::css()
{
    return record(8);
}
const SyntaxLanguage& SyntaxLanguageCatalog::shell()
{
    return record(9);
}
const SyntaxLanguage& SyntaxLanguageCatalog::ruby()
{
    return record(10);
}
const SyntaxLanguage& SyntaxLanguageCatalog::go()
{
    return record(11);
}
const SyntaxLanguage& SyntaxLanguageCatalog::rust()
{
    return record(12);
}
const SyntaxLanguage& SyntaxLanguageCatalog::java()
{
    return record(13);
}
const SyntaxLanguage& SyntaxLanguageCatalog::kotlin()
{
    return record(14);
}
const SyntaxLanguage& SyntaxLanguageCatalog::clang()
{
    return record(15);
}
const SyntaxLanguage& SyntaxLanguageCatalog::cpp()
{
    return record(16);
}
const SyntaxLanguage& SyntaxLanguageCatalog::objectiveC()
{
    return record(17);
}
const SyntaxLanguage& SyntaxLanguageCatalog::sql()
{
    return record(18);
}
const SyntaxLanguage& SyntaxLanguageCatalog::php()
{
    return record(19);
}
const SyntaxLanguage& SyntaxLanguageCatalog::dart()
{
    return record(20);
}
const SyntaxLanguage& SyntaxLanguageCatalog::lua()
{
    return record(21);
}
const SyntaxLanguage& SyntaxLanguageCatalog::perl()
{
    return record(22);
}
const SyntaxLanguage& SyntaxLanguageCatalog::rlang()
{
    return record(23);
}
const SyntaxLanguage& SyntaxLanguageCatalog::haskell()
{
    return record(24);
}
const SyntaxLanguage& SyntaxLanguageCatalog::elixir()
{
    return record(25);
}
const SyntaxLanguage& SyntaxLanguageCatalog::erlang()
{
    return record(26);
}
const SyntaxLanguage& SyntaxLanguageCatalog::scala()
{
    return record(27);
}
const SyntaxLanguage& SyntaxLanguageCatalog::dockerfile()
{
    return record(28);
}
const SyntaxLanguage& SyntaxLanguageCatalog::makefile()
{
    return record(29);
}
const SyntaxLanguage& SyntaxLanguageCatalog::ini()
{
    return record(30);
}
// Has its own scanning dialect in SyntaxLanguage, and no list in KeywordLists.
const SyntaxLanguage& SyntaxLanguageCatalog::diff()
{
    return record(31);
}
const SyntaxLanguage& SyntaxLanguageCatalog::latex()
{
    return record(32);
}
const SyntaxLanguage& SyntaxLanguageCatalog::markdown()
{
    return record(33);
}
const SyntaxLanguage& SyntaxLanguageCatalog::mermaid()
{
    return record(34);
}
const SyntaxLanguage& SyntaxLanguageCatalog::graphviz()
{
    return record(35);
}
const SyntaxLanguage& SyntaxLanguageCatalog::protobuf()
{
    return record(36);
}
const SyntaxLanguage& SyntaxLanguageCatalog::terraform()
{
    return record(37);
}
const SyntaxLanguage& SyntaxLanguageCatalog::nginx()
{
    return record(38);
}
const SyntaxLanguage& SyntaxLanguageCatalog::powershell()
{
    return record(39);
}
const SyntaxLanguage& SyntaxLanguageCatalog::vim()
{
    return record(40);
}
const SyntaxLanguage& SyntaxLanguageCatalog::zig()
{
    return record(41);
}
const SyntaxLanguage& SyntaxLanguageCatalog::elm()
{
    return record(42);
}
const SyntaxLanguage& SyntaxLanguageCatalog::ocaml()
{
    return record(43);
}
const SyntaxLanguage& SyntaxLanguageCatalog::clojure()
{
    return record(44);
}
const SyntaxLanguage& SyntaxLanguageCatalog::gdscript()
{
    return record(45);
}
const SyntaxLanguage& SyntaxLanguageCatalog::haml()
{
    return record(46);
}
const SyntaxLanguage& SyntaxLanguageCatalog::jinja()
{
    return record(47);
}
const SyntaxLanguage& SyntaxLanguageCatalog::asm_()
{
    return record(48);
}
const SyntaxLanguage& SyntaxLanguageCatalog::cobol()
{
    return record(49);
}
const SyntaxLanguage& SyntaxLanguageCatalog::fortran()
{
    return record(50);
}
const SyntaxLanguage& SyntaxLanguageCatalog::pascal()
{
    return record(51);
}
const SyntaxLanguage& SyntaxLanguageCatalog::ada()
{
    return record(52);
}
const SyntaxLanguage& SyntaxLanguageCatalog::crystal()
{
    return record(53);
}
const SyntaxLanguage& SyntaxLanguageCatalog::nim()
{
    return record(54);
}
const SyntaxLanguage& SyntaxLanguageCatalog::julia()
{
    return record(55);
}
const SyntaxLanguage& SyntaxLanguageCatalog::applescript()
{
    return record(56);
}
const SyntaxLanguage& SyntaxLanguageCatalog::arduino()
{
    return record(57);
}
const SyntaxLanguage& SyntaxLanguageCatalog::cmake()
{
    return record(58);
}
const SyntaxLanguage& SyntaxLanguageCatalog::nix()
{
    return record(59);
}
const SyntaxLanguage& SyntaxLanguageCatalog::prisma()
{
    return record(60);
}
const SyntaxLanguage& SyntaxLanguageCatalog::scheme()
{
    return record(61);
}
const SyntaxLanguage& SyntaxLanguageCatalog::solidity()
{
    return record(62);
}
const SyntaxLanguage& SyntaxLanguageCatalog::tcl()
{
    return record(63);
}
// The highest fixed position, so the table needs at least 65 records.
const SyntaxLanguage& SyntaxLanguageCatalog::vlang()
{
    return record(64);
}

// The vector itself, not a copy; the accessors return references to its elements.
const std::vector<SyntaxLanguage>& SyntaxLanguageCatalog::all()
{
    return tables().languages;
}

// Builds a new list on each call, in record order.
QStringList SyntaxLanguageCatalog::identifiers()
{
    QStringList ids;
    for (const SyntaxLanguage& language : all())
        ids.append(language.id());
    return ids;
}

// Ignores case but is stricter than language(): aliases are not tried and nothing is trimmed, so "
// swift" finds nothing. The result is a copy of the record.
std::optional<SyntaxLanguage> SyntaxLanguageCatalog::named(QStringView name)
{
    const Tables& t = tables();
    const auto found = t.byID.constFind(name.toString().toLower());
    if (found == t.byID.cend())
        return std::nullopt;
    return t.languages[found.value()];
}

// Always gives a record, with plain() as the last resort, so callers need no check for failure.
const SyntaxLanguage& SyntaxLanguageCatalog::language(const std::optional<QString>& label)
{
    if (!label)
        return plain();
    const Tables& t = tables();
    const QString key = labelKey(*label);
    // Ids come first, so an alias spelled like an id has no effect.
    if (const auto found = t.byID.constFind(key); found != t.byID.cend())
        return t.languages[found.value()];
    if (const auto alias = t.aliases.constFind(key); alias != t.aliases.cend()) {
        // An alias leads to an id in one step and not to another alias. If no record has that id,
        // the label falls through to plain.
        if (const auto found = t.byID.constFind(alias.value()); found != t.byID.cend())
            return t.languages[found.value()];
    }
    return plain();
}

QStringList SyntaxLanguageCatalog::words(QStringView text)
{
    return words(text, {});
}

// Splits text at white space and merges it with plus into a sorted list without repeats or empty
// strings. For example, "if  else" with plus holding "if" gives "else", "if".
QStringList SyntaxLanguageCatalog::words(QStringView text, const QStringList& plus)
{
    QStringList result = plus;
    qsizetype start = -1;
    // Runs one step past the end, which counts as blank, so a word that touches the end is closed
    // too. The size test must come first, as there is no character to read at that position.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i].isSpace();
        if (!blank && start < 0)
            start = i;
        else if (blank && start >= 0) {
            result.append(text.sliced(start, i - start).toString());
            start = -1;
        }
    }
    // The loop above adds no empty words, so any found here came from plus.
    result.removeAll(QString());
    // std::unique drops only neighbouring repeats, so the sort has to come before it.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

} // namespace Highlighter
