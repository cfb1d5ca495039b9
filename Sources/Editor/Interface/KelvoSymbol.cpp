#include <Editor/Interface/KelvoSymbol.h>

#include <Editor/Localized.h>

namespace Editor::KelvoSymbol {

const QStringList& all()
{
    static const QStringList symbols{
        document,
        newDocument,
        folder,
        openFolder,
        newFolder,
        cloud,
        localStorage,
        settings,
        rename,
        delete_,
        share,
        export_,
        search,
        home,
        quickOpen,
        backlinks,
        more,
        insert,
        textColor,
        heading,
        bold,
        italic,
        strikethrough,
        highlight,
        link,
        wikiLink,
        bulletList,
        orderedList,
        taskList,
        quote,
        code,
        image,
        divider,
        table,
        alignTable,
        clearFormatting,
        warning,
        done,
        chevronDown,
        chevronRight,
        indent,
        outdent,
        undo,
        redo,
        dismissKeyboard,
        tag,
        calendar,
        outline,
        template_,
        expand,
        today,
        previousDay,
        nextDay,
        print,
        graph,
        writingMode,
        writingModeOn,
        emptyDocument,
        revealActive,
        collapseAll,
        clearField,
        searchOptions,
        popUpChevrons,
        cloudCurrent,
        cloudOnly,
        cloudDownloading,
        cloudUploading,
        cloudConflict,
        // The status bar's and home page's own.
        QStringLiteral("text.word.spacing"),
        QStringLiteral("line.3.horizontal"),
        QStringLiteral("clock.arrow.circlepath"),
        QStringLiteral("clock"),
        QStringLiteral("book.closed"),
        // The find bar's own.
        QStringLiteral("chevron.up"),
        QStringLiteral("xmark"),
        QStringLiteral("arrow.left.arrow.right"),
        // Quick open's field and the template picker's rows.
        QStringLiteral("bolt"),
        QStringLiteral("square.on.square"),
        // The settings window's tab column.
        QStringLiteral("textformat"),
        QStringLiteral("info.circle"),
        // The slash menu's own.
        QStringLiteral("textformat.size.larger"),
        QStringLiteral("function"),
        QStringLiteral("chart.xyaxis.line"),
        QStringLiteral("exclamationmark.bubble"),
        QStringLiteral("textformat.superscript"),
        // The graph screen's own.
        QStringLiteral("minus.magnifyingglass"),
        QStringLiteral("plus.magnifyingglass"),
        QStringLiteral("arrow.up.left.and.arrow.down.right"),
        QStringLiteral("line.3.horizontal.decrease.circle"),
        QStringLiteral("hourglass"),
    };
    return symbols;
}

std::optional<QString> iconFile(const QString& symbol)
{
    // The icon file is named by the symbol; only names of the table count,
    // so a name can never reach outside the folder.
    if (!all().contains(symbol))
        return std::nullopt;
    return Localized::url(QStringLiteral("Symbols/") + symbol + QStringLiteral(".svg"));
}

QIcon icon(const QString& symbol)
{
    const auto file = iconFile(symbol);
    return file ? QIcon(*file) : QIcon();
}

} // namespace Editor::KelvoSymbol
