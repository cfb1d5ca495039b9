#pragma once

#include "Kelvo/State/AppAlert.h"
#include "Kelvo/State/PendingAlert.h"
#include "Kelvo/State/StatusLine.h"

#include <Editor/Localized.h>
#include <Editor/Model/MarkdownFileError.h>

#include <QtCore/QString>

namespace Kelvo {

// How a controller tells the user what went wrong: an alert of the main
// window, or a failure said in the status line and in an alert under a title.
struct Reporting {
    PendingAlert& alerts;
    StatusLine& statusLine;

    void alert(AppAlert alert) const { alerts.setAlert(std::move(alert)); }
    void fileError(const Editor::MarkdownFileError& error, const QString& title) const
    {
        failure(error.localizedDescription(), title);
    }
    // The description in the status line and in an alert under the title.
    void failure(const QString& description, const QString& title) const
    {
        statusLine.setMessage(description);
        alert(AppAlert(Editor::Localized::string(title), description));
    }
};

} // namespace Kelvo
