#pragma once

#include <QtCore/QObject>

namespace Kelvo {

// The side column beside the editor (outline and backlinks), in its initial
// state; its contents come with the side column itself.
class EditorSide final : public QObject {
    Q_OBJECT

public:
    explicit EditorSide(QObject* parent = nullptr) : QObject(parent) {}
};

} // namespace Kelvo
