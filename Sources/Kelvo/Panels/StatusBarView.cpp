#include "Kelvo/Panels/StatusBarView.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/SideColumnModels/BacklinksModel.h"
#include "Kelvo/Panels/StatusItems.h"
#include "Kelvo/State/OpenDocument.h"
#include "Kelvo/State/StatusLine.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/DisplayNames.h>

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>

namespace Kelvo {

namespace {

// The unsaved mark: a filled circle, 6 × 6 points, without text.
class UnsavedMark final : public QWidget {
public:
    explicit UnsavedMark(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("UnsavedMark"));
        setFixedSize(6, 6);
    }
    QColor ink;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(rect());
    }
};

} // namespace

StatusBarView::StatusBarView(StatusLine& status, BacklinksModel& backlinks, Editor::EditorSettings& settings,
                             Editor::ThemeLibrary& themes, Platform::Scheduler& scheduler,
                             std::function<void()> checkDisk, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_settings(settings)
    , m_themes(themes)
    , m_scheduler(scheduler)
    , m_checkDisk(std::move(checkDisk))
{
    setObjectName(QStringLiteral("StatusBarView"));
    setAccessibleName(objectName());
    setFixedHeight(height);
    setFont(ChromeText::systemFontInPoints(11));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(16, 0, 16, 0);
    m_layout->setSpacing(14);

    m_caret = new CaretLineLabel(this);
    m_backlinks = new BacklinkCountButton(
        backlinks, [&settings] { settings.setOutlineVisible(true); }, this);
    m_pending = new QToolButton(this);
    m_pending->setObjectName(QStringLiteral("PendingReferenceButton"));
    m_pending->setAutoRaise(true);
    m_pending->setFocusPolicy(Qt::NoFocus);
    m_pending->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pending->setToolTip(Editor::Localized::string(
        QStringLiteral("References will update when these files are available locally and editing conflicts are "
                       "resolved. Click to check again.")));
    connect(m_pending, &QToolButton::clicked, this, [this] {
        if (m_checkDisk)
            m_checkDisk();
    });
    m_error = new PanelPieces::SymbolLabel(Editor::KelvoSymbol::warning, this);
    m_error->setObjectName(QStringLiteral("LoadErrorLabel"));
    m_error->setElidesInMiddle(true);
    m_unsaved = new UnsavedMark(this);
    m_file = new PanelPieces::SymbolLabel(Editor::KelvoSymbol::document, this);
    m_file->setObjectName(QStringLiteral("StatusFileLabel"));
    m_file->setElidesInMiddle(true);
    m_message = new PanelPieces::SymbolLabel(QStringLiteral("info.circle"), this);
    m_message->setObjectName(QStringLiteral("StatusMessageLabel"));
    // A reason is a sentence: cut in its middle it says nothing.
    m_message->setShortensLongestWords(true);
    m_message->hide();

    m_layout->addWidget(m_caret);
    m_layout->addWidget(m_backlinks);
    m_layout->addWidget(m_pending);
    // Its own width, the stretch after it taking the rest: a stretch on
    // the message too would halve the room and cut a long one short.
    m_layout->addWidget(m_message);
    m_layout->addStretch(1);
    m_layout->addWidget(m_error);
    m_layout->addWidget(m_unsaved);
    m_layout->addWidget(m_file, 0);

    for (const auto signal :
         {&Editor::EditorSettings::wordCountVisibleChanged, &Editor::EditorSettings::showsLineNumbersChanged})
        connect(&settings, signal, this, &StatusBarView::refresh);
    connect(&status, &StatusLine::pendingReferenceFilesChanged, this, &StatusBarView::refresh);
    // Announced on every assignment: the same failure twice shows twice.
    connect(&status, &StatusLine::messageChanged, this, &StatusBarView::showMessage);
    connect(&themes, &Editor::ThemeLibrary::changed, this, &StatusBarView::refresh);
    connect(&Platform::Accessibility::shared(), &Platform::Accessibility::changed, this, &StatusBarView::refresh);
    refresh();
}

StatusBarView::~StatusBarView() = default;

void StatusBarView::setDocument(OpenDocument* document)
{
    if (document == m_document)
        return;
    m_document = document;
    // The statistics label belongs to one note: another note gets a new one
    // with its own figures at once.
    delete m_statistics;
    m_statistics = nullptr;
    if (document) {
        m_statistics = new StatusStatisticsLabel(*document, m_scheduler, this);
        m_layout->insertWidget(0, m_statistics);
    }
    observeDocument();
    refresh();
}

void StatusBarView::observeDocument()
{
    for (const auto& connection : m_documentConnections)
        disconnect(connection);
    m_documentConnections.clear();
    if (!m_document)
        return;
    m_documentConnections << connect(m_document, &OpenDocument::loadErrorChanged, this, &StatusBarView::refresh);
    // Typing flips the flag after every save: only the mark follows it.
    m_documentConnections << connect(m_document, &OpenDocument::isDirtyChanged, this,
                                     &StatusBarView::refreshUnsavedMark);
    m_documentConnections << connect(m_document, &OpenDocument::fileChanged, this, &StatusBarView::refresh);
}

void StatusBarView::refresh()
{
    const Editor::KelvoTheme theme = m_themes.current();
    const bool contrast = Platform::Accessibility::shared().increaseContrast();
    const QColor secondary = ChromeColors::secondaryInk(&theme, contrast);
    // Kept for the paints: the statistics label repaints the bar under it
    // as typing changes the count. A theme that names no surface gets its
    // own appearance's, never the desktop's: its ink is the theme's.
    m_surface = ChromeColors::surface(&theme);
    const Editor::EditorSettings& settings = m_settings;
    PanelPieces::setInk(this, secondary);

    if (m_statistics) {
        m_statistics->setInk(secondary);
        m_statistics->setVisible(settings.wordCountVisible());
    }
    m_caret->setInk(secondary);
    m_caret->setCaret(m_document ? &m_document->caretState() : nullptr);
    m_caret->setVisible(settings.showsLineNumbers() && m_document);
    m_backlinks->setInk(secondary);

    const int pending = m_status.pendingReferenceFiles();
    m_pending->setVisible(pending >= 1);
    // Words with the count: a bare number beside a turning arrow says nothing.
    m_pending->setText(Editor::Localized::string(QStringLiteral("Updating links in %lld notes"), {qlonglong(pending)}));
    m_pending->setIcon(ChromePainting::symbolPixmap(QStringLiteral("clock.arrow.circlepath"), 12, secondary));
    m_pending->setAccessibleName(
        Editor::Localized::string(QStringLiteral("Reference updates pending: %lld files"), {qlonglong(pending)}));
    PanelPieces::setInk(m_pending, secondary);

    // An error wins over the unsaved mark.
    const std::optional<QString> error = m_document ? m_document->loadError() : std::nullopt;
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    m_error->setToolTip(error.value_or(QString()));
    m_error->setInk(Platform::systemColor(Platform::SystemColor::systemOrange));
    refreshUnsavedMark();
    static_cast<UnsavedMark*>(m_unsaved)->ink = secondary;

    m_message->setInk(secondary);
    m_file->setVisible(m_document);
    m_file->setInk(secondary);
    m_file->setText(m_document ? Platform::DisplayNames::shown(m_document->url().lastPathComponent()) : QString());
    m_file->setToolTip(m_document ? Platform::DisplayNames::shown(m_document->url().path()) : QString());
    giveMessageRoom();
    update();
}

void StatusBarView::giveMessageRoom()
{
    // A message shows for a few seconds and is read once: it takes the room
    // it needs before the file name, which gives way down to a few letters
    // (its whole path is its tooltip, and it has its room back after).
    // A cap, not a minimum: the bar never holds its window wider.
    if (!m_showsMessage) {
        m_file->setMaximumWidth(QWIDGETSIZE_MAX);
        return;
    }
    int others = 0;
    int shown = 0;
    for (int index = 0; index < m_layout->count(); ++index) {
        QWidget* widget = m_layout->itemAt(index)->widget();
        if (!widget || widget->isHidden() || widget == m_message || widget == m_file)
            continue;
        others += widget->sizeHint().width();
        ++shown;
    }
    const QMargins margins = m_layout->contentsMargins();
    const int room = width() - margins.left() - margins.right() - others - m_layout->spacing() * (shown + 2)
                     - m_message->sizeHint().width();
    m_file->setMaximumWidth(std::max(m_file->shortestWidth(), room));
}

void StatusBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    giveMessageRoom();
}

void StatusBarView::showMessage()
{
    // One line: a name the message quotes shows its line breaks and controls
    // written out, as the file label does.
    const QString text = Platform::DisplayNames::shown(m_status.messageText());
    m_message->setText(text);
    m_message->setToolTip(text);
    m_message->setAccessibleName(text);
    m_messageEnd.cancel();
    if (text.isEmpty()) {
        setShowsMessage(false);
        return;
    }
    setShowsMessage(true);
    m_messageEnd
        = m_scheduler.schedule(Platform::Scheduler::seconds(messageDuration), [this] { setShowsMessage(false); });
}

void StatusBarView::setShowsMessage(bool shows)
{
    m_message->setVisible(shows);
    const bool changed = std::exchange(m_showsMessage, shows) != shows;
    giveMessageRoom();
    if (changed)
        emit showsMessageChanged();
}

void StatusBarView::refreshUnsavedMark()
{
    // An error wins over the unsaved mark.
    m_unsaved->setVisible(m_document && !m_document->loadError() && m_document->isDirty());
}

void StatusBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_surface);
}

} // namespace Kelvo
