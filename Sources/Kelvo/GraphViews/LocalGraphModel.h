#pragma once

#include <QtCore/QObject>

namespace Kelvo {

// The local graph panel's model, in its initial state; its fields come with
// the panel.
class LocalGraphModel final : public QObject {
    Q_OBJECT

public:
    explicit LocalGraphModel(QObject* parent = nullptr) : QObject(parent) {}
};

} // namespace Kelvo
