#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>
#include <utility>

namespace Editor {

// The parameters of the force layout. `standard` lays out the full graph,
// `local` the open note's small neighbourhood.
struct GraphForces {
    double repulsion = 3200;
    double linkDistance = 70;
    double linkStrength = 0.06;
    double tagDistance = 96;
    double centering = 0.008;
    double friction = 0.6;
    double coolingStepsPerNode = 3;
    // Past this a bigger graph cools no slower: 3,000 notes at 3 steps each
    // kept a core busy for minutes for a picture long since still to the eye.
    double maximumCoolingSteps = 900;
    double travelLimit = 160;
    double velocityScale = 0.6;
    double softening = 120;
    double theta = 0.5;
    double settledAlpha = 0.02;
    int stepsPerFrame = 2;      // at 60 Hz; read by the runner
    double frameBudget = 0.006; // seconds per frame; read by the runner

    static GraphForces standard() { return {}; }
    static GraphForces local();

    // The three the user adjusts with sliders.
    enum class Parameter { repulsion, linkDistance, centering };
    static const QList<Parameter>& allParameters();
    static QString id(Parameter parameter);
    static std::optional<Parameter> parameter(const QString& id);
    static QString label(Parameter parameter);
    static std::pair<double, double> range(Parameter parameter); // closed
    static double value(Parameter parameter, const GraphForces& forces);
    // Not clamped to the range: the slider keeps the value in it.
    static void apply(Parameter parameter, double value, GraphForces& forces);

    friend bool operator==(const GraphForces&, const GraphForces&) = default;
};

} // namespace Editor
