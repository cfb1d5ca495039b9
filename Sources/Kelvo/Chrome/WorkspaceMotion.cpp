#include "Kelvo/Chrome/WorkspaceMotion.h"

#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>

namespace Kelvo::WorkspaceMotion {

int navigation()
{
    return Platform::Accessibility::shared().duration(navigationMilliseconds);
}

void crossFade(QWidget* area, int milliseconds)
{
    if (!area || milliseconds <= 0 || !area->isVisible() || area->size().isEmpty())
        return;
    // A fade already running shows a picture of the area as it was: take the
    // picture without it, and let it go.
    for (QLabel* old : area->findChildren<QLabel*>(QStringLiteral("WorkspaceCrossFade"), Qt::FindDirectChildrenOnly))
        old->hide();
    const QPixmap before = area->grab();
    auto* ghost = new QLabel(area);
    ghost->setObjectName(QStringLiteral("WorkspaceCrossFade"));
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->setPixmap(before);
    ghost->setGeometry(area->rect());
    auto* effect = new QGraphicsOpacityEffect(ghost);
    ghost->setGraphicsEffect(effect);
    ghost->show();
    ghost->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", ghost);
    fade->setDuration(milliseconds);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(curve());
    QObject::connect(fade, &QPropertyAnimation::finished, ghost, &QObject::deleteLater);
    fade->start();
}

} // namespace Kelvo::WorkspaceMotion
