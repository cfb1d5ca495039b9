#include "Editor/Rendering/HighlightJSEngine.h"

#include "Editor/Localized.h"
#include "Editor/Model/KelvoPaths.h"
#include "Editor/Themes/SyntaxThemes.h"

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/HeapMemory.h>
#include <Platform/Core/Trace.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QtEndian>
#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <QtCore/QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace Editor {

namespace {

const QString highlightFunction = QStringLiteral("__kelvoHighlight");

const QString forgetFunction = QStringLiteral("__kelvoForgetGrammars");

// A grammar is compiled into its language object, in place. Registering the
// language again from its own definition puts an uncompiled one in its place,
// under the same name and aliases and at the same place in the order that
// settles ties when guessing. The first definitions are kept so that the
// definitions do not nest a binding deeper at every forgetting.
const QString forgetFunctionSource
    = QStringLiteral("var __kelvoForgetGrammars = (function () {\n"
                     "  var definitions = new Map();\n"
                     "  return function () {\n"
                     "    var names = hljs.listLanguages();\n"
                     "    for (var i = 0; i < names.length; ++i) {\n"
                     "      var language = hljs.getLanguage(names[i]);\n"
                     "      if (!language || typeof language.rawDefinition !== 'function')\n"
                     "        continue;\n"
                     "      if (!definitions.has(names[i]))\n"
                     "        definitions.set(names[i], language.rawDefinition);\n"
                     "      if (language.isCompiled)\n"
                     "        hljs.registerLanguage(names[i], definitions.get(names[i]));\n"
                     "    }\n"
                     "    return '';\n"
                     "  };\n"
                     "})();\n"
                     "__kelvoForgetGrammars");

const QString shareKeywordsFunction = QStringLiteral("__kelvoShareKeywords");

// Compiling a grammar gives each of its modes a keyword table of its own,
// with a [class, relevance] pair per keyword, though most modes of a language
// name one list (the common languages compiled hold 12,000 entries, 3,600 of
// them distinct, and 17 distinct pairs). Equal tables and equal pairs are
// made one, so that the shrink's collection frees the copies; highlight.js
// only reads them once compiled. A mode not compiled yet still holds its
// keywords as written: left alone.
const QString shareKeywordsFunctionSource
    = QStringLiteral("var __kelvoShareKeywords = function () {\n"
                     "  var pairs = new Map();\n"
                     "  var tablesBySize = new Map();\n"
                     "  var visited = new Set();\n"
                     "  function equal(table, other, words) {\n"
                     "    for (var i = 0; i < words.length; ++i) {\n"
                     "      var pair = table[words[i]], twin = other[words[i]];\n"
                     "      if (!twin || pair[0] !== twin[0] || pair[1] !== twin[1])\n"
                     "        return false;\n"
                     "    }\n"
                     "    return true;\n"
                     "  }\n"
                     "  function shared(table) {\n"
                     "    var words = Object.keys(table);\n"
                     "    var kept = tablesBySize.get(words.length);\n"
                     "    if (!kept)\n"
                     "      tablesBySize.set(words.length, kept = []);\n"
                     "    for (var i = 0; i < kept.length; ++i) {\n"
                     "      if (kept[i] === table || equal(table, kept[i], words))\n"
                     "        return kept[i];\n"
                     "    }\n"
                     "    for (var j = 0; j < words.length; ++j) {\n"
                     "      var pair = table[words[j]];\n"
                     "      if (!Array.isArray(pair))\n"
                     "        return table;\n"
                     "      var key = pair[0] + '\\u0000' + pair[1];\n"
                     "      var one = pairs.get(key);\n"
                     "      if (one)\n"
                     "        table[words[j]] = one;\n"
                     "      else\n"
                     "        pairs.set(key, pair);\n"
                     "    }\n"
                     "    kept.push(table);\n"
                     "    return table;\n"
                     "  }\n"
                     "  function visit(mode) {\n"
                     "    if (!mode || typeof mode !== 'object' || !mode.isCompiled || visited.has(mode))\n"
                     "      return;\n"
                     "    visited.add(mode);\n"
                     "    if (mode.keywords && typeof mode.keywords === 'object' && !Array.isArray(mode.keywords))\n"
                     "      mode.keywords = shared(mode.keywords);\n"
                     "    var modes = [].concat(mode.contains || [], mode.cachedVariants || [], mode.starts || []);\n"
                     "    for (var i = 0; i < modes.length; ++i)\n"
                     "      visit(modes[i]);\n"
                     "  }\n"
                     "  var names = hljs.listLanguages();\n"
                     "  for (var i = 0; i < names.length; ++i)\n"
                     "    visit(hljs.getLanguage(names[i]));\n"
                     "  return '';\n"
                     "};\n"
                     "__kelvoShareKeywords");

// Declared as a global variable so the evaluation yields the function. The
// answer is the markup after "=", and before it the language a guess chose
// (none when the language was given or the guess chose none). A language
// guessed before is coloured as the guess colours its choice (illegal
// sequences not ignored), so the markup is the guess's own. A code longer
// than the sample is guessed from its first lines alone and then coloured
// as a guess's choice is; when they suggest no language there is no markup.
const QString highlightFunctionSource
    = QStringLiteral("var __kelvoHighlight = function (code, language, guessed, sampleLength) {\n"
                     "  try {\n"
                     "    if (language && hljs.getLanguage(language))\n"
                     "      return '=' + hljs.highlight(code, { language: language, ignoreIllegals: true }).value;\n"
                     "    if (guessed && hljs.getLanguage(guessed))\n"
                     "      return '=' + hljs.highlight(code, { language: guessed, ignoreIllegals: false }).value;\n"
                     "    var limit = Number(sampleLength);\n"
                     "    if (code.length <= limit) {\n"
                     "      var result = hljs.highlightAuto(code);\n"
                     "      return (result.language || '') + '=' + result.value;\n"
                     "    }\n"
                     "    var end = code.lastIndexOf('\\n', limit - 1);\n"
                     "    var chosen = hljs.highlightAuto(code.slice(0, end > 0 ? end + 1 : limit)).language;\n"
                     "    if (!chosen)\n"
                     "      return '';\n"
                     "    var coloured = hljs.highlight(code, { language: chosen, ignoreIllegals: false });\n"
                     "    return chosen + '=' + coloured.value;\n"
                     "  } catch (error) {\n"
                     "    return '';\n"
                     "  }\n"
                     "};\n"
                     "__kelvoHighlight");

// A fence's code by the first 64 bits of its SHA-256 and its length: a guess
// is looked up without keeping the code, by a key that is the same in every
// launch and on every machine of one byte order.
std::pair<size_t, qsizetype> guessKey(const QString& code)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(code.utf16()), code.size() * qsizetype(sizeof(char16_t))),
        QCryptographicHash::Sha256);
    return {size_t(qFromBigEndian<quint64>(digest.constData())), code.size()};
}

