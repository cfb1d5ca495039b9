#pragma once

#include "Kelvo/State/AppAlert.h"

#include <Editor/Model/MarkdownFileError.h>

#include <QtCore/QString>

#include <functional>

namespace Kelvo {

// How a controller tells the user what went wrong: an alert of the main
// window, or a failure said in the status line and in an alert under a title.
struct Reporting {
    std::function<void(AppAlert)> alert;
    std::function<void(const Editor::MarkdownFileError& error, const QString& title)> fileError;
    std::function<void(const QString& description, const QString& title)> failure;
};

} // namespace Kelvo
