#include <Platform/Core/EditedText.h>

#include <gtest/gtest.h>

#include <random>

using Platform::EditedText;
using Platform::TextRange;

namespace {

// Random edits, mostly keys in one place with jumps and long pastes between,
// followed by an EditedText and by the plain text it must read as. Parts are
// read and compared without writing the keys out, and the whole text now and
// then (which writes them out), with another holder of the buffer at times.
TEST(EditedText, ReadsAsTheTextItFollowsThroughKeysJumpsAndPastes)
{
    std::mt19937 random(7);
    QString plain = QString(3000, u'.');
    for (qsizetype index = 0; index < plain.size(); index += 37)
        plain[index] = u'\n';
    EditedText edited(plain);
    QString held;
    qsizetype caret = 1500;
    for (int step = 0; step < 3000; ++step) {
        const int kind = int(random() % 100);
        if (kind < 3)
            caret = qsizetype(random() % (plain.size() + 1)); // a jump
        const qsizetype removed = kind < 80 ? 0 : std::min<qsizetype>(qsizetype(random() % 4), plain.size() - caret);
        const qsizetype inserted = kind == 99 ? 5000 : kind < 90 ? 1 : 0; // a long paste now and then
        QString next = plain;
        next.replace(caret, removed, QString(inserted, QChar(u'a' + step % 26)));
        edited.follow(next, TextRange{caret, removed});
        plain = next;
        caret = std::min(caret + inserted, plain.size());

        ASSERT_EQ(edited.length(), plain.size()) << step;
        const qsizetype from = qsizetype(random() % (plain.size() + 1));
        const TextRange part{from - 20, 60}; // clipped at both ends of the text
        const qsizetype start = std::max<qsizetype>(part.location, 0);
        ASSERT_EQ(edited.textIn(part), plain.mid(start, part.end() - start)) << step;
        // Compared with the keys still waiting: equal to the text it reads
        // as, unequal to one a character off anywhere (no "#" is typed).
        ASSERT_TRUE(edited.equals(plain)) << step;
        QString off = plain;
        off[qsizetype(random() % plain.size())] = u'#';
        ASSERT_FALSE(edited.equals(off)) << step;
        // Read in its stretches, and compared with other edited texts
        // stretch by stretch: one written out, one with keys of its own.
        const EditedText::Stretches stretches = edited.stretches();
        ASSERT_EQ(stretches.size(), plain.size()) << step;
        ASSERT_EQ(stretches.head.toString().append(stretches.typed).append(stretches.tail), plain) << step;
        ASSERT_EQ(stretches.sliced(part), plain.mid(start, part.end() - start)) << step;
        ASSERT_EQ(stretches.at(from == plain.size() ? 0 : from), plain[from == plain.size() ? 0 : from]) << step;
        ASSERT_TRUE(edited.equals(EditedText(plain))) << step;
        ASSERT_FALSE(edited.equals(EditedText(off))) << step;
        EditedText other(plain);
        const qsizetype key = qsizetype(random() % plain.size());
        QString keyed = plain;
        keyed.replace(key, 1, QStringLiteral("#"));
        other.follow(keyed, TextRange{key, 1});
        ASSERT_FALSE(edited.equals(other)) << step;
        ASSERT_FALSE(other.equals(edited)) << step;
        other.follow(plain, TextRange{key, 1});
        ASSERT_TRUE(edited.equals(other)) << step;
        if (step % 97 == 0) {
            ASSERT_EQ(edited.text(), plain) << step;
            held = edited.text(); // a reader keeps the text: the next write-out copies
        }
    }
    EXPECT_EQ(edited.text(), plain);
    EXPECT_NE(held, plain);
}

// A copy of the caller's text never shares its buffer, which the caller
// edits in place; the copy's own buffer is reused when nothing else holds it.
TEST(EditedText, AssignedCopyOwnsItsBuffer)
{
    QString source = QStringLiteral("first text");
    EditedText edited(source);
    edited.follow(QStringLiteral("first, text"), TextRange{5, 0});
    edited.assignCopy(source);
    EXPECT_EQ(edited.text(), source);
    EXPECT_NE(edited.text().constData(), source.constData());
    const QChar* own = edited.text().constData();
    edited.assignCopy(QStringLiteral("second"));
    EXPECT_EQ(edited.text(), QStringLiteral("second"));
    EXPECT_EQ(edited.text().constData(), own);
}

} // namespace