// The guesses file: this line and the script's SHA-256 in hex, then one line
// per guess ("<key in 16 hex digits> <length> <language>"), then the SHA-256
// in hex of everything before it.
const QByteArray guessesMagic = QByteArrayLiteral("KELVO-CODE-LANGUAGES 1");
constexpr qsizetype largestGuessesFile = qsizetype(1) << 20;

bool isLanguageName(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
               || c == '+' || c == '.' || c == '#';
    });
}

// Every guess of a file written for the script, or none when the file is not
// one (another script's, damaged, cut short).
std::optional<std::vector<std::pair<std::pair<size_t, qsizetype>, QString>>>
decodeGuesses(const QByteArray& bytes, const QByteArray& scriptDigest)
{
    if (!bytes.endsWith('\n'))
        return std::nullopt;
    const qsizetype checkAt = bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
    if (checkAt <= 0
        || QCryptographicHash::hash(QByteArrayView(bytes).first(checkAt), QCryptographicHash::Sha256).toHex()
               != bytes.sliced(checkAt).chopped(1))
        return std::nullopt;
    const QList<QByteArray> lines = bytes.first(checkAt - 1).split('\n');
    if (lines.first() != guessesMagic + ' ' + scriptDigest.toHex())
        return std::nullopt;
    std::vector<std::pair<std::pair<size_t, qsizetype>, QString>> guesses;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QList<QByteArray> fields = lines[index].split(' ');
        bool isKey = false;
        bool isLength = false;
        const quint64 key = fields.size() == 3 && fields[0].size() == 16 ? fields[0].toULongLong(&isKey, 16) : 0;
        const qsizetype length = isKey ? fields[1].toLongLong(&isLength) : 0;
        if (!isKey || !isLength || length <= 0 || !isLanguageName(fields[2]))
            return std::nullopt;
        guesses.emplace_back(std::pair<size_t, qsizetype>{size_t(key), length}, QString::fromLatin1(fields[2]));
    }
    return guesses;
}

