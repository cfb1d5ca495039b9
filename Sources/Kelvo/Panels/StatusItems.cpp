#include "Kelvo/Panels/StatusItems.h"

#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/SideColumnModels/BacklinksModel.h"
#include "Kelvo/Shell/BuiltViews.h"
#include "Kelvo/State/DocumentCaretState.h"
#include "Kelvo/State/OpenDocument.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Interface/NoteStatisticsSummary.h>
#include <Editor/Localized.h>

namespace Kelvo {

// --- Statistics ---

StatusStatisticsPresentation::StatusStatisticsPresentation(OpenDocument& document, Platform::Scheduler& scheduler,
                                                           QObject* parent)
    : QObject(parent)
    , m_document(&document)
    , m_scheduler(scheduler)
    , m_shown(document.statistics())
    , m_line(Editor::NoteStatisticsSummary::line(m_shown))
    , m_detail(Editor::NoteStatisticsSummary::detail(m_shown))
{
    // The note announces before it changes: the new value is read when the
    // interval ends, so the last value of a burst is the one shown.
    connect(&document, &OpenDocument::aboutToChange, this, [this] {
        if (m_throttle.isEmpty())
            m_throttle = m_scheduler.schedule(Platform::Scheduler::seconds(interval), [this] { deliver(); });
    });
}

void StatusStatisticsPresentation::deliver()
{
    m_throttle = {};
    if (!m_document || m_document->statistics() == m_shown)
        return;
    const MarkdownEngine::MarkdownTextStatistics shown = std::exchange(m_shown, m_document->statistics());
    if (!Editor::NoteStatisticsSummary::sameLine(shown, m_shown))
        m_line = Editor::NoteStatisticsSummary::line(m_shown);
    m_detail = Editor::NoteStatisticsSummary::detail(m_shown);
    emit textChanged();
}

StatusStatisticsLabel::StatusStatisticsLabel(OpenDocument& document, Platform::Scheduler& scheduler, QWidget* parent)
    : SymbolLabel(QStringLiteral("text.word.spacing"), parent)
    , m_presentation(new StatusStatisticsPresentation(document, scheduler, this))
{
    setObjectName(QStringLiteral("StatusStatisticsLabel"));
    // Fixed-width digits come with the fonts themselves (the sans fallbacks
    // draw every digit at one width); Qt 6.4 has no switch for them.
    connect(m_presentation, &StatusStatisticsPresentation::textChanged, this, &StatusStatisticsLabel::refresh);
    refresh();
}

void StatusStatisticsLabel::refresh()
{
    setText(m_presentation->line());
    setToolTip(m_presentation->detail());
    // Most keys change the detail only: the name is announced on a change.
    if (accessibleName() != m_presentation->line())
        setAccessibleName(m_presentation->line());
}

// --- Caret line ---

CaretLineLabel::CaretLineLabel(QWidget* parent)
    : SymbolLabel(QStringLiteral("line.3.horizontal"), parent)
{
    setObjectName(QStringLiteral("CaretLineLabel"));
    refresh();
}

void CaretLineLabel::setCaret(DocumentCaretState* caret)
{
    if (caret == m_caret)
        return;
    disconnect(m_connection);
    m_caret = caret;
    if (caret)
        m_connection = connect(caret, &DocumentCaretState::lineChanged, this, &CaretLineLabel::refresh);
    refresh();
}

void CaretLineLabel::refresh()
{
    const qlonglong line = m_caret ? qlonglong(m_caret->line()) : 1;
    setText(Editor::Localized::string(QStringLiteral("Line %lld"), {line}));
    setAccessibleName(text());
}

// --- Backlink count ---

BacklinkCountButton::BacklinkCountButton(BacklinksModel& model, std::function<void()> show, QWidget* parent)
    : QToolButton(parent)
    , m_model(model)
    , m_ink(palette().color(QPalette::ButtonText))
{
    setObjectName(QStringLiteral("BacklinkCountButton"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(Editor::Localized::string(QStringLiteral("Show the notes that link here")));
    connect(this, &QToolButton::clicked, this, [show = std::move(show)] {
        if (show)
            show();
    });
    connect(&model, &BacklinksModel::resultsChanged, this, &BacklinkCountButton::refresh);
    refresh();
}

void BacklinkCountButton::setInk(const QColor& ink)
{
    m_ink = ink;
    PanelPieces::setInk(this, ink);
    refresh();
}

void BacklinkCountButton::refresh()
{
    const int count = m_model.hitCount();
    // Nothing at all, not even room, while nothing links here.
    setVisible(count > 0);
    // The count still shows; the notes it would open need the side column.
    setEnabled(isBuilt(View::sideColumn));
    setText(Editor::Localized::string(QStringLiteral("%lld backlinks"), {qlonglong(count)}));
    setAccessibleName(text());
    setIcon(ChromePainting::symbolPixmap(Editor::KelvoSymbol::backlinks, 12, m_ink));
}

} // namespace Kelvo
