#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QVBoxLayout;

// The grouped form the settings panes are made of: titled sections of rows on
// a rounded card, each row a label with its control on the trailing side,
// and callout notes in the secondary ink. Colours come from the window's
// palette, so a theme change reaches every pane at once.
namespace Kelvo::SettingsForm {

// The text of an English key in the interface language (`Localized::string`).
QString localized(const char* key);

// The callout font (12 points) in the secondary ink.
void makeNote(QLabel* label);
QLabel* note(const QString& text, QWidget* parent = nullptr);
// Text in the palette's secondary ink (it follows the window's theme).
void makeSecondary(QWidget* widget);

class Section;

// A pane: sections top to bottom in a column that scrolls when the window
// is too short for it.
class Form : public QScrollArea {
    Q_OBJECT

public:
    explicit Form(QWidget* parent = nullptr);

    // A section with a header, or without one for an empty title.
    Section* addSection(const QString& title);

private:
    QWidget* m_content;
    QVBoxLayout* m_sections;
};

// One card of rows under an optional header.
class Section : public QWidget {
    Q_OBJECT

public:
    explicit Section(const QString& title, QWidget* parent = nullptr);

    QLabel* header() const { return m_header; }
    // The label on the leading side, the control on the trailing side; the
    // control is named for accessibility tools after the label.
    QLabel* addRow(const QString& label, QWidget* control);
    // A row whose label is a widget of its own (a two-line mode label).
    void addRow(QWidget* label, QWidget* control);
    // A row that is all one widget (a preview, a note, a row of buttons).
    void addWide(QWidget* widget);

private:
    void addDivider();

    QLabel* m_header = nullptr;
    QWidget* m_card;
    QVBoxLayout* m_rows;
};

// Choices side by side, exactly one selected: checkable buttons in one
// exclusive group. `activated` is sent for the user's choice only.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(const QStringList& labels, QWidget* parent = nullptr);

    int currentIndex() const;
    // Selects without sending `activated`.
    void setCurrentIndex(int index);
    QAbstractButton* segment(int index) const;
    int count() const { return int(m_segments.size()); }

signals:
    void activated(int index);

private:
    QButtonGroup* m_group;
    QList<QAbstractButton*> m_segments;
};

} // namespace Kelvo::SettingsForm
