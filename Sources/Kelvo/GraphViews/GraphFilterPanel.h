#pragma once

#include "Kelvo/GraphViews/GraphFloatingSurface.h"

#include <Editor/Graph/GraphForces.h>
#include <Editor/Graph/GraphStyle.h>

#include <QtCore/QMap>
#include <QtCore/QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace Editor {
class GraphLayoutModel;
}

namespace Kelvo {

// The graph screen's floating panel of what the graph shows (tags, notes not
// written yet, notes without links, one folder or all) and the three
// adjustable forces. It keeps no state: every control reads the graph model
// and writes back to it at once, sliders on every move.
class GraphFilterPanel final : public GraphFloatingSurface {
    Q_OBJECT

public:
    // Slider positions per range: fine enough that a drag looks continuous.
    static constexpr int sliderSteps = 10000;

    GraphFilterPanel(Editor::GraphLayoutModel& graph, std::function<void()> onClose, QWidget* parent = nullptr);

    void setStyle(const Editor::GraphStyle& style);

    // 100 and up without decimals, 1 up to 100 with one, anything else
    // (below 1, negative, not a number) with three.
    static QString formatted(double value);
    static int sliderPosition(Editor::GraphForces::Parameter parameter, double value);
    static double sliderValue(Editor::GraphForces::Parameter parameter, int position);

    QCheckBox* toggle(const QString& identifier) const;
    QComboBox* folderPicker() const { return m_folders; }
    QSlider* slider(Editor::GraphForces::Parameter parameter) const { return m_sliders.value(parameter); }
    QLabel* valueText(Editor::GraphForces::Parameter parameter) const { return m_values.value(parameter); }

private:
    void read();

    QPointer<Editor::GraphLayoutModel> m_graph;
    std::function<void()> m_onClose;
    Editor::GraphStyle m_style = Editor::GraphStyle::standard();
    QList<QCheckBox*> m_toggles;
    QComboBox* m_folders = nullptr;
    QMap<Editor::GraphForces::Parameter, QSlider*> m_sliders;
    QMap<Editor::GraphForces::Parameter, QLabel*> m_values;
    QList<QLabel*> m_titles;     // "Filters", "Show", "Layout"
    QList<QWidget*> m_plainText; // labels in the text colour
    QWidget* m_divider = nullptr;
    bool m_reading = false;
};

} // namespace Kelvo
