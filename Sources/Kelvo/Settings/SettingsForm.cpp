/*
 * Provides the building blocks of a settings page: a scrolling form holds sections, and each
 * section holds a painted card with rows. Callers ask the form for a section and then add labelled
 * or full-width rows, with dividers placed automatically. Widgets handed to a row are reparented
 * into it, so Qt's parent chain deletes them with the form. A segmented picker is also here, built
 * from checkable buttons in an exclusive group.
 */
#include "Kelvo/Settings/SettingsForm.h"

#include "Kelvo/Chrome/ChromeText.h"

#include <Editor/Localized.h>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo::SettingsForm {

namespace {

constexpr int rowMinimumHeight = 34;

// The rounded card behind a section's rows.
class Card final : public QWidget {
public:
    explicit Card(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Insetting by half a pixel centres the one-pixel border within the outermost pixels. For
        // a card 200 wide the outline runs from 0.5 to 199.5, so the stroke covers 0 to 1 and 199
        // to 200 and is not clipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QColor fill = palette().color(QPalette::Base);
        painter.fillPath(shape, fill);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.1f);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
};

// The hairline between two rows of a card.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.08f);
        painter.fillRect(rect(), line);
    }
};

} // namespace

QString localized(const char* key)
{
    return Editor::Localized::string(QString::fromUtf8(key));
}

void makeSecondary(QWidget* widget)
{
    // Setting a role instead of a fixed colour lets the text follow palette changes, such as a
    // switch to dark mode.
    widget->setForegroundRole(QPalette::PlaceholderText);
}

void makeNote(QLabel* label)
{
    label->setFont(ChromeText::systemFont(12));
    label->setWordWrap(true);
    makeSecondary(label);
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    makeNote(label);
    return label;
}

Form::Form(QWidget* parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_sections(new QVBoxLayout(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form shows the window's background, not a field's.
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    m_content->setBackgroundRole(QPalette::Window);
    m_sections->setContentsMargins(20, 4, 20, 20);
    m_sections->setSpacing(18);
    // The trailing stretch takes up spare height, so a short form stays at the top.
    m_sections->addStretch(1);
    setWidget(m_content);
}

Section* Form::addSection(const QString& title)
{
    auto* section = new Section(title, m_content);
    // The stretch must stay last, so a section goes in just before it: with two sections the count
    // is 3 and the new one gets index 2.
    m_sections->insertWidget(m_sections->count() - 1, section);
    return section;
}

Section::Section(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_card(new Card(this))
    , m_rows(new QVBoxLayout(m_card))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Without a title there is no header label, and the card alone fills the section.
    if (!title.isEmpty()) {
        m_header = new QLabel(title, this);
        m_header->setFont(ChromeText::systemFont(12, QFont::DemiBold));
        m_header->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(m_header);
    }
    m_rows->setContentsMargins(12, 4, 12, 4);
    m_rows->setSpacing(0);
    layout->addWidget(m_card);
}

void Section::addDivider()
{
    // Called before each row is added, so no divider precedes the first or follows the last: three
    // rows make five items.
    if (m_rows->count() > 0)
        m_rows->addWidget(new Divider(m_card));
}

QLabel* Section::addRow(const QString& text, QWidget* control)
{
    auto* label = new QLabel(text);
    label->setFont(ChromeText::systemFont(13));
    // The visible label is a separate widget, so the control gets the text as its accessible name
    // too.
    label->setBuddy(control);
    control->setAccessibleName(text);
    addRow(label, control);
    return label;
}

void Section::addRow(QWidget* label, QWidget* control)
{
    addDivider();
    auto* row = new QWidget(m_card);
    row->setMinimumHeight(rowMinimumHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(12);
    label->setParent(row);
    // The label takes all the spare width, which pushes the control to the right edge at its own
    // size.
    layout->addWidget(label, 1);
    control->setParent(row);
    layout->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_rows->addWidget(row);
}

void Section::addWide(QWidget* widget)
{
    addDivider();
    auto* row = new QWidget(m_card);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 7, 0, 7);
    widget->setParent(row);
    layout->addWidget(widget);
    m_rows->addWidget(row);
}

SegmentedPicker::SegmentedPicker(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    for (int index = 0; index < labels.size(); ++index) {
        auto* segment = new QPushButton(labels[index], this);
        segment->setCheckable(true);
        // In a dialog, push buttons are otherwise auto-default and could be pressed by the Enter
        // key.
        segment->setAutoDefault(false);
        segment->setAccessibleName(labels[index]);
        // The group ID equals the position in the list, so IDs and indexes are interchangeable in
        // the methods below.
        m_group->addButton(segment, index);
        layout->addWidget(segment);
        m_segments << segment;
    }
    // idClicked follows clicks, not setChecked(), so setCurrentIndex() does not emit activated.
    // Clicking the segment that is already checked does emit it again.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::activated);
}

int SegmentedPicker::currentIndex() const
{
    // This is -1 until a segment is checked.
    return m_group->checkedId();
}

void SegmentedPicker::setCurrentIndex(int index)
{
    // An index without a segment is ignored and the selection stays as it was.
    if (QAbstractButton* segment = m_group->button(index))
        segment->setChecked(true);
}

QAbstractButton* SegmentedPicker::segment(int index) const
{
    // An index out of range gives a null pointer.
    return m_segments.value(index);
}

} // namespace Kelvo::SettingsForm
