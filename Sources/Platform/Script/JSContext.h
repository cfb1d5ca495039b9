#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Platform {

// One JavaScript global scope, used on the thread that made it, over
// SpiderMonkey: it colours exactly as highlight.js does under node (Qt's
// QJSEngine did not load highlight.js unpatched, and would link QtQml).
class JSContext {
public:
    enum class Engine { spiderMonkey };

    virtual ~JSContext() = default;

    // Runs a script in the global scope. False when it throws; the exception
    // then goes to `exceptionHandler`.
    virtual bool evaluate(const QString& source, const QString& fileName) = 0;
    // The same for a script in UTF-8, as read from its file: the engine keeps
    // a script's source for the life of the context, and keeps it in UTF-8
    // at half the size of UTF-16.
    virtual bool evaluateUtf8(QByteArrayView source, const QString& fileName) = 0;
    // Whether the global property exists and is not undefined.
    virtual bool isDefined(const QString& name) = 0;
    // Calls a global function with text arguments and converts its answer to
    // text. None when the function is missing or throws; undefined and null
    // give none too.
    virtual std::optional<QString> call(const QString& function, const QStringList& arguments) = 0;

    virtual Engine engine() const = 0;

    // Hands back what the engine holds between calls (its heap's free space,
    // compiled code): for a quiet moment after a burst of calls.
    virtual void shrink() { }

    // Bytes the engine holds now, by holder (its collected heap in use and
    // free, its malloc'd data, and within them objects, regular expressions,
    // scripts, …), in a fixed order. Walks the whole
    // heap: for the script memory trace at a quiet moment, never a keystroke.
    // Empty where the engine cannot tell.
    using HeapHolders = std::vector<std::pair<QString, std::size_t>>;
    virtual HeapHolders heapHolders() { return {}; }

    // Hears every exception a script throws that it does not catch itself,
    // as text ("?" when the exception has no text of its own).
    std::function<void(const QString&)> exceptionHandler;

    // None when the engine cannot start (SpiderMonkey allows one context per
    // thread; a second request on that thread gets none) or its module did
    // not load (said once on standard error).
    static std::unique_ptr<JSContext> make(Engine engine);
    static QString name(Engine engine);

protected:
    void report(const QString& text) const
    {
        if (exceptionHandler)
            exceptionHandler(text.isEmpty() ? QStringLiteral("?") : text);
    }
};

} // namespace Platform
