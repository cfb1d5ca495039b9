#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace Kelvo {

// The dip a camera change makes where motion is reduced: the canvas drops to
// 0.6 opacity and eases back over 0.18 s; a newer dip cancels the running
// one. The opacity effect is on the canvas only during the dip.
class CameraFade : public QObject {
public:
    explicit CameraFade(QWidget* canvas, QObject* parent = nullptr);

    void start();
    double opacity() const { return m_opacity; }

private:
    QPointer<QWidget> m_canvas;
    double m_opacity = 1;
    quint64 m_number = 0; // the running dip's; a newer one cancels it
};

} // namespace Kelvo
