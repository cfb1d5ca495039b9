#include "Kelvo/Chrome/WorkspaceMotion.h"

#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

namespace Kelvo::WorkspaceMotion {

namespace {

// The picture from before a change, drawn at a falling opacity straight from
// its pixmap: a graphics effect would draw the whole area into a pixmap of
// its own on every frame of the fade first.
class FadingPicture final : public QLabel {
public:
    FadingPicture(const QPixmap& picture, QWidget* area)
        : QLabel(area)
        , m_picture(picture)
    {
        setObjectName(QStringLiteral("WorkspaceCrossFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(area->rect());
    }

    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1.0;
};

} // namespace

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
    auto* ghost = new FadingPicture(before, area);
    ghost->show();
    ghost->raise();
    auto* fade = new QVariantAnimation(ghost);
    QObject::connect(fade, &QVariantAnimation::valueChanged, ghost,
                     [ghost](const QVariant& opacity) { ghost->setOpacity(opacity.toDouble()); });
    fade->setDuration(milliseconds);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(curve());
    QObject::connect(fade, &QVariantAnimation::finished, ghost, &QObject::deleteLater);
    fade->start();
}

} // namespace Kelvo::WorkspaceMotion
