/*
 * Each control's handler takes the model's current filter or forces, changes one part and hands it
 * back, or sets the folder alone. In the other direction the model's change signals run `read`,
 * which refreshes the controls from the model. `m_reading` separates the two directions: while it
 * is set, the handlers return without writing. `setStyle` applies fonts, colours and spacing and
 * ends in `read`, so the constructor's last call also fills the controls for the first time.
 */
#include "Kelvo/GraphViews/GraphFilterPanel.h"

#include "Kelvo/Chrome/PickerPopupWidth.h"

#include <Editor/Graph/GraphLayoutModel.h>
#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Platform/Core/DisplayNames.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace Kelvo {

namespace {

using Parameter = Editor::GraphForces::Parameter;
using Editor::Localized;

// The three switches, in order: title, the filter's field, identifier.
struct Switch {
    const char* title;
    // A pointer to member lets one loop build the boxes and one handler body write whichever field
    // belongs to the box.
    bool Editor::GraphFilter::*field;
    const char* identifier;
};
// The order matters beyond the screen: `read` pairs each box with its entry here by index.
const Switch switches[] = {
    {"Tags", &Editor::GraphFilter::showsTags, "graph.filter.tags"},
    {"Notes That Do Not Exist Yet", &Editor::GraphFilter::showsMissing, "graph.filter.missing"},
    {"Notes Without Links", &Editor::GraphFilter::showsOrphans, "graph.filter.orphans"},
};

void applyFont(QWidget* widget, double size, QFont::Weight weight, bool monospaced = false)
{
    QFont font = widget->font();
    if (monospaced)
        font.setStyleHint(QFont::Monospace), font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(qRound(size));
    font.setWeight(weight);
    widget->setFont(font);
}

void setInk(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Labels, boxes and buttons take their text colour from different palette roles, so all three
    // are set.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

} // namespace

GraphFilterPanel::GraphFilterPanel(Editor::GraphLayoutModel& graph, std::function<void()> onClose, QWidget* parent)
    : GraphFloatingSurface(12, true, parent)
    , m_graph(&graph)
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("graph.filterPanel"));
    setAccessibleName(objectName());
    auto* stack = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* title = new QLabel(Localized::string(QStringLiteral("Filters")), this);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(Editor::KelvoSymbol::icon(QStringLiteral("xmark")));
    close->setIconSize(QSize(10, 10));
    close->setToolTip(Localized::string(QStringLiteral("Hide the Filters")));
    close->setAccessibleName(close->toolTip());
    close->setObjectName(QStringLiteral("graph.filter.close"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(close);
    stack->addLayout(header);

    auto* show = new QVBoxLayout;
    auto* showTitle = new QLabel(Localized::string(QStringLiteral("Show")), this);
    show->addWidget(showTitle);
    for (const Switch& entry : switches) {
        auto* box = new QCheckBox(Localized::string(QString::fromUtf8(entry.title)), this);
        box->setObjectName(QString::fromUtf8(entry.identifier));
        box->setAccessibleName(box->text());
        box->setLayoutDirection(Qt::RightToLeft); // the label leads, the switch trails
        const auto field = entry.field;
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            // `setChecked` in `read` also emits `toggled`; without this test a refresh would write
            // back to the model. The pointer turns null if the model is destroyed before the
            // panel.
            if (m_reading || !m_graph)
                return;
            // A copy of the whole filter is changed, so the other switches and the folder keep
            // their values.
            Editor::GraphFilter filter = m_graph->filter();
            filter.*field = on;
            m_graph->setFilter(filter);
        });
        m_toggles << box;
        m_plainText << box;
        show->addWidget(box);
    }
    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = new QLabel(Localized::string(QStringLiteral("Folder")), this);
    m_folders = new QComboBox(this);
    m_folders->setObjectName(QStringLiteral("graph.filter.folder"));
    m_folders->setAccessibleName(folderLabel->text());
    // Folder names are the user's: the list opens within the window.
    PickerPopupWidth::keepWithinWindow(m_folders);
    // `activated` is sent for a user's choice and not for `setCurrentIndex`, unlike the signals of
    // the boxes and sliders.
    connect(m_folders, &QComboBox::activated, this, [this](int row) {
        if (m_reading || !m_graph)
            return;
        // The row's data holds the folder name as the model knows it; its text is only the form
        // for display. The first row carries an empty name, which becomes no folder filter.
        const QString folder = m_folders->itemData(row).toString();
        m_graph->setFolder(folder.isEmpty() ? std::nullopt : std::optional(folder));
    });
    folderRow->addWidget(folderLabel);
    folderRow->addStretch(1);
    folderRow->addWidget(m_folders);
    m_plainText << folderLabel << m_folders;
    show->addLayout(folderRow);
    stack->addLayout(show);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    stack->addWidget(m_divider);

    auto* forces = new QVBoxLayout;
    auto* layoutTitle = new QLabel(Localized::string(QStringLiteral("Layout")), this);
    forces->addWidget(layoutTitle);
    for (Parameter parameter : Editor::GraphForces::allParameters()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(2);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        auto* label = new QLabel(Editor::GraphForces::label(parameter), this);
        auto* value = new QLabel(this);
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(value);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(0, sliderSteps);
        slider->setObjectName(QStringLiteral("graph.forces.") + Editor::GraphForces::id(parameter));
        slider->setAccessibleName(label->text());
        // `valueChanged` comes on every move of the handle, but also from `setValue` in `read`,
        // hence the same guard.
        connect(slider, &QSlider::valueChanged, this, [this, parameter](int position) {
            if (m_reading || !m_graph)
                return;
            Editor::GraphForces changed = m_graph->forces();
            Editor::GraphForces::apply(parameter, sliderValue(parameter, position), changed);
            m_graph->setForces(changed);
        });
        block->addLayout(row);
        block->addWidget(slider);
        forces->addLayout(block);
        m_sliders.insert(parameter, slider);
        m_values.insert(parameter, value);
        m_plainText << label;
    }
    stack->addLayout(forces);
    // The order counts: `setStyle` gives the first title the main text colour and the others the
    // secondary one.
    m_titles = {title, showTitle, layoutTitle};

    using Model = Editor::GraphLayoutModel;
    for (auto signal : {&Model::filterChanged, &Model::forcesChanged, &Model::dataChanged})
        connect(&graph, signal, this, &GraphFilterPanel::read);
    // This must stay last, as it walks the finished layout, the titles, the value labels and the
    // divider.
    setStyle(m_style);
}

