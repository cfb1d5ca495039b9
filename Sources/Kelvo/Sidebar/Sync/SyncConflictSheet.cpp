/*
 * Shows two versions of a note side by side in a window-modal sheet and hands the user's choice to
 * an action. The right preview is fixed text that came with the conflict. The left one follows the
 * open document when one matches the conflict's file; otherwise the file is read in the background
 * and the result returns through the main queue. A shared generation counter, raised on every
 * refresh, decides whether a finished read may still fill the left preview. The sheet ends through
 * a choice or through dismiss, which set the flag that the close handler checks.
 */
#include "Kelvo/Sidebar/Sync/SyncConflictSheet.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Chrome/SheetKeys.h"
#include "Kelvo/State/OpenDocuments.h"

#include "Kelvo/Storage/PlaceNames.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Editor/Model/MarkdownFile.h>
#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/MainQueue.h>

#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

// Resolves symbolic links as well, so one file reached by two paths compares equal.
QString canonical(const Platform::FileURL& url)
{
    return url.standardized().resolvingSymlinks().path();
}

QPlainTextEdit* previewBox(const Editor::KelvoTheme& theme, QWidget* parent)
{
    auto* box = new QPlainTextEdit(parent);
    box->setReadOnly(true);
    // The text can be selected for copying, though never edited.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setFixedHeight(220);
    box->setFont(ChromeText::systemFont(12));
    // Keeps the key focus on the sheet itself, where the constructor puts it and where held keys
    // are swallowed.
    box->setFocusPolicy(Qt::NoFocus);
    // Shown even for short text, so that both boxes have the same text width and wrap the same
    // lines alike.
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The field and its ink from one appearance: the theme's, never the
    // desktop's ink on the theme's ground.
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                                      "border-radius: 7px; padding: 10px; }")
                           .arg(ChromeColors::field(&theme).name(QColor::HexArgb),
                                ChromeColors::primaryInk(&theme).name(QColor::HexArgb),
                                ChromeColors::hairline(&theme).name(QColor::HexArgb)));
    return box;
}

} // namespace