struct ClassStack {
    std::vector<std::optional<QString>> entries{std::nullopt};

    void apply(QStringView tag)
    {
        if (tag.startsWith(u'/')) {
            if (entries.size() >= 2)
                entries.pop_back();
            return;
        }
        if (!tag.startsWith(u"span"))
            return;
        static const QString opening = QStringLiteral("class=\"");
        const qsizetype start = tag.indexOf(opening);
        if (start < 0) {
            entries.push_back(std::nullopt);
            return;
        }
        const qsizetype from = start + opening.size();
        const qsizetype end = tag.indexOf(u'"', from);
        if (from >= tag.size() || end < 0) {
            entries.push_back(std::nullopt);
            return;
        }
        entries.push_back(tag.sliced(from, end - from).toString()); // both names of a two-class span, space kept
    }
};

} // namespace

// When the user last typed, clicked or scrolled anywhere in the application.
// A shrink takes a few hundred milliseconds of the application's thread (the
// collection, then malloc handing back free pages one madvise at a time), so
// it waits for the user to pause as well as for colouring to.
// Read on the engine's scheduler's clock.
class UserInputWatch : public QObject {
public:
    using Clock = std::function<Platform::Scheduler::Duration()>;

    UserInputWatch(QObject* application, Clock clock)
        : QObject(application)
        , m_clock(std::move(clock))
        , m_lastInput(m_clock())
    {
        application->installEventFilter(this);
    }

    qint64 millisecondsSinceInput() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - m_lastInput).count();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            m_lastInput = m_clock();
            break;
        default:
            break;
        }
        return false;
    }

private:
    Clock m_clock;
    Platform::Scheduler::Duration m_lastInput;
};

HighlightJSEngine& HighlightJSEngine::shared()
{
    static HighlightJSEngine engine(std::nullopt, HighlightJSEngine::engine, defaultGuessesFile());
    return engine;
}

HighlightJSEngine::HighlightJSEngine(std::optional<QString> scriptPath, Platform::JSContext::Engine engineKind,
                                     std::optional<Platform::FileURL> guessesFile)
    : m_pauseMilliseconds(pauseShrinkMilliseconds)
    , m_restMilliseconds(restShrinkMilliseconds)
    , m_guessesFile(std::move(guessesFile))
    , m_scriptPath(std::move(scriptPath))
    , m_engineKind(engineKind)
{
}

Platform::FileURL HighlightJSEngine::defaultGuessesFile()
{
    return KelvoPaths::caches().appending(QStringLiteral("CodeLanguages.txt"));
}

HighlightJSEngine::~HighlightJSEngine()
{
    delete m_inputWatch.data();
}

void HighlightJSEngine::setScheduler(std::shared_ptr<Platform::Scheduler> scheduler)
{
    m_idleShrink = {};
    // The last input was read on the old clock: the next colouring watches anew.
    delete m_inputWatch.data();
    m_scheduler = std::move(scheduler);
}

Platform::Scheduler& HighlightJSEngine::scheduler() const
{
    static const std::shared_ptr<Platform::Scheduler> main = Platform::mainScheduler();
    return m_scheduler ? *m_scheduler : *main;
}

void HighlightJSEngine::setShrinkDelays(int pauseMilliseconds, int restMilliseconds)
{
    m_pauseMilliseconds = pauseMilliseconds;
    m_restMilliseconds = restMilliseconds;
}

