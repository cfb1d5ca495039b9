#include "Kelvo/Panels/WikiCompletionList.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Panels/PanelPieces.h"
#include "Kelvo/Panels/WikiCompletionModel.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Appearance/SystemColors.h>

#include <QtCore/QAbstractListModel>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

// The matches as list rows: name and folder; the highlighted row is the
// model's selection.
class WikiCompletionRows final : public QAbstractListModel {
public:
    enum Role { folderRole = Qt::UserRole + 1, selectedRole };

    explicit WikiCompletionRows(WikiCompletionModel& model, QObject* parent) : QAbstractListModel(parent), m_model(model)
    {
        connect(&model, &WikiCompletionModel::matchesChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
        connect(&model, &WikiCompletionModel::selectionChanged, this, [this] {
            if (rowCount() > 0)
                emit dataChanged(index(0), index(rowCount() - 1), {selectedRole});
        });
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_model.matches().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_model.matches().size())
            return {};
        const auto& file = m_model.matches()[index.row()].file;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return file.name;
        case folderRole:
            return file.folder;
        case selectedRole:
            return index.row() == m_model.selection();
        default:
            return {};
        }
    }

private:
    WikiCompletionModel& m_model;
};

namespace {

class RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(const Editor::KelvoTheme& theme, QObject* parent) : QStyledItemDelegate(parent), m_theme(theme) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {WikiCompletionList::listWidth, WikiCompletionList::rowHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool contrast = Platform::Accessibility::shared().increaseContrast();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (index.data(WikiCompletionRows::selectedRole).toBool())
            ChromePainting::paintMenuSelection(*painter, option.rect, m_theme, contrast);
        const QRect content = option.rect.adjusted(8, 4, -8, -4);
        const QColor secondary = ChromeColors::secondaryInk(&m_theme, contrast);
        ChromePainting::paintSymbol(*painter, QRectF(content.left(), content.center().y() - 5, 10, 10),
                                    Editor::KelvoSymbol::document, secondary);
        const QRect text(content.left() + 16, content.top(), content.width() - 16, content.height());
        const QString folder = index.data(WikiCompletionRows::folderRole).toString();
        const QFont nameFont = PanelPieces::font(12);
        const QFont folderFont = PanelPieces::font(10);
        const QFontMetrics name(nameFont);
        const QFontMetrics small(folderFont);
        const int total = name.height() + (folder.isEmpty() ? 0 : small.height());
        const int top = text.center().y() - total / 2 + 1;
        painter->setFont(nameFont);
        painter->setPen(ChromeColors::primaryInk(&m_theme));
        painter->drawText(QRect(text.left(), top, text.width(), name.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          name.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        if (!folder.isEmpty()) {
            painter->setFont(folderFont);
            painter->setPen(Platform::systemColor(Platform::SystemColor::tertiaryLabel));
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
    : QWidget(parent)
    , m_model(model)
    , m_rows(new WikiCompletionRows(model, this))
    , m_view(new QListView(this))
{
    setObjectName(QStringLiteral("WikiCompletionList"));
    setAccessibleName(objectName());
    // Keys stay with the editor: nothing here may take the focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    m_view->setModel(m_rows);
    m_view->setItemDelegate(new RowDelegate(m_theme, this));
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->viewport()->setFocusPolicy(Qt::NoFocus);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setUniformItemSizes(true);
    m_view->setAutoFillBackground(false);
    m_view->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_view);
    connect(m_view, &QListView::clicked, this, [choose = std::move(choose)](const QModelIndex& index) {
        if (choose && index.isValid())
            choose(index.row());
    });
    connect(&model, &WikiCompletionModel::matchesChanged, this, &WikiCompletionList::refresh);
    connect(&model, &WikiCompletionModel::selectionChanged, this, [this] {
        // Scrolls no more than needed to show the highlighted row.
        if (m_model.selection() < m_rows->rowCount())
            m_view->scrollTo(m_rows->index(m_model.selection()), QAbstractItemView::EnsureVisible);
    });
    refresh();
}

WikiCompletionList::~WikiCompletionList() = default;

void WikiCompletionList::setTheme(const Editor::KelvoTheme& theme)
{
    m_theme = theme;
    update();
    m_view->viewport()->update();
}

int WikiCompletionList::listHeight(qsizetype rows) { return int(std::min<qsizetype>(rowHeight * rows + 12, 300)); }

QPoint WikiCompletionList::placement(int containerWidth, const std::optional<QRectF>& anchor)
{
    const double right = std::max(containerWidth - 268, 12);
    const double x = std::min(right, anchor ? anchor->left() : 12.0);
    const double y = anchor ? anchor->bottom() + 2 : 26;
    return {int(x), int(y)};
}

void WikiCompletionList::refresh()
{
    setFixedSize(listWidth, listHeight(m_model.matches().size()));
    m_view->scrollToTop();
}

void WikiCompletionList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ChromePainting::paintFloatingSurface(painter, QRectF(rect()), m_theme, 10, true,
                                         Platform::Accessibility::shared().increaseContrast());
}

} // namespace Kelvo