// The read counter lives on the heap behind a shared pointer, so a background read can look at it
// through a weak one without keeping the sheet's state alive.
SyncConflictSheet::SyncConflictSheet(const OpenDocuments& open, Editor::Workspace& workspace,
                                     Editor::ThemeLibrary& themes, SyncConflict conflict, const SidebarActions& actions,
                                     QWidget* parent)
    : QDialog(parent)
    , m_open(open)
    , m_conflict(std::move(conflict))
    , m_actions(actions)
    , m_readGeneration(std::make_shared<quint64>(0))
{
    setObjectName(QStringLiteral("sync-conflict-sheet"));
    setWindowModality(Qt::WindowModal);
    handKeysBackWhenFinished(*this);
    // No close button: only a choice ends the sheet.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    setFixedWidth(620);
    const Editor::KelvoTheme theme = themes.current();
    const QColor secondary = ChromeColors::secondaryInk(&theme);
    // These two flags pick the wording and the buttons. When both are false, the file was changed
    // on disk by something else.
    const bool iCloudVersions = m_conflict.kind == SyncConflict::Kind::iCloudVersions;
    const bool interruptedSave = m_conflict.kind == SyncConflict::Kind::interruptedSave;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* symbol = new QLabel(this);
    QPixmap pixmap(22, 22);
    // A new pixmap starts with undefined contents, so it is cleared before the symbol is painted.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&pixmap);
        ChromePainting::paintSymbol(painter, QRectF(0, 0, 22, 22),
                                    iCloudVersions ? QStringLiteral("exclamationmark.icloud")
                                                   : Editor::KelvoSymbol::warning,
                                    Platform::systemColor(Platform::SystemColor::systemOrange));
    }
    symbol->setPixmap(pixmap);
    header->addWidget(symbol);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    // The design's words are for iCloud's versions; a file that another
    // program changed on this computer was changed in two places, not on
    // two devices, and says so.
    const auto said = [iCloudVersions](const QString& iCloud, const QString& onDisk) {
        return iCloudVersions ? iCloud : onDisk;
    };
    // The torn mark counts only for an interrupted save; for the other kinds it is ignored.
    const bool torn = interruptedSave && m_conflict.torn;
    auto* title = new QLabel(localizedText(torn              ? QStringLiteral("A Save Left “%@” Torn")
                                           : interruptedSave ? QStringLiteral("A Save of “%@” Was Interrupted")
                                                             : said(QStringLiteral("“%@” Was Changed on Two Devices"),
                                                                  QStringLiteral("“%@” Was Changed in Two Places")),
                                           {m_conflict.name}),
                             this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(ChromeText::systemFont(13, QFont::DemiBold));
    // The title contains the note's name; as plain text, a name such as “<b>” shows as written and
    // is not taken for markup.
    title->setTextFormat(Qt::PlainText);
    // The cases are tested in an order that matters: torn has to come before interruptedSave,
    // which is true for a torn note as well.
    auto* message = new QLabel(
        iCloudVersions
            ? localizedText(QStringLiteral("iCloud kept the version saved on each Mac. Choose what to keep."))
        : torn ? localizedText(QStringLiteral("A save that did not finish left the note holding part of the new text "
                                              "and part of the old one. The old text was kept whole beside it."))
        : interruptedSave
            ? localizedText(QStringLiteral("A save that did not finish kept other text beside the note, and the note "
                                           "may hold part of each. Choose what to keep."))
            : localizedText(
                QStringLiteral("It was edited here and, at the same time, somewhere else. Choose what to keep.")),
        this);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(ChromeText::systemFont(12));
    message->setWordWrap(true);
    QPalette palette = message->palette();
    palette.setColor(QPalette::WindowText, secondary);
    message->setPalette(palette);
    titles->addWidget(title);
    titles->addWidget(message);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    auto* previews = new QHBoxLayout();
    previews->setSpacing(12);
    // The error label goes between caption and box. The right column passes none, since its text
    // came with the conflict and needs no reading. The captures are references to locals, so this
    // must not be called after the constructor.
    const auto column = [&](const QString& caption, QPlainTextEdit* box, QLabel* error) {
        auto* stack = new QVBoxLayout();
        stack->setSpacing(6);
        auto* label = new QLabel(localizedText(caption), this);
        label->setFont(ChromeText::systemFont(11, QFont::DemiBold));
        label->setPalette(palette);
        stack->addWidget(label);
        if (error)
            stack->addWidget(error);
        stack->addWidget(box);
        previews->addLayout(stack, 1);
    };
    m_thisMac = previewBox(theme, this);
    m_thisMac->setObjectName(QStringLiteral("this-mac"));
    m_other = previewBox(theme, this);
    m_other->setObjectName(QStringLiteral("other-device"));
    m_thisMacError = new QLabel(this);
    m_thisMacError->setObjectName(QStringLiteral("this-mac-error"));
    m_thisMacError->setFont(ChromeText::systemFont(11));
    m_thisMacError->setWordWrap(true);
    QPalette orange = palette;
    orange.setColor(QPalette::WindowText, Platform::systemColor(Platform::SystemColor::systemOrange));
    m_thisMacError->setPalette(orange);
    // Hidden until a read fails; refresh and a successful read hide it again.
    m_thisMacError->hide();
    column(interruptedSave ? QStringLiteral("The Note") : said(QStringLiteral("This Mac"), QStringLiteral("Your Version")),
           m_thisMac, m_thisMacError);
    column(interruptedSave ? QStringLiteral("Kept Beside It")
                           : said(QStringLiteral("Other Device"), QStringLiteral("Version on Disk")),
           m_other, nullptr);
    layout->addLayout(previews);
    // An empty version shows as one blank line.
    m_other->setPlainText(m_conflict.otherText.isEmpty() ? QStringLiteral(" ") : m_conflict.otherText);

    auto* buttons = new QHBoxLayout();
    // Buttons keep the design's key as their name, whatever they say.
    const auto add = [&](const QString& key, SyncResolution choice, const QString& onDisk = QString()) {
        // Without a separate wording for the disk case, the button says its key for every kind of
        // conflict.
        auto* button = new QPushButton(localizedText(onDisk.isEmpty() ? key : said(key, onDisk)), this);
        button->setObjectName(key);
        // An auto-default button would become the one Enter presses as soon as it had focus. With
        // this off, only the button marked with setDefault is.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, choice] { choose(choice); });
        buttons->addWidget(button);
        // Lets button() find the widget by its choice.
        m_buttons.append({choice, button});
        return button;
    };
    // Offered only for iCloud versions, and placed before the stretch so it stands apart on the
    // left.
    if (iCloudVersions)
        add(QStringLiteral("Decide Later"), SyncResolution::later);
    buttons->addStretch(1);
    add(QStringLiteral("Keep Both"), SyncResolution::keepBoth);
    if (interruptedSave) {
        // The kept text is whole; the note may not be (a save that had
        // finished would have left nothing to offer, where that can be told).
        add(QStringLiteral("Use Kept Text"), SyncResolution::useOther)->setDefault(true);
        add(QStringLiteral("Keep the Note"), SyncResolution::keepMine);
    } else {
        add(QStringLiteral("Use Other Device’s"), SyncResolution::useOther, QStringLiteral("Use the Version on Disk"));
        // Enter keeps the user's own version here, while after an interrupted save it takes the
        // kept text.
        add(QStringLiteral("Keep This Mac’s"), SyncResolution::keepMine, QStringLiteral("Keep Your Version"))
            ->setDefault(true);
    }
    layout->addLayout(buttons);
    // The sheet itself holds the keys: a focused button would take a Space
    // typed for the note as its click.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();

    // Opening or closing the note can change where the left text comes from, and a change in the
    // workspace can make an earlier read stale, so both run the whole decision again.
    connect(&open, &OpenDocuments::documentsChanged, this, [this] { refresh(); });
    connect(&workspace, &Editor::Workspace::contentGenerationChanged, this, [this] { refresh(); });
    // Comes last, because it writes into the boxes and labels made above.
    refresh();
}

