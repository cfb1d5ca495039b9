/*
 * Shows the matches of a wiki completion model as two-line rows: a symbol, the file's name and,
 * when there is one, its folder. The constructor joins three parts: closures that read the model
 * whenever a row is asked for, a delegate that paints from those values, and the base list, which
 * is told to follow the model. No copy of the matches is kept here, so the model must outlive the
 * rows.
 */
#include "Kelvo/Panels/WikiCompletionList.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/CompletionModels/WikiCompletionModel.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/DisplayNames.h>

#include <QtGui/QPainter>
#include <QtWidgets/QStyledItemDelegate>

namespace Kelvo {

namespace {

// A file's name over its folder; the highlight is the list's.
class RowDelegate final : public QStyledItemDelegate {
public:
    // Only a reference to the theme is stored, so the theme must live as long as the delegate;
    // paint reads its colours afresh each time.
    RowDelegate(const Editor::KelvoTheme& theme, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_theme(theme)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The same size for every row, whether or not it has a folder line.
        return {WikiCompletionList::listWidth, WikiCompletionList::rowHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool contrast = Platform::Accessibility::shared().increaseContrast();
        // The view uses one painter for many rows, so the font, pen and hints set here must be
        // undone at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect content = option.rect.adjusted(8, 4, -8, -4);
        const QColor secondary = ChromeColors::secondaryInk(&m_theme, contrast);
        ChromePainting::paintSymbol(*painter, QRectF(content.left(), content.center().y() - 5, 10, 10),
                                    Editor::KelvoSymbol::document, secondary);
        // The symbol is 10 wide and the text starts 16 from the left, which leaves a gap of 6.
        const QRect text(content.left() + 16, content.top(), content.width() - 16, content.height());
        const QString folder = index.data(CompletionRows::detailRole).toString();
        const QFont nameFont = ChromeText::systemFontInPoints(12);
        const QFont folderFont = ChromeText::systemFontInPoints(10);
        const QFontMetrics name(nameFont);
        const QFontMetrics small(folderFont);
        const int total = name.height() + (folder.isEmpty() ? 0 : small.height());
        // Centres one or two lines as a block. With the centre at 20 and line heights 15 and 12,
        // the total is 27, the name starts at 8 and the folder at 23; without a folder the name
        // starts at 14. The added 1 is needed because the centre of a QRect with an even height is
        // rounded up towards its top.
        const int top = text.center().y() - total / 2 + 1;
        painter->setFont(nameFont);
        painter->setPen(ChromeColors::primaryInk(&m_theme));
        painter->drawText(QRect(text.left(), top, text.width(), name.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          name.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        if (!folder.isEmpty()) {
            painter->setFont(folderFont);
            // With increased contrast the folder takes the secondary ink in place of the tertiary
            // system colour.
            painter->setPen(contrast ? secondary : Platform::systemColor(Platform::SystemColor::tertiaryLabel));
            painter->drawText(QRect(text.left(), top + name.height(), text.width(), small.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, small.elidedText(folder, Qt::ElideRight, text.width()));
        }
        painter->restore();
    }

private:
    const Editor::KelvoTheme& m_theme;
};

} // namespace

WikiCompletionList::WikiCompletionList(WikiCompletionModel& model, std::function<void(int)> choose, QWidget* parent)
    : CompletionList(QStringLiteral("WikiCompletionList"), listWidth, rowHeight, std::move(choose), parent)
{
    auto* rows = new CompletionRows([&model] { return model.matches().size(); },
                                    [&model](int row, int role) -> QVariant {
                                        // The row is not checked here: it must lie below the count
                                        // that the first closure takes from the same list.
                                        const Editor::WorkspaceFile& file = model.matches()[row].file;
                                        switch (role) {
                                        case Qt::DisplayRole:
                                            return Platform::DisplayNames::shown(file.name);
                                        case CompletionRows::detailRole:
                                            return Platform::DisplayNames::shown(file.folder);
                                        default:
                                            return {};
                                        }
                                    },
                                    this);
    setRows(rows, new RowDelegate(theme(), this));
    follow(model);
    reload(model.selection());
}

WikiCompletionList::~WikiCompletionList() = default;

} // namespace Kelvo
