/*
 * Runs a table of digit strings through the hex colour parser and compares each result, colour or
 * refusal, with the expected one.
 */
#include <Platform/Core/Hex.h>

#include <QtCore/QString>

#include <gtest/gtest.h>

using Platform::HexColor;

TEST(HexColor, ThreeSixOrEightAsciiDigitsAndNothingElse)
{
    const struct {
        const char16_t* digits;
        // A single digit stands for a doubled pair, so "fA0" gives 0xFF, 0xAA, 0x00, or 255, 170,
        // 0; nullopt means refused.
        std::optional<HexColor> expected;
    } cases[] = {
        {u"fA0", HexColor{255, 170, 0}},
        {u"12aBcD", HexColor{0x12, 0xAB, 0xCD}},
        {u"12345678", HexColor{0x12, 0x34, 0x56, 0x78}},
        {u"", std::nullopt},
        {u"1234", std::nullopt},
        {u"12345g", std::nullopt},
        {u"#12345", std::nullopt},
        {u"12 456", std::nullopt},
        {u"１２３", std::nullopt}, // full-width digits are not hex
    };
    for (const auto& row : cases)
        EXPECT_EQ(Platform::hexColor(QStringView(row.digits)), row.expected)
            << QString::fromUtf16(row.digits).toStdString();
}
