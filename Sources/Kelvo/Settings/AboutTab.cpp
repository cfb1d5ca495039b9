/*
 * Builds a static page, centred from top to bottom, with the application's icon, name, version,
 * description and credits above two folder buttons. The constructor does all the work: it creates
 * the labels and buttons, hands them to layouts that make the tab their owner, and keeps pointers
 * for the accessors in the header. After that the page acts only on a click, which passes a local
 * folder's URL to the stored `openURL` function.
 */
#include "Kelvo/Settings/AboutTab.h"

#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Settings/SettingsForm.h"

#include <Editor/Localized.h>
#include <Editor/Model/KelvoPaths.h>

#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

// The label is made without a parent, so the caller must add it to a layout, which then takes
// ownership.
QLabel* aboutLine(const QString& text, int size)
{
    auto* label = new QLabel(text);
    label->setFont(ChromeText::systemFont(size));
    SettingsForm::makeSecondary(label);
    return label;
}

} // namespace

AboutTab::AboutTab(std::function<void(const QUrl&)> openURL, QWidget* parent)
    : QWidget(parent)
    , m_openURL(std::move(openURL))
{
    // An empty std::function throws when it is called, so the fallback is set before the buttons
    // can use it.
    if (!m_openURL)
        m_openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    // This stretch and the equal one at the end share the spare height, which keeps the block in
    // the middle.
    layout->addStretch(1);

    // The application's icon, or an empty square of the same size.
    auto* icon = new QLabel;
    // The fixed size keeps the space when there is no icon to show.
    icon->setFixedSize(80, 80);
    icon->setAccessibleName(Editor::Localized::string(QStringLiteral("Kelvo")));
    const QIcon applicationIcon = QApplication::windowIcon();
    if (!applicationIcon.isNull())
        icon->setPixmap(applicationIcon.pixmap(QSize(80, 80), devicePixelRatioF()));
    // An icon may supply a pixmap smaller than the one asked for; scaling makes it fill the 80 by
    // 80 square.
    icon->setScaledContents(true);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto* name = new QLabel(Editor::Localized::string(QStringLiteral("Kelvo")));
    name->setFont(ChromeText::systemFont(17, QFont::DemiBold));
    layout->addWidget(name, 0, Qt::AlignHCenter);

    m_version = aboutLine(
        Editor::Localized::string(QStringLiteral("Version %@"), {QString::fromUtf16(Editor::KelvoEditor::version)}),
        11);
    m_version->setObjectName(QStringLiteral("settings.about.version"));
    layout->addWidget(m_version, 0, Qt::AlignHCenter);

    m_description = aboutLine(Editor::Localized::string(QStringLiteral("An offline Markdown editor for Linux.")), 12);
    m_description->setObjectName(QStringLiteral("settings.about.description"));
    layout->addWidget(m_description, 0, Qt::AlignHCenter);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain line is drawn in the foreground colour, so this role sets its shade.
    line->setForegroundRole(QPalette::Mid);
    line->setFixedWidth(240);
    layout->addWidget(line, 0, Qt::AlignHCenter);

    // Left-aligned with each other while the rest is centred.
    auto* credits = new QWidget;
    auto* creditLines = new QVBoxLayout(credits);
    creditLines->setContentsMargins(0, 0, 0, 0);
    creditLines->setSpacing(3);
    for (const QString& credit :
         {QStringLiteral("MarkdownEngine — parsing, styling, tables, callouts"),
          QStringLiteral("KelvoMath — TeX layout and rasterising"), QStringLiteral("Highlighter — syntax colouring"),
          QStringLiteral("STIX fonts — the glyphs of mathematical symbols")}) {
        QLabel* label = aboutLine(Editor::Localized::string(credit), 11);
        creditLines->addWidget(label, 0, Qt::AlignLeft);
        m_credits << label;
    }
    layout->addWidget(credits, 0, Qt::AlignHCenter);

    m_themesFolder = new QPushButton(Editor::Localized::string(QStringLiteral("Open Themes Folder")));
    m_themesFolder->setObjectName(QStringLiteral("settings.about.themesFolder"));
    m_supportFolder = new QPushButton(Editor::Localized::string(QStringLiteral("Open Support Folder")));
    m_supportFolder->setObjectName(QStringLiteral("settings.about.supportFolder"));
    // Whether the folder exists is not examined: a missing one opens nothing.
    connect(m_themesFolder, &QPushButton::clicked, this,
            [this] { m_openURL(QUrl::fromLocalFile(Editor::KelvoPaths::themes().path())); });
    // As with the themes button, the path is asked for at the click, not when the tab is built.
    connect(m_supportFolder, &QPushButton::clicked, this,
            [this] { m_openURL(QUrl::fromLocalFile(Editor::KelvoPaths::support().path())); });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    for (QPushButton* button : {m_themesFolder, m_supportFolder}) {
        button->setFont(ChromeText::systemFont(11));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    // The row has no widget until it joins the tab's layout; this gives both buttons their parent.
    layout->addLayout(buttons);
    layout->addStretch(1);
}

} // namespace Kelvo
