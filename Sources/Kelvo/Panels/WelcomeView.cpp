/*
 * Builds the home page once and afterwards replaces only its recent notes part. The constructor
 * lays out masthead, buttons, an empty holder for the recent notes and the shortcut row, then
 * calls refresh to fill the holder. A reported change either schedules a refresh or, while the
 * page is hidden, sets a flag that the next show event acts on. refresh swaps the grid or the
 * empty state when the list differs from the one on screen, and applyInk colours the text again
 * after each rebuild and each theme change.
 */
#include "Kelvo/Panels/WelcomeView.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Menus/KeyEquivalent.h"
#include "Kelvo/Panels/PanelPieces.h"
#include "Kelvo/Panels/RecentDocumentsGrid.h"
#include "Kelvo/Shell/BuiltViews.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

QString localized(const char* key)
{
    return Editor::Localized::string(QString::fromUtf8(key));
}

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A column of widgets, each centred horizontally.
QWidget* centredRow(const QList<QWidget*>& widgets, int spacing, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Equal stretches at both ends share the spare width, which keeps the widgets in the middle.
    layout->addStretch(1);
    for (QWidget* widget : widgets) {
        // The row becomes the owner here, so callers may pass widgets made without a parent.
        widget->setParent(row);
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return row;
}

} // namespace

// --- Artwork and key caps ---

WelcomeArtwork::WelcomeArtwork(const QString& name, const QString& fallback, QSize size, QWidget* parent)
    : QWidget(parent)
    , m_fallback(fallback)
{
    setFixedSize(size);
    // The double-size picture is tried first and the plain one second; the first that loads ends
    // the loop. If neither loads, the image stays null and paintEvent draws the fallback symbol.
    for (const QString& file : {QStringLiteral("Artwork/") + name + QStringLiteral("@2x.png"),
                                QStringLiteral("Artwork/") + name + QStringLiteral(".png")}) {
        if (const auto path = Editor::Localized::url(file); path && m_image.load(*path))
            break;
    }
}

void WelcomeArtwork::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        // Scales to the largest size that fits without distortion, then splits the rest evenly: a
        // 200 by 100 picture in a 72 by 56 frame becomes 72 by 36, drawn 10 below the top.
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                          m_image);
        return;
    }
    const QRectF inner = QRectF(rect()).adjusted(16, 16, -16, -16);
    // The symbol gets a square as large as the shorter inner side: a 72 by 56 frame leaves 40 by
    // 24 inside the inset, so the square is 24 wide and centred.
    const double side = std::min(inner.width(), inner.height());
    ChromePainting::paintSymbol(painter,
                                QRectF(inner.center().x() - side / 2, inner.center().y() - side / 2, side, side),
                                m_fallback, ChromeColors::accent(nullptr));
}

ShortcutHint::ShortcutHint(const QString& keys, QWidget* parent)
    : QWidget(parent)
    , m_keys(keys)
{
    setObjectName(QStringLiteral("ShortcutHint"));
    setFont(ChromeText::systemFontInPoints(10, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Only a reminder: the menu item is what assistive technology reads.
    setAccessibleName(QString());
}

QSize ShortcutHint::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The text is drawn centred, so the additions leave 5 at the left and right and 2 above and
    // below. With the fixed size policy a layout gives the widget exactly this size.
    return {metrics.horizontalAdvance(m_keys) + 10, metrics.height() + 4};
}

void ShortcutHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    painter.setPen(QPen(ChromeColors::withAlpha(ink, 0.35), 0.75));
    painter.setBrush(ChromeColors::withAlpha(ink, 0.06));
    // A pen straddles its path, so without the half-unit inset the outer part of the 0.75 wide
    // outline would be clipped at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, m_keys);
}

// --- Home page ---

