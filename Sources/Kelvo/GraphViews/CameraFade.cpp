/*
 * Lowers a widget's opacity in one step, then animates it back to full and removes the effect.
 * Each start takes a new number, and the deferred callbacks of an earlier start see that theirs is
 * out of date and do nothing.
 */
#include "Kelvo/GraphViews/CameraFade.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QGraphicsOpacityEffect>

namespace Kelvo {

CameraFade::CameraFade(QWidget* canvas, QObject* parent)
    : QObject(parent)
    , m_canvas(canvas)
{
}

void CameraFade::start()
{
    if (!m_canvas)
        return;
    const quint64 number = ++m_number;
    m_opacity = 0.6;
    auto* effect = new QGraphicsOpacityEffect(m_canvas);
    effect->setOpacity(m_opacity);
    // The widget owns the effect and deletes the one it replaces.
    m_canvas->setGraphicsEffect(effect);
    const QPointer<CameraFade> fade(this);
    // The easing begins only once control is back in the event loop, after the dip has been set.
    QTimer::singleShot(0, this, [fade, number] {
        if (!fade || fade->m_number != number || !fade->m_canvas)
            return;
        auto* animation = new QVariantAnimation(fade);
        animation->setStartValue(0.6);
        animation->setEndValue(1.0);
        animation->setDuration(180);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, fade, [fade, number](const QVariant& value) {
            if (fade->m_number != number || !fade->m_canvas)
                return;
            fade->m_opacity = value.toDouble();
            // Looked up afresh, since the effect made in start may have been deleted by a
            // replacement.
            if (auto* current = qobject_cast<QGraphicsOpacityEffect*>(fade->m_canvas->graphicsEffect()))
                current->setOpacity(fade->m_opacity);
        });
        connect(animation, &QVariantAnimation::finished, fade, [fade, number] {
            if (fade->m_number != number || !fade->m_canvas)
                return;
            fade->m_opacity = 1;
            // Passing null removes and deletes the effect.
            fade->m_canvas->setGraphicsEffect(nullptr);
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace Kelvo
