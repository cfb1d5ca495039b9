#include <Platform/Text/TextAttributesPool.h>

#include <gtest/gtest.h>

using namespace Platform;
namespace A = Platform::TextAttribute;

namespace {

// Each call makes a list of its own, as separate styling passes do.
TextAttributes body(qreal indent = 0, QColor colour = Qt::black)
{
    TextParagraphStyle paragraph;
    paragraph.setHeadIndent(indent);
    QFont font(u"DejaVu Sans"_qs);
    font.setPointSizeF(14);
    return TextAttributes{
        {A::font, font}, {A::foregroundColor, colour}, {A::paragraphStyle, paragraph}, {A::kelvoRole, u"paragraph"_qs}};
}

} // namespace

TEST(TextAttributesPool, EqualSetsShareOneListAndOthersKeepTheirs)
{
    const auto withLink = [](const QString& url) {
        TextAttributes attributes = body();
        attributes.set(A::link, QUrl(url));
        return attributes;
    };
    QFont bold(u"DejaVu Sans"_qs);
    bold.setPointSizeF(14);
    bold.setBold(true);
    TextAttributes boldBody = body();
    boldBody.set(A::font, bold);
    struct Case {
        const char* name;
        TextAttributes other;
        bool shared;
    };
    const Case cases[] = {
        {"an equal set made apart", body(), true},
        {"another indent", body(20), false},
        {"another colour", body(0, Qt::red), false},
        {"another font", boldBody, false},
        {"one key more", withLink(u"https://a.example"_qs), false},
        {"an empty set", {}, false},
    };
    TextAttributesPool pool;
    const TextAttributes& first = pool.intern(body());
    for (const Case& c : cases) {
        const TextAttributes& interned = pool.intern(c.other);
        EXPECT_EQ(interned, c.other) << c.name;
        EXPECT_EQ(interned.identity() == first.identity(), c.shared) << c.name;
    }
    EXPECT_NE(pool.intern(withLink(u"https://a.example"_qs)).identity(),
              pool.intern(withLink(u"https://b.example"_qs)).identity());
    EXPECT_EQ(pool.intern(withLink(u"https://a.example"_qs)).identity(),
              pool.intern(withLink(u"https://a.example"_qs)).identity());
}

// Past its limit the pool keeps what the text uses, so a set written before
// the trim is still the one equal sets get afterwards, and sets no run uses go.
TEST(TextAttributesPool, TrimKeepsTheSetsTheTextUses)
{
    TextAttributesPool pool(4);
    AttributedText text(u"abcdef"_qs);
    text.setAttributes(pool.intern(body()), TextRange{0, 3});
    const void* used = text.attributes(0).identity();
    for (int indent = 1; indent <= 5; ++indent)
        pool.intern(body(indent));
    EXPECT_EQ(pool.size(), 6u);
    pool.trim(text);
    EXPECT_EQ(pool.size(), 1u); // the empty set of "def" is never held
    EXPECT_EQ(pool.intern(body()).identity(), used);
}
