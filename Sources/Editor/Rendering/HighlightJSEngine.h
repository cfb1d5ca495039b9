#pragma once

#include "Editor/Rendering/SyntaxTheme.h"

#include <Platform/Core/FileURL.h>
#include <Platform/Core/Scheduler.h>
#include <Platform/Script/JSContext.h>
#include <Platform/Text/AttributedText.h>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QFont>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Editor {

class UserInputWatch;

// Colours code with highlight.js under a CSS syntax theme: the script gives
// HTML with one classed span per token, which is turned into attributed text
// with each class's style. The script is loaded once on first use; a failed
// load is never tried again. Main thread only: the context and the theme
// cache are not guarded.
class HighlightJSEngine {
public:
    // SpiderMonkey gives highlight.js's markup byte for byte as node does,
    // about as fast; QJSEngine failed on the unpatched script.
    static constexpr Platform::JSContext::Engine engine = Platform::JSContext::Engine::spiderMonkey;

    // Process-wide: one script context, costly to load, for every window's
    // fences and exports. Its guesses are kept in the default file.
    static HighlightJSEngine& shared();

    // A script and engine of the caller's choice, for tests and benchmarks;
    // no script path means the resource "Highlighter/highlight.min.js". No
    // guesses file keeps the guesses for the engine's life alone.
    explicit HighlightJSEngine(std::optional<QString> scriptPath = std::nullopt,
                               Platform::JSContext::Engine engineKind = engine,
                               std::optional<Platform::FileURL> guessesFile = std::nullopt);
    ~HighlightJSEngine();

    bool isAvailable();
    // The script was loaded, or failed to load: using the engine costs no start-up now.
    bool hasLoaded() const { return m_context || m_failed; }
    // highlight.js's HTML for the code, or none (unavailable, failing or empty).
    std::optional<QString> html(const QString& code, const std::optional<QString>& language);
    // None when no CSS theme of the name exists; asked again next time.
    const SyntaxTheme* theme(const QString& name);
    // Never fails: without markup, the code in the font and the theme's foreground.
    Platform::AttributedText highlight(const QString& code, const std::optional<QString>& language,
                                       const SyntaxTheme& theme, const QFont& font);

    // A note's fences are coloured in a burst (on opening, or a few at a time as
    // the view reaches them); the engine keeps tens of MB of heap and compiled
    // code from it unless asked to hand them back.
    static constexpr int pauseShrinkMilliseconds = 2000;
    // The engine is released only once colouring has rested this long:
    // loading the script and compiling grammars again stalls the next burst,
    // which a reader scrolling on after a pause would feel (less for codes
    // guessed before, coloured with their guessed grammar alone).
    static constexpr int restShrinkMilliseconds = 30000;

    // Bounds on what highlight.js is given, in UTF-16 units: its heap is
    // small, and a guess colours the code once per language it tries and keeps
    // every attempt until it chooses, so a log of 64 K pasted unlabelled ran
    // it out of memory after most of a minute of collecting on the main
    // thread. A code is guessed from its first lines up to the sample, then
    // coloured in the language chosen (about half a second at the largest);
    // a longer code is left plain.
    static constexpr qsizetype guessSampleLength = 16 * 1024;
    static constexpr qsizetype largestCode = 256 * 1024;
    // Other bounds, for tests.
    void setCodeLimits(qsizetype sampleLength, qsizetype largest);

    // Writes what the script engine holds, by holder, before and after each
    // shrink (one line each on standard error).
    static constexpr const char* memoryTrace = "KELVO_TRACE_SCRIPT_MEMORY";

