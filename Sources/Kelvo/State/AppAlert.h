#pragma once

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace Kelvo {

// The title of the alert for a file operation (create, move, copy, trash,
// write) that failed, wherever it was asked for.
inline const QString couldNotCompleteFileOperation = QStringLiteral("Could Not Complete File Operation");

// The alert the main window shows with one "OK" button. Each alert made is a
// new one (its id), yet two alerts saying the same thing compare equal.
struct AppAlert {
    QUuid id = QUuid::createUuid();
    QString title;
    std::optional<QString> message;

    AppAlert() = default;
    AppAlert(QString title, std::optional<QString> message)
        : title(std::move(title))
        , message(std::move(message))
    {
    }

    friend bool operator==(const AppAlert& a, const AppAlert& b)
    {
        return a.title == b.title && a.message == b.message;
    }
};

} // namespace Kelvo
