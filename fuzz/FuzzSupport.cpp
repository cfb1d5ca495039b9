/*
 * Turns the fuzzer's raw bytes into parameters and text, sets up a Qt application when a target
 * needs one, and ends the process when a check fails. Reads move one shared position forward, so
 * the order in which a target reads decides what each byte means, and the remaining text is what
 * follows the last read.
 */
#include "FuzzSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Fuzz {

uint8_t Input::byte()
{
    return m_position < m_size ? m_data[m_position++] : 0;
}

uint16_t Input::word()
{
    // Read in its own statement because C++ does not fix which operand of | runs first. A lone
    // last byte 0x12 gives 0x1200.
    const uint16_t high = byte();
    return uint16_t(high << 8 | byte());
}

qsizetype Input::upTo(qsizetype limit)
{
    if (limit <= 0)
        return 0;
    // A word ends at 65535, so larger limits are never reached.
    return qsizetype(word()) % (limit + 1);
}

Platform::TextRange Input::rangeIn(qsizetype length)
{
    const qsizetype location = upTo(length);
    return {location, upTo(length - location)};
}

QByteArray Input::remainingBytes() const
{
    const size_t start = std::min(m_position, m_size);
    return QByteArray(reinterpret_cast<const char*>(m_data + start), qsizetype(m_size - start));
}

QString Input::remainingText() const
{
    return QString::fromUtf8(remainingBytes());
}

namespace {

// Qt keeps references to these for as long as the application lives, so they cannot be locals.
int applicationArgc = 1;
char applicationName[] = "kelvo-fuzz";
char* applicationArgv[] = {applicationName, nullptr};

// Offscreen, with the tests' pinned fonts, so that a replayed input measures
// the same everywhere.
void prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KELVO_FUZZ_FONTCONFIG
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
        qputenv("FONTCONFIG_FILE", KELVO_FUZZ_FONTCONFIG);
#endif
}

} // namespace

void ensureGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    // Must come before the constructor, which reads the platform setting.
    prepareEnvironment();
    // Lives for the whole run, as the fuzzer never returns to main.
    static std::unique_ptr<QGuiApplication> application
        = std::make_unique<QGuiApplication>(applicationArgc, applicationArgv);
}

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    prepareEnvironment();
    static std::unique_ptr<QCoreApplication> application
        = std::make_unique<QCoreApplication>(applicationArgc, applicationArgv);
}

void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

QString describe(Platform::TextRange range)
{
    return QStringLiteral("[%1, %2]").arg(range.location).arg(range.length);
}

} // namespace Fuzz
