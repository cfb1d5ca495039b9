#pragma once

#include <QtCore/QObject>

namespace Kelvo {

// The graph screen's view state (camera and selection), in its initial state;
// its fields come with the graph screen.
class GraphViewState final : public QObject {
    Q_OBJECT

public:
    explicit GraphViewState(QObject* parent = nullptr) : QObject(parent) {}
};

} // namespace Kelvo