    enum class Grammars { keep, forget };
    // Hands back the engine's spare memory: its heap's free space, its
    // compiled code, the copies of keyword tables that kept grammars hold
    // and, unless kept, the grammars compiled so far (guessing a
    // fence's language compiles the grammar of every language it tries,
    // highlight.js's common ones; compiling them all again takes about a fifth
    // of a second). Done by itself on the application's thread once
    // colouring and the user's typing, clicking and scrolling have paused a
    // while, grammars kept; once they have rested, the engine is released.
    void shrink(Grammars grammars = Grammars::forget);
    // Ends the script context and everything it holds; the next colouring
    // loads the script again (not a failure: the engine stays available).
    // The languages guessed so far are kept: a code guessed before is
    // coloured with its language's grammar alone, not with all of them.
    void release();
    // Shorter waits before the shrinks done by themselves, for tests.
    void setShrinkDelays(int pauseMilliseconds, int restMilliseconds);
    // The scheduler whose clock times the shrinks done by themselves and the
    // pause in the user's input; nullptr: the main one. A shrink due on the
    // old one is dropped.
    void setScheduler(std::shared_ptr<Platform::Scheduler> scheduler);
    // The pause's shrink has run since colouring last worked; the rest's is due.
    bool isResting() const { return m_resting; }

    // The languages guessed for fences without one, kept across launches:
    // guessing runs every grammar it tries over the code (compiling each the
    // first time), while a code guessed before, in this launch or an earlier one,
    // is coloured with its language's grammar alone and gives the same
    // markup. "CodeLanguages.txt" in the cache folder.
    static Platform::FileURL defaultGuessesFile();
    // Writes the guesses made since the file was last read or written, if
    // any. Done by itself at the pause's shrink. The file holds the script's
    // digest, so that another highlight.js never takes its guesses; a file
    // that is not one for this script, or damaged, is ignored and replaced.
    // Only a regular file (or nothing) there is replaced.
    void saveGuesses();

    // Tokens under the same classes share one attribute set.
    static Platform::AttributedText colourise(const QString& markup, const SyntaxTheme& theme, const QFont& font);
    // Decodes the entities highlight.js writes, each once.
    static QString unescape(const QString& text);

    // The attribute set of each run of classes a token sits under, for one
    // theme and font: a note's fences hold tens of thousands of tokens of a
    // few dozen kinds, and the styling downstream merges and keeps sets by
    // identity, so one set per kind keeps one merged set per kind too.
    class TokenStyles {
    public:
        TokenStyles(const SyntaxTheme& theme, const QFont& font);
        bool isFor(const SyntaxTheme& theme, const QFont& font) const;
        Platform::TextAttributes attributes(const std::vector<std::optional<QString>>& classes);

    private:
        static constexpr qsizetype maximumSets = 1024;
        QColor m_foreground;
        std::map<QString, SyntaxTheme::Style> m_styles;
        QFont m_font;
        QHash<QString, Platform::TextAttributes> m_sets;
    };

private:
    static Platform::AttributedText colourise(const QString& markup, TokenStyles& styles);
    Platform::JSContext* context();
    std::optional<QString> markup(const QString& code, const std::optional<QString>& language);

    void shrinkWhenIdle();
    void shrinkAfter(int milliseconds);
    void idleShrinkDue();
    Platform::Scheduler& scheduler() const;
    void loadGuesses();
    void rememberGuess(std::pair<size_t, qsizetype> key, const QString& language);

    std::unique_ptr<Platform::JSContext> m_context;
    std::shared_ptr<Platform::Scheduler> m_scheduler;
    Platform::Cancellable m_idleShrink;
    // Owned by the application, which may end before the shared engine.
    QPointer<UserInputWatch> m_inputWatch;
    int m_pauseMilliseconds;
    int m_restMilliseconds;
    qsizetype m_guessSampleLength = guessSampleLength;
    qsizetype m_largestCode = largestCode;
    bool m_collectFirst = false; // before the next code
    bool m_resting = false;
    std::map<QString, SyntaxTheme> m_themes;
    std::optional<TokenStyles> m_tokenStyles; // of the theme and font coloured last
    bool m_failed = false;
    // The language each code's guess chose, bounded: cleared whole once full.
    static constexpr qsizetype maximumGuesses = 8192;
    QHash<std::pair<size_t, qsizetype>, QString> m_guesses; // by the code's digest and length
    std::optional<Platform::FileURL> m_guessesFile;
    QByteArray m_scriptDigest; // of the script loaded last
    bool m_guessesRead = false;
    bool m_guessesChanged = false;
    std::optional<QString> m_scriptPath;
    Platform::JSContext::Engine m_engineKind;
};

} // namespace Editor