Platform::JSContext* HighlightJSEngine::context()
{
    if (m_context)
        return m_context.get();
    if (m_failed)
        return nullptr;
    m_failed = true; // until everything below succeeds
    const std::optional<QString> path
        = m_scriptPath ? m_scriptPath : Localized::url(QStringLiteral("Highlighter/highlight.min.js"));
    if (!path)
        return nullptr;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (digest != m_scriptDigest && !m_scriptDigest.isEmpty()) {
        // Another script guesses anew.
        m_guesses.clear();
        m_guessesRead = false;
        m_guessesChanged = false;
    }
    m_scriptDigest = digest;
    std::unique_ptr<Platform::JSContext> made = Platform::JSContext::make(m_engineKind);
    if (!made)
        return nullptr;
    made->exceptionHandler = [](const QString& text) {
        const QByteArray line = (QStringLiteral("highlight.js: ") + text).toUtf8();
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    };
    made->evaluateUtf8(bytes, QStringLiteral("highlight.min.js"));
    if (!made->isDefined(QStringLiteral("hljs")))
        return nullptr;
    m_failed = false;
    m_context = std::move(made);
    loadGuesses();
    return m_context.get();
}

void HighlightJSEngine::loadGuesses()
{
    if (m_guessesRead || !m_guessesFile)
        return;
    m_guessesRead = true;
    const auto bytes = Platform::FileSystem::readFile(*m_guessesFile, largestGuessesFile + 1);
    if (!bytes || bytes->size() > largestGuessesFile)
        return;
    const auto guesses = decodeGuesses(*bytes, m_scriptDigest);
    if (!guesses) {
        m_guessesChanged = true; // replaced at the next save
        return;
    }
    for (const auto& [key, language] : *guesses) {
        if (m_guesses.size() >= maximumGuesses)
            break;
        m_guesses.insert(key, language);
    }
}

void HighlightJSEngine::rememberGuess(std::pair<size_t, qsizetype> key, const QString& language)
{
    if (m_guesses.value(key) == language)
        return;
    if (m_guesses.size() >= maximumGuesses)
        m_guesses.clear();
    m_guesses.insert(key, language);
    m_guessesChanged = true;
}

void HighlightJSEngine::saveGuesses()
{
    if (!m_guessesFile || !m_guessesChanged || m_scriptDigest.isEmpty())
        return;
    QByteArray text = guessesMagic + ' ' + m_scriptDigest.toHex() + '\n';
    for (auto guess = m_guesses.cbegin(); guess != m_guesses.cend(); ++guess) {
        const QByteArray language = guess.value().toLatin1();
        if (!isLanguageName(language))
            continue;
        text += QByteArray::number(quint64(guess.key().first), 16).rightJustified(16, '0') + ' '
                + QByteArray::number(guess.key().second) + ' ' + language + '\n';
    }
    text += QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + '\n';
    if (text.size() > largestGuessesFile || !QDir().mkpath(m_guessesFile->deletingLastPathComponent().path()))
        return;
    Platform::FileSystem::WriteOptions options;
    options.ownFile = true;
    if (Platform::FileSystem::writeAtomically(*m_guessesFile, text, options))
        m_guessesChanged = false;
}

void HighlightJSEngine::shrink(Grammars grammars)
{
    if (!m_context)
        return;
    // What the engine holds before and after: the compiled grammars, the
    // script's own objects and the engine's spare room, in kB.
    static const bool tracing = Platform::Trace::enabled(memoryTrace);
    const auto trace = [&](QStringView when) {
        if (!tracing)
            return;
        QString line = when.toString();
        for (const auto& [holder, bytes] : m_context->heapHolders())
            line += u' ' + holder + u'=' + QString::number(bytes / 1024);
        Platform::Trace::write(u"[script memory] ", line);
    };
    trace(grammars == Grammars::forget ? u"before a shrink, grammars forgotten:" : u"before a shrink, grammars kept:");
    if (grammars == Grammars::forget) {
        if (!m_context->isDefined(forgetFunction))
            m_context->evaluate(forgetFunctionSource, QStringLiteral("kelvo-forget.js"));
        m_context->call(forgetFunction, {});
    } else {
        if (!m_context->isDefined(shareKeywordsFunction))
            m_context->evaluate(shareKeywordsFunctionSource, QStringLiteral("kelvo-share-keywords.js"));
        m_context->call(shareKeywordsFunction, {});
    }
    m_context->shrink();
    trace(u"after:");
}