// Raises the counter once more, so a read still under way finds its number outdated.
SyncConflictSheet::~SyncConflictSheet()
{
    ++*m_readGeneration;
}

// Compares canonical paths on both sides, so a note opened through a link is still found. Null
// means the note is not open and has to be read from disk.
OpenDocument* SyncConflictSheet::matchingDocument() const
{
    const QString target = canonical(m_conflict.url);
    for (auto* document : m_open.documents())
        if (canonical(document->url()) == target)
            return document;
    return nullptr;
}

// Runs off the main thread and so works from the address alone, touching no sheet or widget. A
// failure comes back as empty text with readError set; an empty file has empty text and no error.
ThisVersion SyncConflictSheet::read(const Platform::FileURL& url)
{
    const auto text = Editor::MarkdownFile(url.standardized()).read(true);
    if (!text)
        return {QString(), text.error().localizedDescription()};
    return {*text, std::nullopt};
}

// Picks the source of the left preview anew each time. The old document connections go first:
// otherwise repeated calls would add handlers, and a document that no longer matches could still
// write into the box.
void SyncConflictSheet::refresh()
{
    for (const auto& connection : m_documentConnections)
        disconnect(connection);
    m_documentConnections.clear();
    if (auto* document = matchingDocument()) {
        // The live text, unsaved typing included, follows every edit.
        ++*m_readGeneration;
        // The counter was raised just before, so a disk read still under way cannot overwrite this
        // text later.
        m_thisVersion = ThisVersion{document->text(), std::nullopt};
        // The document is the sender, so the captured pointer is valid whenever the handler runs.
        m_documentConnections.append(connect(document, &OpenDocument::textChanged, this, [this, document] {
            m_thisVersion = ThisVersion{document->text(), std::nullopt};
            m_thisMac->setPlainText(thisMacPreview());
            emit thisVersionChanged();
        }));
        m_thisMac->setPlainText(thisMacPreview());
        m_thisMacError->hide();
        emit thisVersionChanged();
        return;
    }
    // The left box keeps what it shows until the read comes back.
    startRead();
}