WelcomeView::WelcomeView(Editor::ThemeLibrary& themes, Actions actions, QWidget* parent)
    : QScrollArea(parent)
    , m_themes(themes)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("WelcomeView"));
    setAccessibleName(objectName());
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(28, 30, 28, 30);
    m_content = new QWidget(page);
    // In a viewport 1200 wide the side margins leave 1144, of which the content may take at most
    // 900; the remainder is shared by both sides.
    m_content->setMaximumWidth(contentWidth);
    pageLayout->addWidget(m_content, 1, Qt::AlignTop | Qt::AlignHCenter);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    // Masthead.
    auto* masthead = new QWidget(m_content);
    auto* mastheadLayout = new QVBoxLayout(masthead);
    mastheadLayout->setContentsMargins(0, 0, 0, 0);
    mastheadLayout->setSpacing(8);
    mastheadLayout->addWidget(
        new WelcomeArtwork(QStringLiteral("welcome-spark"), Editor::KelvoSymbol::newDocument, QSize(72, 56), masthead),
        0, Qt::AlignHCenter);
    // The product name stays as written: it is no localization key of ours.
    mastheadLayout->addWidget(
        textLabel(QStringLiteral("Kelvo"), ChromeText::systemFontInPoints(26, QFont::Medium), masthead));
    auto* subtitle = textLabel(localized("Choose a document on the left, or create one."),
                               ChromeText::systemFontInPoints(13), masthead);
    subtitle->setWordWrap(true);
    // Labels in this list live as long as the page, so applyInk can keep plain pointers to them.
    // Labels that refresh deletes must not be added, or the pointers would dangle.
    m_secondaryLabels << subtitle;
    mastheadLayout->addWidget(subtitle);
    column->addWidget(masthead);

    // Actions.
    m_newDocument
        = new QPushButton(Editor::KelvoSymbol::icon(Editor::KelvoSymbol::newDocument), localized("New Document"));
    m_newDocument->setObjectName(QStringLiteral("NewDocumentButton"));
    m_newDocument->setToolTip(localized("New Document"));
    m_newDocument->setDefault(true);
    m_openFolder
        = new QPushButton(Editor::KelvoSymbol::icon(Editor::KelvoSymbol::openFolder), localized("Open Folder…"));
    m_openFolder->setObjectName(QStringLiteral("OpenFolderButton"));
    m_openFolder->setToolTip(localized("Open Folder…"));
    for (QPushButton* button : {m_newDocument, m_openFolder}) {
        // The buttons are reached with the Tab key, but a click does not take the keyboard focus
        // away from where it is.
        button->setFocusPolicy(Qt::TabFocus);
        button->setMinimumHeight(32);
        button->setIconSize(QSize(16, 16));
    }
    connect(m_newDocument, &QPushButton::clicked, this, [this] {
        // The actions are optional: calling an empty std::function would throw, so a button
        // without one does nothing.
        if (m_actions.newNote)
            m_actions.newNote();
    });
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        if (m_actions.openFolder)
            m_actions.openFolder();
    });
    column->addWidget(centredRow({m_newDocument, m_openFolder}, 8, m_content));

    // Recent notes: filled by refresh().
    m_recents = new QWidget(m_content);
    m_recentsLayout = new QVBoxLayout(m_recents);
    m_recentsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_recents);

    // Shortcut reminders, said with the keys of this platform.
    QList<QWidget*> pairs;
    const QList<std::pair<const char*, KeyEquivalent>> shortcuts = {
        {"New Document", KeyEquivalent::key(u'n', KeyEquivalent::command)},
        {"Open Quickly", KeyEquivalent::key(u'p', KeyEquivalent::command | KeyEquivalent::shift)},
    };
    for (const auto& [text, key] : shortcuts) {
        // No reminder of a key that opens a panel not drawn yet.
        if (QByteArrayView(text) == "Open Quickly" && !isBuilt(View::quickOpen))
            continue;
        // Label and hint start without a parent; the inner centredRow adopts them, and the outer
        // one below adopts the finished pairs.
        auto* label = textLabel(localized(text), ChromeText::systemFontInPoints(11), nullptr);
        m_secondaryLabels << label;
        auto* hint = new ShortcutHint(key.sequence().toString(QKeySequence::NativeText));
        hint->setFont(ChromeText::systemFontInPoints(11));
        pairs << centredRow({label, hint}, 6, nullptr);
    }
    auto* shortcutRow = centredRow(pairs, 16, m_content);
    for (QWidget* pair : pairs)
        pair->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(shortcutRow);
    column->addStretch(1);
    setWidget(page);

    connect(&themes, &Editor::ThemeLibrary::changed, this, &WelcomeView::applyInk);
    applyInk();
    refresh();
}

QList<Platform::FileURL> WelcomeView::recents() const
{
    // mid accepts a list shorter than the limit and returns what there is; without a closure the
    // page shows its empty state.
    return m_actions.recentNotes ? m_actions.recentNotes().mid(0, recentLimit) : QList<Platform::FileURL>();
}

QList<ShortcutHint*> WelcomeView::shortcutHints() const
{
    return findChildren<ShortcutHint*>();
}