// Looks a box up by its object name, one of the identifiers in `switches`; null when none matches.
QCheckBox* GraphFilterPanel::toggle(const QString& identifier) const
{
    for (QCheckBox* box : m_toggles)
        if (box->objectName() == identifier)
            return box;
    return nullptr;
}

void GraphFilterPanel::setStyle(const Editor::GraphStyle& style)
{
    m_style = style;
    setColours(style.palette.surface, style.palette.hairline);
    const int padding = int(style.panelPadding);
    auto* stack = static_cast<QVBoxLayout*>(layout());
    // This padding lies inside the contents margins that the base class reserves for the shadow,
    // and adds to them.
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(int(style.panelSectionGap));
    // Only direct child layouts get the row gap. Item 0, the header, keeps its own spacing, and
    // the divider is a widget whose item has no layout. Nested rows and slider blocks keep the
    // spacing they were built with.
    for (int i = 0; i < stack->count(); ++i)
        if (auto* inner = qobject_cast<QBoxLayout*>(stack->itemAt(i)->layout()); inner && i > 0)
            inner->setSpacing(int(style.panelRowGap));
    // The style's width is that of the visible surface, so the shadow's room is added on both
    // sides: with a margin of 12, a width of 240 becomes 264.
    setFixedWidth(int(style.panelWidth) + 2 * shadowMargin());
    for (int i = 0; i < m_titles.size(); ++i) {
        applyFont(m_titles[i], style.panelFontSize, QFont::DemiBold);
        setInk(m_titles[i], i == 0 ? style.palette.text : style.palette.secondaryText);
    }
    for (QWidget* widget : m_plainText) {
        applyFont(widget, style.panelFontSize, QFont::Normal);
        setInk(widget, style.palette.text);
    }
    m_folders->setFixedWidth(int(style.sliderWidth));
    for (QLabel* value : m_values) {
        // A fixed-width font keeps the number from shifting as its digits change during a drag.
        applyFont(value, style.panelFontSize, QFont::Normal, true);
        setInk(value, style.palette.secondaryText);
    }
    QPalette palette = m_divider->palette();
    palette.setColor(QPalette::Window, style.palette.hairline);
    m_divider->setPalette(palette);
    read();
}

