#include <KelvoMath/LaTeXTypesetter.h>

#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace KelvoMath;

namespace {

const QString A = QStringLiteral("a+b");
const QString B = QStringLiteral("\\frac{1}{2}");
const QString C = QStringLiteral("\\sqrt{x}");

} // namespace

TEST(LaTeXCache, LimitTwoEvictsFirstInFirstOut)
{
    LaTeXCache cache(2);
    const LaTeXTypesetter typesetter;
    const auto a = cache.rendered(A, false, typesetter);
    cache.rendered(B, false, typesetter);
    ASSERT_TRUE(a);
    EXPECT_EQ(cache.rendered(A, false, typesetter)->renderer, a->renderer); // a hit gives the stored picture
    EXPECT_EQ(cache.hitCount(), 1);

    cache.rendered(C, false, typesetter); // A was stored first and leaves, although it was just read
    EXPECT_EQ(cache.count(), 2);
    const auto again = cache.rendered(A, false, typesetter);
    EXPECT_NE(again->renderer, a->renderer); // rendered anew…
    EXPECT_EQ(cache.hitCount(), 1);
    cache.rendered(C, false, typesetter); // …C is still there…
    EXPECT_EQ(cache.hitCount(), 2);
    cache.rendered(B, false, typesetter); // …and B left when A came back
    EXPECT_EQ(cache.hitCount(), 2);
}

TEST(LaTeXCache, LimitZeroOrBelowKeepsNothing)
{
    for (int limit : {0, -3}) {
        LaTeXCache cache(limit);
        const LaTeXTypesetter typesetter;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(cache.rendered(A, false, typesetter)) << limit;
        EXPECT_EQ(cache.count(), 0) << limit;
        EXPECT_EQ(cache.hitCount(), 0) << limit;
    }
}

TEST(LaTeXCache, KeyIsFormulaDisplaySizeAndColour)
{
    LaTeXCache cache(16);
    LaTeXTypesetter typesetter{15, Qt::black, Qt::red, 0};
    const auto first = cache.rendered(A, false, typesetter);

    // Padding and error colour are not part of the key: the first picture is given back.
    LaTeXTypesetter padded{15, Qt::black, Qt::blue, 6};
    EXPECT_EQ(cache.rendered(A, false, padded)->renderer, first->renderer);
    EXPECT_EQ(cache.hitCount(), 1);

    // Display, size, colour and the text as given (untrimmed) are.
    cache.rendered(A, true, typesetter);
    cache.rendered(A, false, LaTeXTypesetter{18, Qt::black, Qt::red, 0});
    cache.rendered(A, false, LaTeXTypesetter{15, Qt::darkGreen, Qt::red, 0});
    cache.rendered(QLatin1Char(' ') + A, false, typesetter);
    EXPECT_EQ(cache.hitCount(), 1);
    EXPECT_EQ(cache.count(), 5);

    // Nothing to show is remembered, and not counted as a rendering.
    EXPECT_FALSE(cache.rendered(QStringLiteral("{}"), false, typesetter));
    EXPECT_FALSE(cache.rendered(QStringLiteral("   "), false, typesetter));
    EXPECT_EQ(cache.count(), 5);
    EXPECT_TRUE(cache.contains(QStringLiteral("{}"), false, typesetter));
    EXPECT_FALSE(cache.rendered(QStringLiteral("{}"), false, typesetter));
    EXPECT_EQ(cache.hitCount(), 2);

    cache.clear();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_FALSE(cache.contains(A, false, typesetter));
    EXPECT_EQ(cache.hitCount(), 2); // clearing keeps the hit count
}

// A formula with nothing to show is typeset once: asked again, it is a hit.
// Remembered failures take their place in the order and leave it as
// renderings do, without counting as renderings.
TEST(LaTeXCache, RemembersFormulasWithNothingToShow)
{
    LaTeXCache cache(2);
    const LaTeXTypesetter typesetter;
    // Wider than any raster: a row of 6,000 fractions.
    const QString wide = QStringLiteral("\\frac{1}{2}").repeated(6000);
    for (const QString& failing : {QStringLiteral("{}"), wide}) {
        EXPECT_FALSE(cache.rendered(failing, true, typesetter));
        const int hits = cache.hitCount();
        EXPECT_FALSE(cache.rendered(failing, true, typesetter));
        EXPECT_EQ(cache.hitCount(), hits + 1);
    }
    EXPECT_EQ(cache.count(), 0);
    ASSERT_TRUE(cache.rendered(A, false, typesetter)); // "{}" leaves
    EXPECT_EQ(cache.count(), 1);
    EXPECT_FALSE(cache.contains(QStringLiteral("{}"), true, typesetter));
    EXPECT_TRUE(cache.contains(wide, true, typesetter));
    ASSERT_TRUE(cache.rendered(B, false, typesetter)); // the wide one leaves
    EXPECT_EQ(cache.count(), 2);
}

TEST(LaTeXCache, RendersConcurrentlyFromSeveralThreads)
{
    const QStringList formulas = {
        A,
        B,
        C,
        QStringLiteral("\\sum_{i=1}^n i"),
        QStringLiteral("\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}"),
        QStringLiteral("\\alpha^2+\\beta^2"),
        QStringLiteral("\\int_0^1 f(x)\\,dx"),
        QStringLiteral("\\bigoplus_k V_k"),
        QStringLiteral("\\left(\\frac{a}{b}\\right)"),
        QStringLiteral("\\foo + 1"),
    };
    LaTeXCache cache(6); // smaller than the set, so threads store and evict all the time
    std::atomic<int> failures = 0;
    std::atomic<int> images = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                const QString& formula = formulas[(t * 7 + round) % formulas.size()];
                const LaTeXTypesetter typesetter{14.0 + (round % 2), Qt::black, Qt::red, 1.5};
                const auto rendered = cache.rendered(formula, round % 3 == 0, typesetter);
                if (!rendered) {
                    ++failures;
                    continue;
                }
                // Shared renderers are drawn from any thread.
                if (round % 5 == 0 && !rendered->image(2).isNull())
                    ++images;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(images, 6 * 6);
    EXPECT_LE(cache.count(), 6);
    // Hits among the threads depend on how they interleave: run one after
    // another (a loaded machine does that), no thread asks for a key another
    // stored among the last six. A repeat after them is a hit.
    const LaTeXTypesetter typesetter{14.0, Qt::black, Qt::red, 1.5};
    ASSERT_TRUE(cache.rendered(formulas[0], false, typesetter));
    const int hits = cache.hitCount();
    ASSERT_TRUE(cache.rendered(formulas[0], false, typesetter));
    EXPECT_EQ(cache.hitCount(), hits + 1);
}
