#include "Kelvo/Automation/AutomationNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Kelvo::AutomationNumbers {

namespace {

// The text as ASCII without its sign, or nothing when a unit is not ASCII
// (from_chars reads bytes). A "+" is taken here: from_chars refuses it.
std::optional<std::pair<bool, QByteArray>> unsignedASCII(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    // A second sign ("+-1") or nothing after the sign is no number.
    if (text.isEmpty() || text.front() == u'+' || text.front() == u'-')
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar unit : text) {
        if (unit.unicode() > 0x7F)
            return std::nullopt;
        bytes += char(unit.unicode());
    }
    return std::pair{negative, bytes};
}

enum class Reading { number, nonFinite, none };

Reading read(QStringView text, double& value)
{
    const auto ascii = unsignedASCII(text);
    if (!ascii)
        return Reading::none;
    const QByteArray& bytes = ascii->second;
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (stop != end)
        return Reading::none;
    if (error == std::errc::result_out_of_range) {
        // Out of range is an overflow (1e999) or an underflow (1e-999);
        // strtod tells them apart and gives the underflow's finite value.
        value = std::strtod(bytes.constData(), nullptr);
    } else if (error != std::errc()) {
        return Reading::none;
    }
    if (ascii->first)
        value = -value;
    return std::isfinite(value) ? Reading::number : Reading::nonFinite;
}

} // namespace

std::optional<double> readDouble(QStringView text)
{
    double value = 0;
    if (read(text, value) != Reading::number)
        return std::nullopt;
    return value;
}

bool isNonFiniteNumber(QStringView text)
{
    double value = 0;
    return read(text, value) == Reading::nonFinite;
}

std::optional<qint64> readInteger(QStringView text)
{
    const auto ascii = unsignedASCII(text);
    if (!ascii)
        return std::nullopt;
    // The sign goes back in front so that the most negative value fits.
    const QByteArray bytes = (ascii->first ? QByteArray("-") : QByteArray()) + ascii->second;
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    qint64 value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

QString writeDouble(double value)
{
    // to_chars gives the shortest text that reads back exactly; QString's
    // "shortest" differs in where it switches to an exponent.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, error == std::errc() ? end - buffer : 0);
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace Kelvo::AutomationNumbers