void GraphFilterPanel::read()
{
    if (!m_graph)
        return;
    m_reading = true;
    const Editor::GraphFilter& filter = m_graph->filter();
    for (int i = 0; i < m_toggles.size(); ++i)
        m_toggles[i]->setChecked(filter.*(switches[i].field));
    const QStringList& folders = m_graph->data().folders;
    // The expected rows are an empty name for all folders, then the model's folders. The list is
    // rebuilt only when the rows' data differ from this, so other changes leave the picker's items
    // alone.
    QStringList wanted{QString()};
    wanted << folders;
    QStringList shown;
    for (int i = 0; i < m_folders->count(); ++i)
        shown << m_folders->itemData(i).toString();
    if (shown != wanted) {
        m_folders->clear();
        m_folders->addItem(Localized::string(QStringLiteral("All Folders")), QString());
        for (const QString& folder : folders)
            m_folders->addItem(Platform::DisplayNames::shown(folder), folder);
    }
    // No folder looks up the empty name and finds row 0. A folder that is not in the list gives
    // -1, raised to 0, so the picker then shows the first row.
    m_folders->setCurrentIndex(std::max(0, int(wanted.indexOf(filter.folder.value_or(QString())))));
    for (Parameter parameter : Editor::GraphForces::allParameters()) {
        const double value = Editor::GraphForces::value(parameter, m_graph->forces());
        // A slider the user is dragging keeps its own position.
        if (!m_sliders[parameter]->isSliderDown())
            m_sliders[parameter]->setValue(sliderPosition(parameter, value));
        // The text is updated even for a slider being dragged, so it shows the model's value
        // throughout.
        m_values[parameter]->setText(formatted(value));
    }
    m_reading = false;
}

QString GraphFilterPanel::formatted(double value)
{
    // The value is tested before rounding: 250.4 gives "250", 12.34 gives "12.3" and 0.05 gives
    // "0.050", while 99.97 still takes the one-decimal branch and gives "100.0".
    if (value >= 100)
        return QString::asprintf("%.0f", value);
    if (value >= 1)
        return QString::asprintf("%.1f", value);
    return QString::asprintf("%.3f", value);
}

int GraphFilterPanel::sliderPosition(Parameter parameter, double value)
{
    const auto [low, high] = Editor::GraphForces::range(parameter);
    // An empty or reversed range would divide by zero or flip the scale, and a value that is not
    // finite has no position; both give 0.
    if (!(high > low) || !std::isfinite(value))
        return 0;
    // In a range of 0 to 2, the value 0.5 is a quarter of the way and gives 2500. Values outside
    // the range stop at its ends.
    return int(std::lround(std::clamp((value - low) / (high - low), 0.0, 1.0) * sliderSteps));
}

double GraphFilterPanel::sliderValue(Parameter parameter, int position)
{
    const auto [low, high] = Editor::GraphForces::range(parameter);
    // The inverse of `sliderPosition`: in a range of 0 to 2, position 2500 gives 0.5. A round trip
    // can move a value by up to half a step, one more reason why `read` must not write back.
    return low + (high - low) * double(std::clamp(position, 0, sliderSteps)) / sliderSteps;
}

} // namespace Kelvo
