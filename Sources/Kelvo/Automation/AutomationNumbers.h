#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

// Numbers as automation scripts and the environment write them, and as the
// dump writes them back. Shared by the runner, the dump and every command
// group, so that one rule decides what counts as a number.
namespace Kelvo::AutomationNumbers {

// A decimal number that is the whole text: an optional sign, no blanks, no
// hexadecimal. Infinities, NaN and values too large for a double (1e999)
// are no number: a delay of "inf" would never fire.
std::optional<double> readDouble(QStringView text);

// A whole number that is the whole text and fits 64 bits.
std::optional<qint64> readInteger(QStringView text);

// Whether the text reads as a number that is not finite ("nan", "-inf",
// "1e999"): a script holding one where a number belongs is refused whole.
bool isNonFiniteNumber(QStringView text);

// The shortest text that reads back as the same value; whole numbers keep
// ".0" (15 gives 15.0).
QString writeDouble(double value);

// "true" or "false", the dump's one form of a truth value.
inline QString writeBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace Kelvo::AutomationNumbers
