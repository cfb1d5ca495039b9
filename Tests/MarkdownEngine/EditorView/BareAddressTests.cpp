// A web address typed bare into a note becomes a link as it is typed: drawn
// as a link, and the click on it finds its address.

#include "Support/EditorSettling.h"
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using Platform::TextRange;

TEST(EditorBareAddresses, ATypedAddressIsALinkTheClickFinds)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* editor = new MarkdownEditorView(MarkdownEditorConfiguration::default_(), "garden");
    layout->addWidget(editor);
    window.resize(600, 400);
    editor->setText(QStringLiteral("Notes\n\n"));
    window.show();
    ASSERT_TRUE(editor->focusEditor());
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    MarkdownTextView& textView = editor->textView();
    editor->coordinator().select(TextRange{7, 0});
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    // Key by key, so the address grows through the editor's partial passes.
    QTest::keyClicks(&textView, "see www.e.org/a. xwww.f.org");
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    ASSERT_EQ(editor->text(), QStringLiteral("Notes\n\nsee www.e.org/a. xwww.f.org"));

    const auto urlAt = [&](qsizetype index) {
        const QRectF box = textView.layoutManager().boundingRect(TextRange{index, 1});
        return textView.webLinkURL(box.center() + textView.textContainerOrigin());
    };
    EXPECT_EQ(urlAt(13), QUrl(QStringLiteral("http://www.e.org/a")));
    EXPECT_EQ(urlAt(22), std::nullopt); // the full stop after it is text
    EXPECT_EQ(urlAt(27), std::nullopt); // inside a word: no address
    const MarkdownEditorFragmentStore& store = textView.markdownLayoutManager().fragments();
    const auto roleAt = [&](qsizetype index) {
        return store.fragment(index, MarkdownEditorFragmentRole::link).has_value();
    };
    EXPECT_TRUE(roleAt(13));
    EXPECT_FALSE(roleAt(27));

    // Breaking the word up makes the second one an address too.
    editor->coordinator().select(TextRange{25, 0});
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    QTest::keyClick(&textView, Qt::Key_Space);
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    EXPECT_EQ(urlAt(30), QUrl(QStringLiteral("http://www.f.org")));
}
