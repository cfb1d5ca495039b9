/*
 * Builds and updates the panel that shows where a note is linked from: a header with spinner and
 * count, a message for when nothing links to it, and the list of rows. The delegate reports clicks
 * as row numbers, which are turned into a file and a hit here and passed to the two callbacks,
 * while the toggle is handled by the panel itself. refresh() derives what is visible from the
 * model's current state, and the rows rebuild themselves on their own connections. setTheme() ends
 * in refresh(), so both need the parts built first.
 */
#include "Kelvo/Panels/BacklinksPanel.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Panels/BacklinksList.h"
#include "Kelvo/SideColumnModels/BacklinksModel.h"
#include "Kelvo/Panels/PanelPieces.h"

#include <Editor/Localized.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Appearance/SystemColors.h>

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

// A small spinner at the mini control size: twelve spokes, the brightest
// turning while it is shown.
class Spinner final : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("BacklinksSpinner"));
        setFixedSize(12, 12);
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Twelve steps of 80 ms make one turn in just under a second.
            m_step = (m_step + 1) % 12;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override
    {
        // With reduced motion the timer never starts and the spokes stand still. The setting is
        // read when the spinner is shown, not while it turns.
        if (!Platform::Accessibility::shared().reduceMotion())
            m_timer.start();
    }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        const QColor ink = palette().color(QPalette::WindowText);
        for (int spoke = 0; spoke < 12; ++spoke) {
            QColor colour = ink;
            // Opacity rises from 0.2 to 1 around the circle. At step 0, spoke 0 has 0.2 and spoke
            // 11 has 1; at step 1 the full one is spoke 0. Adding 12 keeps the remainder from
            // going negative.
            colour.setAlphaF(0.2 + 0.8 * ((spoke - m_step + 12) % 12) / 11.0);
            painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -3), QPointF(0, -5.5));
            // The rotations add up, so the same upright stroke is drawn each time, 30 degrees
            // further on.
            painter.rotate(30);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

QLabel* label(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    // Note names reach these labels, and plain text keeps markup characters in them from being
    // read as formatting.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Keeps a reference to `model`, which therefore has to outlive the panel. Either callback may be
// empty; its clicks then do nothing.
BacklinksPanel::BacklinksPanel(BacklinksModel& model, Action open, Action link, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_open(std::move(open))
    , m_link(std::move(link))
{
    setObjectName(QStringLiteral("BacklinksPanel"));
    setAccessibleName(objectName());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 8);
    row->setSpacing(6);
    m_title = label(ChromeText::systemFontInPoints(12, QFont::DemiBold), header);
    m_title->setText(Editor::Localized::string(QStringLiteral("Backlinks")));
    m_spinner = new Spinner(header);
    m_count = label(ChromeText::systemFontInPoints(10), header);
    m_count->setObjectName(QStringLiteral("BacklinksCount"));
    row->addWidget(m_title);
    row->addWidget(m_spinner);
    row->addWidget(m_count);
    row->addStretch(1);
    column->addWidget(header);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("BacklinksEmptyState"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(16, 0, 16, 0);
    empty->setSpacing(0);
    m_noBacklinks = label(ChromeText::systemFontInPoints(11), m_empty);
    m_noBacklinks->setText(Editor::Localized::string(QStringLiteral("No backlinks")));
    m_noBacklinks->setContentsMargins(0, 0, 0, 6);
    m_hint = label(ChromeText::systemFontInPoints(11), m_empty);
    m_hint->setObjectName(QStringLiteral("BacklinksHint"));
    m_hint->setWordWrap(true);
    m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_hint->setContentsMargins(0, 0, 0, 10);
    empty->addWidget(m_noBacklinks);
    empty->addWidget(m_hint);
    column->addWidget(m_empty);

    // Has to be created before the connections to refresh() below: slots run in the order they
    // were connected, so the rows are already rebuilt when refresh() runs for the same signal.
    m_rows = new BacklinksListModel(model, this);
    BacklinksDelegate::Actions actions;
    // The row is looked up at the moment of the click. Only backlink and mention rows get here,
    // the kinds for which hit() is valid.
    actions.open = [this](int index) {
        if (m_open)
            m_open(m_rows->file(index), m_rows->hit(index));
    };
    actions.link = [this](int index) {
        if (m_link)
            m_link(m_rows->file(index), m_rows->hit(index));
    };
    actions.toggle = [this] { setShowsMentions(!showsMentions()); };
    m_delegate = new BacklinksDelegate(std::move(actions), this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("BacklinksList"));
    // The view takes ownership of neither the model nor the delegate; both belong to the panel as
    // their parent.
    m_list->setModel(m_rows);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    // Reports moves with no button held, for the hover look that the delegate paints.
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row heights depend on the viewport's width through the wrapped previews, so a resize has to
    // lay the rows out again.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // The stretch gives the list all the height that the header and the message leave.
    column->addWidget(m_list, 1);

    connect(&model, &BacklinksModel::resultsChanged, this, &BacklinksPanel::refresh);
    connect(&model, &BacklinksModel::mentionsChanged, this, &BacklinksPanel::refresh);
    connect(&model, &BacklinksModel::isLoadingChanged, this, &BacklinksPanel::refresh);
    connect(&model, &BacklinksModel::targetChanged, this, &BacklinksPanel::refresh);
    // Comes last because it uses the delegate and the labels and fills them through refresh().
    setTheme(Editor::KelvoTheme());
}

BacklinksPanel::~BacklinksPanel() = default;

bool BacklinksPanel::showsMentions() const
{
    return m_rows->showsMentions();
}

void BacklinksPanel::setShowsMentions(bool shows)
{
    // Expanding is immediate: the rows appear in one step.
    m_rows->setShowsMentions(shows);
}

void BacklinksPanel::setTheme(const Editor::KelvoTheme& theme)
{
    // Read on each call; the delegate keeps this value until the next one.
    const bool contrast = Platform::Accessibility::shared().increaseContrast();
    m_delegate->setTheme(theme);
    m_delegate->setIncreasedContrast(contrast);
    const QColor secondary = ChromeColors::secondaryInk(&theme, contrast);
    const QColor tertiary = ChromeColors::tertiaryInk(&theme, contrast);
    PanelPieces::setInk(m_title, secondary);
    PanelPieces::setInk(m_spinner, secondary);
    PanelPieces::setInk(m_noBacklinks, secondary);
    PanelPieces::setInk(m_count, tertiary);
    PanelPieces::setInk(m_hint, tertiary);
    // The delegate's setters don't repaint, so the update of the viewport in refresh() is what
    // brings the new colours to the rows.
    refresh();
}

void BacklinksPanel::refresh()
{
    const bool loading = m_model.isLoading();
    // Showing and hiding also starts and stops the spinner's timer through its events.
    m_spinner->setVisible(loading);
    // A count of zero stays hidden, as does the old count while a scan runs.
    m_count->setVisible(!loading && m_model.hitCount() >= 1);
    m_count->setText(QString::number(m_model.hitCount()));
    // Empty while a scan runs: neither "No backlinks" nor the hint.
    const bool empty = m_model.results().isEmpty() && !loading;
    // Mentions don't count here: a note with mentions but no links shows this message and, below
    // it, the mentions toggle.
    m_empty->setVisible(empty);
    // Without a name the link in the hint would be empty. The hint lies inside m_empty, so it
    // still shows only together with that.
    m_hint->setVisible(!m_model.name().isEmpty());
    m_hint->setText(Editor::Localized::string(QStringLiteral("Link to this note from another one with [[%@]]."),
                                              {m_model.linkName()}));
    m_list->viewport()->update();
}

} // namespace Kelvo