void WelcomeView::recentNotesChanged()
{
    // isHidden asks about the page's own state and not its window's, which matches ShowToParent,
    // the event that picks up the flag. With isVisible, a page already shown in a window that is
    // not could wait for an event that has passed.
    if (isHidden()) {
        m_refreshWhenShown = true;
        return;
    }
    m_refreshCall.schedule();
}

bool WelcomeView::event(QEvent* event)
{
    // Sent when the page itself is shown, whether or not its window is yet.
    if (event->type() == QEvent::ShowToParent) {
        // The rebuild comes before the layout request is posted, so that layout pass already takes
        // in the new cards.
        if (m_refreshWhenShown) {
            m_refreshWhenShown = false;
            refresh();
        }
        // Cards made while the page was hidden behind a note: the scroll area
        // sizes the page again, or they show cut to a sliver.
        if (widget())
            QCoreApplication::postEvent(widget(), new QEvent(QEvent::LayoutRequest));
    }
    return QScrollArea::event(event);
}

void WelcomeView::refresh()
{
    // This call reads the current list itself, so a rebuild still waiting would only repeat it.
    m_refreshCall.cancel();
    const QList<Platform::FileURL> urls = recents();
    // The order counts too: going from A, B to B, A rebuilds. The second test lets the first call
    // through, when an empty list equals the initial m_shown but neither the grid nor the empty
    // state exists yet.
    if (urls == m_shown && (m_grid || m_empty))
        return;
    m_shown = urls;
    // Deleting a widget also takes its item out of the layout, so the loop below meets only what
    // is left, such as the heading, and deletes nothing twice.
    delete m_grid;
    m_grid = nullptr;
    delete m_empty;
    m_empty = nullptr;
    // takeAt hands over the item, and deleting an item does not delete its widget, so both are
    // deleted here.
    while (QLayoutItem* item = m_recentsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!urls.isEmpty()) {
        m_recentsLayout->setSpacing(10);
        auto* heading
            = textLabel(localized("Recent Documents"), ChromeText::systemFontInPoints(11, QFont::Medium), m_recents);
        heading->setAlignment(Qt::AlignLeft);
        heading->setObjectName(QStringLiteral("RecentDocumentsHeading"));
        m_recentsLayout->addWidget(heading);
        m_grid = new RecentDocumentsGrid(m_themes, m_actions.recentNote, urls, m_recents);
        m_recentsLayout->addWidget(m_grid);
    } else {
        m_empty = new QWidget(m_recents);
        m_empty->setObjectName(QStringLiteral("RecentDocumentsEmptyState"));
        auto* empty = new QVBoxLayout(m_empty);
        empty->setContentsMargins(0, 26, 0, 26);
        empty->setSpacing(6);
        auto* artwork = new WelcomeArtwork(QStringLiteral("empty-notebook"), QStringLiteral("book.closed"),
                                           QSize(180, 132), m_empty);
        artwork->setObjectName(QStringLiteral("EmptyNotebookArtwork"));
        empty->addWidget(artwork, 0, Qt::AlignHCenter);
        empty->addSpacing(8);
        empty->addWidget(textLabel(localized("No Recent Documents"), ChromeText::systemFontInPoints(13), m_empty));
        auto* note = textLabel(localized("Notes you open appear here."), ChromeText::systemFontInPoints(11), m_empty);
        note->setObjectName(QStringLiteral("EmptyStateNote"));
        empty->addWidget(note);
        m_recentsLayout->addWidget(m_empty);
    }
    // The heading or note just made has no secondary ink yet.
    applyInk();
}

void WelcomeView::applyInk()
{
    const Editor::KelvoTheme theme = m_themes.current();
    const QColor secondary = ChromeColors::secondaryInk(&theme, Platform::Accessibility::shared().increaseContrast());
    for (QLabel* label : std::as_const(m_secondaryLabels))
        PanelPieces::setInk(label, secondary);
    // These labels are looked up on each call because a rebuild replaces them. The search also
    // goes into nested widgets, and the name test leaves other labels there with their own
    // colours.
    for (auto* label : m_recents->findChildren<QLabel*>())
        if (label->objectName() == QStringLiteral("RecentDocumentsHeading")
            || label->objectName() == QStringLiteral("EmptyStateNote"))
            PanelPieces::setInk(label, secondary);
    for (ShortcutHint* hint : shortcutHints())
        PanelPieces::setInk(hint, secondary);
}

void WelcomeView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The grid's height follows its width: the layout asks again.
    if (m_grid)
        m_grid->updateGeometry();
}

} // namespace Kelvo
