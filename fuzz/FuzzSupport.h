#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>

// Shared by every fuzz target and by the corpus-replay programs that build the
// same targets with g++ for the normal test run.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace Fuzz {

// Reads small parameters (a caret, a command number) from the front of the
// input; the rest is the text under test. Running out of bytes gives zeros, so
// every input is valid.
class Input {
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    uint8_t byte();
    uint16_t word();
    // A value in [0, limit]; 0 when limit is negative.
    qsizetype upTo(qsizetype limit);
    // A range inside a text of `length` units.
    Platform::TextRange rangeIn(qsizetype length);
    // Everything left, as bytes or as UTF-8 text (how notes arrive).
    QByteArray remainingBytes() const;
    QString remainingText() const;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// The offscreen GUI application the font-measuring targets need, made once.
void ensureGuiApplication();
void ensureCoreApplication();

// Stops the run with a message when an invariant breaks: the fuzzer keeps the
// input as a crash, the replay test fails.
[[noreturn]] void fail(const char* what, const QString& detail = {});

inline void check(bool condition, const char* what, const QString& detail = {})
{
    if (!condition)
        fail(what, detail);
}

// Within [0, length] and not reversed.
inline bool isInside(Platform::TextRange range, qsizetype length)
{
    return range.location >= 0 && range.length >= 0 && range.location + range.length <= length;
}

QString describe(Platform::TextRange range);

} // namespace Fuzz
