/*
 * Connects the slash and tag models to the shared pop-up list. Each constructor wraps its model's
 * matches in row callbacks, installs a menu delegate, subscribes to the model's changes and then
 * loads the current state. The rows read the live matches, so the model has to outlive the list.
 */
#include "Kelvo/Completion/MenuRowDelegate.h"
#include "Kelvo/Completion/SlashMenuList.h"
#include "Kelvo/Completion/TagCompletionList.h"
#include "Kelvo/CompletionModels/SlashMenuModel.h"
#include "Kelvo/CompletionModels/TagCompletionModel.h"

#include <Editor/Interface/KelvoSymbol.h>

namespace Kelvo {

SlashMenuList::SlashMenuList(SlashMenuModel& model, std::function<void(int)> choose, QWidget* parent)
    : CompletionList(QStringLiteral("SlashMenuList"), listWidth, rowHeight, std::move(choose), parent)
{
    auto* rows = new CompletionRows([&model] { return model.matches().size(); },
                                    [&model](int row, int role) -> QVariant {
                                        // The row is in range here, since `CompletionRows::data()`
                                        // checks it against the live count first.
                                        const Editor::SlashMenuItem& item = model.matches()[row];
                                        switch (role) {
                                        case Qt::DisplayRole:
                                            return item.title();
                                        case CompletionRows::detailRole:
                                            return item.detail();
                                        case CompletionRows::symbolRole:
                                            return item.symbol;
                                        // Other roles, such as font or size, get an empty value,
                                        // which leaves them to the view and the delegate.
                                        default:
                                            return {};
                                        }
                                    },
                                    this);
    // `theme()` returns a reference to the list's member, so the delegate sees later calls of
    // `setTheme()`.
    setRows(rows, new MenuRowDelegate(theme(), listWidth, rowHeight, 1, this));
    follow(model);
    // The subscription reports later changes only, so matches already in the model are loaded
    // here, once the rows are installed.
    reload(model.selection());
}

QStringList TagCompletionList::components(const QString& tag)
{
    // For example, "work//notes/" gives "work" and "notes".
    return tag.split(u'/', Qt::SkipEmptyParts);
}

QString TagCompletionList::title(const QString& tag)
{
    const QStringList parts = components(tag);
    // A tag of slashes alone has no components and is shown as it is, so the row does not lose its
    // title.
    return parts.isEmpty() ? tag : parts.last();
}

QString TagCompletionList::parentLine(const QString& tag)
{
    const QStringList parts = components(tag);
    // For example, "a/b/c" gives "a / b", which stands above nothing but under the title "c".
    return parts.size() > 1 ? parts.mid(0, parts.size() - 1).join(QStringLiteral(" / ")) : QString();
}

TagCompletionList::TagCompletionList(TagCompletionModel& model, std::function<void(int)> choose, QWidget* parent)
    : CompletionList(QStringLiteral("TagCompletionList"), listWidth, rowHeight, std::move(choose), parent)
{
    auto* rows = new CompletionRows([&model] { return model.matches().size(); },
                                    [&model](int row, int role) -> QVariant {
                                        const QString& tag = model.matches()[row];
                                        switch (role) {
                                        case Qt::DisplayRole:
                                            return title(tag);
                                        case CompletionRows::detailRole:
                                            return parentLine(tag);
                                        case CompletionRows::symbolRole:
                                            // The symbol is the same for each tag; only the title
                                            // and parent line differ.
                                            return Editor::KelvoSymbol::tag;
                                        default:
                                            return {};
                                        }
                                    },
                                    this);
    setRows(rows, new MenuRowDelegate(theme(), listWidth, rowHeight, 0, this));
    follow(model);
    // Comes after `setRows()`, because without rows there is nothing to select or measure.
    reload(model.selection());
}

} // namespace Kelvo