void HighlightJSEngine::release()
{
    if (!m_context)
        return;
    m_context.reset();
    // What the engine freed lies in malloc's free lists, much of it in the
    // middle of the heap.
    Platform::HeapMemory::releaseFree();
}

void HighlightJSEngine::shrinkWhenIdle()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || application->thread() != QThread::currentThread())
        return;
    if (!m_inputWatch)
        m_inputWatch = new UserInputWatch(application, [this] { return scheduler().now(); });
    m_resting = false;
    shrinkAfter(m_pauseMilliseconds);
}

void HighlightJSEngine::shrinkAfter(int milliseconds)
{
    m_idleShrink = scheduler().schedule(std::chrono::milliseconds(milliseconds), [this] { idleShrinkDue(); });
}

void HighlightJSEngine::idleShrinkDue()
{
    const qint64 sinceInput = m_inputWatch ? m_inputWatch->millisecondsSinceInput() : m_pauseMilliseconds;
    if (sinceInput < m_pauseMilliseconds) {
        shrinkAfter(int(m_pauseMilliseconds - sinceInput));
        return;
    }
    if (m_resting) {
        release();
        return;
    }
    saveGuesses();
    shrink(Grammars::keep);
    m_resting = true;
    shrinkAfter(m_restMilliseconds - m_pauseMilliseconds);
}

void HighlightJSEngine::setCodeLimits(qsizetype sampleLength, qsizetype largest)
{
    m_guessSampleLength = sampleLength;
    m_largestCode = largest;
}

bool HighlightJSEngine::isAvailable()
{
    return context() != nullptr;
}

std::optional<QString> HighlightJSEngine::markup(const QString& code, const std::optional<QString>& language)
{
    Platform::JSContext* loaded = context();
    if (!loaded)
        return std::nullopt;
    if (!loaded->isDefined(highlightFunction)) {
        loaded->evaluate(highlightFunctionSource, QStringLiteral("kelvo-highlight.js"));
        if (!loaded->isDefined(highlightFunction))
            return std::nullopt;
    }
    if (code.size() > m_largestCode)
        return std::nullopt;
    const bool guesses = !language || language->isEmpty();
    const std::pair<size_t, qsizetype> key = guesses ? guessKey(code) : std::pair<size_t, qsizetype>{};
    const QString guessed = guesses ? m_guesses.value(key) : QString();
    if (m_collectFirst) {
        m_collectFirst = false;
        shrink(Grammars::keep);
    }
    std::optional<QString> answer = loaded->call(
        highlightFunction, {code, language.value_or(QString()), guessed, QString::number(m_guessSampleLength)});
    // A long code leaves the heap full of its tokens, and running out of
    // heap (which no script can catch) leaves it fuller: the engine refuses
    // the next code, however short, unless the heap is collected first.
    m_collectFirst = !answer || code.size() > m_guessSampleLength;
    shrinkWhenIdle();
    const qsizetype split = answer ? answer->indexOf(u'=') : -1;
    if (split < 0)
        return std::nullopt;
    if (guesses && split > 0)
        rememberGuess(key, answer->first(split));
    answer->remove(0, split + 1);
    if (answer->isEmpty() || *answer == u"undefined")
        return std::nullopt;
    return answer;
}

std::optional<QString> HighlightJSEngine::html(const QString& code, const std::optional<QString>& language)
{
    return markup(code, language);
}

const SyntaxTheme* HighlightJSEngine::theme(const QString& name)
{
    if (const auto found = m_themes.find(name); found != m_themes.end())
        return &found->second;
    const std::optional<QString> css = SyntaxThemes::css(name);
    if (!css)
        return nullptr;
    return &m_themes.emplace(name, SyntaxTheme(name, *css)).first->second;
}

Platform::AttributedText HighlightJSEngine::highlight(const QString& code, const std::optional<QString>& language,
                                                      const SyntaxTheme& theme, const QFont& font)
{
    if (const std::optional<QString> html = markup(code, language)) {
        if (!m_tokenStyles || !m_tokenStyles->isFor(theme, font))
            m_tokenStyles.emplace(theme, font);
        return colourise(*html, *m_tokenStyles);
    }
    return Platform::AttributedText(
        code, {{Platform::TextAttribute::font, font}, {Platform::TextAttribute::foregroundColor, theme.foreground}});
}

