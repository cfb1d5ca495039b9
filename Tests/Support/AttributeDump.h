#pragma once

#include <Platform/Text/TextAttributes.h>

#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <functional>

namespace KelvoTest {

// How a suite names the values that mean something to it: a theme's colours
// by role, fonts by what its tests tell apart.
struct AttributeNames {
    std::function<QString(const QColor&)> color = [](const QColor& c) { return c.name(QColor::HexArgb); };
    std::function<QString(const QFont&)> font = [](const QFont& f) { return QString::number(f.pointSizeF(), 'f', 2); };
    int decimals = 2; // of the other real numbers
};

// The attributes written as text, in key order: "font=15.00 bold,
// fg=marker, paragraphStyle=indent 24/0, Kelvo.attachment=picture 30x10",
// so that a failing styling test reads at a glance.
inline QString describe(const Platform::TextAttributes& attributes, const AttributeNames& names = {})
{
    QStringList parts;
    for (const auto& [key, value] : attributes) {
        const QString shown = std::visit(
            [&names](const auto& v) -> QString {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, bool>)
                    return v ? QStringLiteral("true") : QStringLiteral("false");
                else if constexpr (std::is_same_v<V, qint64>)
                    return QString::number(v);
                else if constexpr (std::is_same_v<V, double>)
                    return QString::number(v, 'f', names.decimals);
                else if constexpr (std::is_same_v<V, QString>)
                    return v;
                else if constexpr (std::is_same_v<V, QColor>)
                    return names.color(v);
                else if constexpr (std::is_same_v<V, QFont>)
                    return names.font(v);
                else if constexpr (std::is_same_v<V, QUrl>)
                    return v.toString();
                else if constexpr (std::is_same_v<V, Platform::TextParagraphStyle>)
                    return QStringLiteral("indent %1/%2").arg(v.firstLineHeadIndent()).arg(v.headIndent());
                else if constexpr (std::is_same_v<V, Platform::TextAttachmentPointer>)
                    return v ? QStringLiteral("picture %1x%2").arg(v->size().width()).arg(v->size().height())
                             : QStringLiteral("none");
                else
                    return QStringLiteral("…");
            },
            value);
        parts.append(key.name() + u'=' + shown);
    }
    return parts.join(u", ");
}

} // namespace KelvoTest
