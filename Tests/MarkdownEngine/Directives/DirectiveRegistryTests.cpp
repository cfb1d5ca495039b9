/*
 * Checks how a registry is built from a list of directives and some settings, and which lookups
 * and fingerprints it then gives. DirectiveRegistry::make yields either a registry or an error, so
 * the tests look at has_value() before they read one or the other. The two local directive types
 * feed it or show the base class defaults. Fingerprints are compared as exact text, so a change to
 * their format has to be made here too.
 */
#include <MarkdownEngine/Directives/BuiltInDirectives.h>
#include <MarkdownEngine/Directives/DirectiveRegistry.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;

namespace {

// A directive that supplies only its identifier and style; its syntax name can be overridden.
class NamedDirective : public MarkdownDirectiveType<NamedDirective> {
public:
    explicit NamedDirective(QString syntaxName = typeIdentifier(),
                            DirectiveSyntax::Form form = DirectiveSyntax::Form::inline_)
        : m_syntaxName(std::move(syntaxName))
        , m_form(form)
    {
    }
    static QString typeIdentifier() { return QStringLiteral("named"); }
    DirectiveSyntax syntax() const override
    {
        // Starting from the base syntax keeps its other fields, so only the name and form change.
        // The identifier stays "named" whatever the syntax name is.
        DirectiveSyntax syntax = MarkdownDirectiveType::syntax();
        syntax.name = m_syntaxName;
        syntax.form = m_form;
        return syntax;
    }
    DirectiveStyle style(const DirectiveContext&, const DirectiveArguments&) const override { return {}; }

private:
    QString m_syntaxName;
    DirectiveSyntax::Form m_form;
};

class MinimalDirective : public MarkdownDirectiveType<MinimalDirective> {
public:
    static QString typeIdentifier() { return QStringLiteral("minimal"); }
    DirectiveStyle style(const DirectiveContext&, const DirectiveArguments&) const override { return {}; }
};

MarkdownDirectivePointer named(const QString& name, DirectiveSyntax::Form form = DirectiveSyntax::Form::inline_)
{
    return std::make_shared<NamedDirective>(name, form);
}

} // namespace

TEST(DirectiveRegistry, RefusesDuplicateDisabledAndEmptyNames)
{
    struct Case {
        QList<MarkdownDirectivePointer> directives;
        QSet<QString> disabled;
        DirectiveRegistryError expected;
        QString description;
    };
    // The first pair shares the identifier "named", which is allowed; it clashes by syntax name,
    // compared without regard to case. The last list breaks two rules at once, an empty name and a
    // repeated "a", and must report the empty one.
    const Case cases[] = {
        {{named("Note"), named("note")},
         {},
         {DirectiveRegistryError::Kind::duplicateName, "note"},
         QString::fromUtf8("Two directives are registered as “note”.")},
        {BuiltInDirectives::all(),
         {"font"},
         {DirectiveRegistryError::Kind::disabledName, "font"},
         QString::fromUtf8("The directive “font” is disabled in this editor.")},
        {{named(""), named("a"), named("a")},
         {},
         {DirectiveRegistryError::Kind::emptyName, ""},
         "A directive must have a name."},
    };
    for (const Case& c : cases) {
        DirectiveRegistrySettings settings;
        settings.disabledNames = c.disabled;
        const auto registry = DirectiveRegistry::make(c.directives, settings);
        // Ends the test if a registry was built, since the lines below read an error that would
        // not exist.
        ASSERT_FALSE(registry.has_value());
        EXPECT_EQ(registry.error(), c.expected);
        EXPECT_EQ(registry.error().localizedDescription(), c.description);
    }

    DirectiveRegistrySettings capital;
    capital.disabledNames = {"Font"}; // only lower-case entries take effect
    EXPECT_TRUE(DirectiveRegistry::make(BuiltInDirectives::all(), capital).has_value());
}

TEST(DirectiveRegistry, LookupsAndFingerprints)
{
    const DirectiveRegistry& builtIn = DirectiveRegistry::builtIn();
    // The names come first, joined by "|". After "#" follow two flags, the disabled names and the
    // extra names; both name lists are empty here, which leaves the closing "||".
    EXPECT_EQ(builtIn.fingerprint(), "color|font#true|true||");
    ASSERT_TRUE(builtIn.directive("FONT"));
    EXPECT_EQ(builtIn.directive("FONT")->identifier(), "font");
    EXPECT_TRUE(builtIn.directive("Color", DirectiveSyntax::Form::inline_));
    EXPECT_FALSE(builtIn.directive("color", DirectiveSyntax::Form::container));
    EXPECT_TRUE(builtIn.contains("COLOR"));
    EXPECT_FALSE(builtIn.contains("note"));
    EXPECT_EQ(builtIn.inlineNames(), (QStringList{"color", "font"}));
    EXPECT_TRUE(builtIn.containerNames().isEmpty());
    EXPECT_EQ(builtIn.allNames(), (QSet<QString>{"color", "font"}));

    // empty() has a fingerprint of its own, unlike a registry made from an empty list, which still
    // spells out its settings.
    EXPECT_EQ(DirectiveRegistry::empty().fingerprint(), "empty");
    EXPECT_TRUE(DirectiveRegistry::empty().byName().isEmpty());

    const auto none = DirectiveRegistry::make({});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->fingerprint(), "#true|true||");
    EXPECT_TRUE(none->byForm().empty());

    // Names as written in the fingerprint, lower-cased in the maps.
    const auto mixed = DirectiveRegistry::make({named("Zeta", DirectiveSyntax::Form::container), named("alpha")});
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(mixed->fingerprint(), "Zeta|alpha#true|true||");
    EXPECT_EQ(mixed->containerNames(), QStringList{"zeta"});
    EXPECT_EQ(mixed->byForm().size(), 2u);

    DirectiveRegistrySettings extra;
    extra.extraNames = {"b", "a"};
    extra.disabledNames = {"z", "y"};
    extra.validatesArguments = false;
    const auto withExtra = DirectiveRegistry::make(BuiltInDirectives::all(), extra);
    ASSERT_TRUE(withExtra.has_value());
    // The second flag is validatesArguments. Disabled names come before extra ones and both are
    // sorted, so "z" and "y" give "y,z".
    EXPECT_EQ(withExtra->fingerprint(), "color|font#true|false|y,z|a,b");
    // Extra names show up in the fingerprint but not here: allNames() still holds just the
    // registered directives.
    EXPECT_EQ(withExtra->allNames(), builtIn.allNames());
}

TEST(MarkdownDirective, DefaultsFollowTheIdentifier)
{
    const MinimalDirective directive;
    EXPECT_EQ(directive.identifier(), "minimal");
    EXPECT_EQ(directive.syntax(), (DirectiveSyntax{"minimal", DirectiveSyntax::Form::inline_, QChar(u':'), {}, false}));
    // The default html() passes the content through as it is, without escaping its tags.
    EXPECT_EQ(directive.html(DirectiveArguments::empty(), "<b>x</b>"), "<b>x</b>");
    const DirectiveContext context(MarkdownEditorTheme::light(), QFont(), false, QChar(u':'));
    EXPECT_EQ(directive.presentation(context, DirectiveArguments::empty()), std::nullopt);
}
