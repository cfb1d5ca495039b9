#pragma once

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace Kelvo {

// The About tab: the application's icon, name, version and description, the
// parts it is built from, and buttons that show its themes and support
// folders in the file manager. It reads no settings and changes nothing.
class AboutTab final : public QWidget {
    Q_OBJECT

public:
    // `openURL` shows a folder; none: `QDesktopServices::openUrl`.
    explicit AboutTab(std::function<void(const QUrl&)> openURL = {}, QWidget* parent = nullptr);

    QLabel& version() const { return *m_version; }
    QLabel& description() const { return *m_description; }
    const QList<QLabel*>& credits() const { return m_credits; }
    QPushButton& themesFolderButton() const { return *m_themesFolder; }
    QPushButton& supportFolderButton() const { return *m_supportFolder; }

private:
    std::function<void(const QUrl&)> m_openURL;
    QLabel* m_version;
    QLabel* m_description;
    QList<QLabel*> m_credits;
    QPushButton* m_themesFolder;
    QPushButton* m_supportFolder;
};

} // namespace Kelvo
