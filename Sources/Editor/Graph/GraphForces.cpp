/*
 * Supplies the force preset for a small neighbourhood and gives access to the adjustable forces
 * through the Parameter enum. Each parameter has a stable id, a localized label, a range, and a
 * way to read or write its field in a GraphForces value. A new parameter needs a case in each
 * switch and a place in allParameters().
 */
#include "Editor/Graph/GraphForces.h"

#include "Editor/Localized.h"

namespace Editor {

GraphForces GraphForces::local()
{
    // Starts from the defaults and overrides four fields, so the rest follow any change to the
    // standard values. Repulsion is weaker, distances are shorter and the centering is stronger.
    GraphForces forces;
    forces.repulsion = 1100;
    forces.linkDistance = 34;
    forces.tagDistance = 40;
    forces.centering = 0.05;
    return forces;
}

const QList<GraphForces::Parameter>& GraphForces::allParameters()
{
    // Built on first use and kept for the program's life, so the returned reference stays valid.
    // parameter() searches this list too.
    static const QList<Parameter> all{Parameter::repulsion, Parameter::linkDistance, Parameter::centering};
    return all;
}

QString GraphForces::id(Parameter parameter)
{
    switch (parameter) {
    case Parameter::repulsion:
        return QStringLiteral("repulsion");
    case Parameter::linkDistance:
        return QStringLiteral("linkDistance");
    case Parameter::centering:
        return QStringLiteral("centering");
    }
    return {};
}

std::optional<GraphForces::Parameter> GraphForces::parameter(const QString& id)
{
    for (Parameter candidate : allParameters()) {
        if (GraphForces::id(candidate) == id)
            return candidate;
    }
    return std::nullopt;
}

QString GraphForces::label(Parameter parameter)
{
    switch (parameter) {
    case Parameter::repulsion:
        return Localized::string(QStringLiteral("Repulsion"));
    case Parameter::linkDistance:
        return Localized::string(QStringLiteral("Link Distance"));
    case Parameter::centering:
        return Localized::string(QStringLiteral("Centering"));
    }
    return {};
}

std::pair<double, double> GraphForces::range(Parameter parameter)
{
    switch (parameter) {
    case Parameter::repulsion:
        return {400, 12000};
    case Parameter::linkDistance:
        return {20, 220};
    case Parameter::centering:
        // The upper end equals the centering that local() sets, so raising that preset means
        // widening this range as well.
        return {0, 0.05};
    }
    return {0, 0};
}

double GraphForces::value(Parameter parameter, const GraphForces& forces)
{
    switch (parameter) {
    case Parameter::repulsion:
        return forces.repulsion;
    case Parameter::linkDistance:
        return forces.linkDistance;
    case Parameter::centering:
        return forces.centering;
    }
    return 0;
}

void GraphForces::apply(Parameter parameter, double value, GraphForces& forces)
{
    switch (parameter) {
    case Parameter::repulsion:
        forces.repulsion = value;
        break;
    case Parameter::linkDistance:
        // Leaves `tagDistance` as it is; the two distances are independent fields.
        forces.linkDistance = value;
        break;
    case Parameter::centering:
        forces.centering = value;
        break;
    }
}

} // namespace Editor