void SyncConflictSheet::startRead()
{
    // Each read remembers its own number. If two refreshes start reads 1 and 2, the result of read
    // 1 finds the counter at 2 and is dropped, whichever finishes first.
    const quint64 generation = ++*m_readGeneration;
    std::weak_ptr<quint64> current = m_readGeneration;
    QPointer<SyncConflictSheet> weak(this);
    // Copied so that the background work never reaches into the sheet.
    const Platform::FileURL url = m_conflict.url;
    Platform::Background::start([weak, current, generation, url] {
        const ThisVersion version = read(url);
        // Widgets may be touched only on the main thread. The checks are made there too, so the
        // sheet cannot go away or start a newer read between the check and the writes.
        Platform::MainQueue::async([weak, current, generation, version] {
            const auto live = current.lock();
            if (!weak || !live || *live != generation)
                return; // a newer read or the open note took over
            weak->m_thisVersion = version;
            weak->m_thisMac->setPlainText(weak->thisMacPreview());
            // The reason appears twice: in the orange label here and, through thisMacPreview, in
            // the box itself.
            if (version.readError) {
                weak->m_thisMacError->setText(localizedText(QStringLiteral("This version could not be read."))
                                              + QLatin1Char(' ') + *version.readError);
                weak->m_thisMacError->show();
            } else {
                weak->m_thisMacError->hide();
            }
            emit weak->thisVersionChanged();
        });
    });
}

// Covers three states: nothing while no version has arrived yet, the reason if the read failed,
// and otherwise the text. An empty note gives a single space, which sets it apart from one still
// being read.
QString SyncConflictSheet::thisMacPreview() const
{
    if (!m_thisVersion)
        return QString();
    if (m_thisVersion->readError)
        return localizedText(QStringLiteral("This version could not be read.")) + QLatin1Char('\n')
               + *m_thisVersion->readError;
    return m_thisVersion->text.isEmpty() ? QStringLiteral(" ") : m_thisVersion->text;
}

// Returns what the box shows, so an empty version comes back as a single space.
QString SyncConflictSheet::otherPreview() const
{
    return m_other->toPlainText();
}

// Null when this kind of conflict offers no such button, as with SyncResolution::later outside
// iCloud versions.
QPushButton* SyncConflictSheet::button(SyncResolution choice) const
{
    for (const auto& [kind, button] : m_buttons)
        if (kind == choice)
            return button;
    return nullptr;
}

// Closes the sheet first and resolves afterwards, so whatever the action brings up does not open
// under this modal sheet.
void SyncConflictSheet::choose(SyncResolution choice)
{
    // A second click, or one after dismiss, must not resolve the conflict again.
    if (m_choosing)
        return;
    // Set before closing, because closeEvent turns away any close while this is false.
    m_choosing = true;
    // Copied to locals because done() emits signals whose handlers may delete the sheet; no member
    // is read after it.
    const auto resolve = m_actions.resolveConflict;
    const SyncConflict conflict = m_conflict;
    QDialog::done(QDialog::Accepted);
    if (resolve)
        resolve(conflict, choice);
}

// Closes without resolving anything, and the flag makes any later choice do nothing. It goes
// through done() because reject() is overridden to keep the sheet open.
void SyncConflictSheet::dismiss()
{
    m_choosing = true;
    QDialog::done(QDialog::Rejected);
}

void SyncConflictSheet::reject()
{
    // Escape lands here: the sheet stays until a choice is made.
}

// Swallows key presses for keyGuard seconds, so keys still being typed for the note when the sheet
// appears do not trigger its default button.
void SyncConflictSheet::holdKeys(Platform::Scheduler& scheduler)
{
    m_holdsKeys = true;
    m_keyRelease = scheduler.schedule(Platform::Scheduler::seconds(keyGuard), [this] { m_holdsKeys = false; });
}

bool SyncConflictSheet::event(QEvent* event)
{
    // Qt sends ShortcutOverride ahead of the key press; accepting it keeps the key from firing a
    // shortcut, and the press that follows is swallowed here as well. Key releases and mouse
    // events pass through.
    if (m_holdsKeys && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

// An ignored close event leaves the window open, so a close request from the window system has no
// effect until a choice or dismiss has set the flag.
void SyncConflictSheet::closeEvent(QCloseEvent* event)
{
    if (!m_choosing)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace Kelvo
