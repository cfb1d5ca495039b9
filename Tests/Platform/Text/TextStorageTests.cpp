#include <Platform/Text/TextStorage.h>

#include <gtest/gtest.h>

using namespace Platform;

// The character revision tells a reader the text is still the one it saw:
// it moves once per transaction that changed characters, never for styling.
TEST(TextStorage, TheCharacterRevisionCountsTransactionsThatChangedCharacters)
{
    TextStorage storage(AttributedText(QStringLiteral("abc")));
    EXPECT_EQ(storage.characterRevision(), 0u);

    storage.addAttribute(TextAttribute::kelvoRole, AttributeValue(QStringLiteral("body")), TextRange{0, 2});
    EXPECT_EQ(storage.characterRevision(), 0u);
    EXPECT_EQ(storage.revision(), 1u);

    storage.beginEditing();
    storage.replaceCharacters(TextRange{3, 0}, QStringLiteral("d"));
    storage.replaceCharacters(TextRange{0, 1}, QString());
    storage.addAttribute(TextAttribute::kelvoRole, AttributeValue(QStringLiteral("body")), TextRange{0, 1});
    EXPECT_EQ(storage.characterRevision(), 0u) << "counted when the transaction ends";
    storage.endEditing();
    EXPECT_EQ(storage.characterRevision(), 1u);
    EXPECT_EQ(storage.string(), QStringLiteral("bcd"));

    storage.setAttributedText(AttributedText(QStringLiteral("new")));
    EXPECT_EQ(storage.characterRevision(), 2u);
}