HighlightJSEngine::TokenStyles::TokenStyles(const SyntaxTheme& theme, const QFont& font)
    : m_foreground(theme.foreground)
    , m_styles(theme.styles)
    , m_font(font)
{
}

bool HighlightJSEngine::TokenStyles::isFor(const SyntaxTheme& theme, const QFont& font) const
{
    return m_foreground == theme.foreground && m_font == font && m_styles == theme.styles;
}

Platform::TextAttributes HighlightJSEngine::TokenStyles::attributes(const std::vector<std::optional<QString>>& classes)
{
    QString key;
    for (const std::optional<QString>& entry : classes) {
        if (entry)
            key += *entry;
        key += QChar(0x001F);
    }
    if (const auto found = m_sets.constFind(key); found != m_sets.cend())
        return *found;
    QColor color = m_foreground;
    bool italic = false;
    bool bold = false;
    bool underline = false;
    for (const std::optional<QString>& entry : classes) {
        if (!entry)
            continue;
        const auto found = m_styles.find(*entry);
        if (found == m_styles.end())
            continue;
        const SyntaxTheme::Style& style = found->second;
        if (style.color)
            color = *style.color;
        italic = italic || style.italic;
        bold = bold || style.bold;
        underline = underline || style.underline;
    }
    QFont styled = m_font;
    if (bold)
        styled.setWeight(QFont::Bold);
    if (italic)
        styled.setItalic(true); // the font's own oblique face stands in for a slant
    Platform::TextAttributes made{{Platform::TextAttribute::font, styled},
                                  {Platform::TextAttribute::foregroundColor, color}};
    if (underline)
        made.set(Platform::TextAttribute::underlineStyle, Platform::TextLineStyle::single);
    // Spans nested without end (a template string inside itself) would
    // otherwise add a set per depth.
    if (m_sets.size() >= maximumSets)
        m_sets.clear();
    m_sets.insert(key, made);
    return made;
}

Platform::AttributedText HighlightJSEngine::colourise(const QString& markup, const SyntaxTheme& theme,
                                                      const QFont& font)
{
    TokenStyles styles(theme, font);
    return colourise(markup, styles);
}

Platform::AttributedText HighlightJSEngine::colourise(const QString& markup, TokenStyles& styles)
{
    Platform::AttributedText result;
    ClassStack stack;
    std::optional<Platform::TextAttributes> current; // of the stack as it stands
    qsizetype position = 0;
    const qsizetype length = markup.size();
    while (position < length) {
        if (markup[position] != u'<') {
            qsizetype next = markup.indexOf(u'<', position);
            if (next < 0)
                next = length;
            if (next > position) {
                if (!current)
                    current = styles.attributes(stack.entries);
                result.append(unescape(markup.mid(position, next - position)), *current);
            }
            position = next;
            continue;
        }
        const qsizetype close = markup.indexOf(u'>', position + 1);
        if (close < 0)
            break; // an unclosed "<": the rest is dropped
        stack.apply(QStringView(markup).sliced(position + 1, close - position - 1));
        current.reset();
        position = close + 1;
    }
    return result;
}

QString HighlightJSEngine::unescape(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    static const std::pair<QStringView, QChar> entities[] = {
        {u"&lt;", u'<'},   {u"&gt;", u'>'},    {u"&quot;", u'"'},
        {u"&#39;", u'\''}, {u"&#x27;", u'\''}, {u"&nbsp;", QChar(0x00A0)},
        {u"&amp;", u'&'},
    };
    QString result;
    result.reserve(text.size());
    const QStringView view(text);
    qsizetype position = 0;
    while (position < view.size()) {
        if (view[position] == u'&') {
            bool decoded = false;
            for (const auto& [entity, character] : entities) {
                if (view.sliced(position).startsWith(entity)) {
                    result.append(character);
                    position += entity.size();
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        result.append(view[position]);
        ++position;
    }
    return result;
}

} // namespace Editor
