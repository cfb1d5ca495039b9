/*
 * Finds the backlinks and unlinked mentions of one note in the background and announces them on
 * the main thread. Each update cancels the scan before it and starts another on copies of its
 * arguments, with a cancellation flag that the model and the scan share. The findings return
 * through the main queue and are published only if that flag is still unset, so a superseded scan
 * cannot overwrite newer state.
 */
#include "Kelvo/SideColumnModels/BacklinksModel.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Model/MarkdownFile.h>

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/MainQueue.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QPointer>

namespace Kelvo {

namespace {

QString canonicalPath(const Editor::WorkspaceFile& file)
{
    return Editor::MarkdownFile(file.url).canonicalPath();
}

int countHits(const QList<Editor::WorkspaceSearch::FileResult>& results)
{
    int count = 0;
    for (const auto& result : results)
        count += int(result.hits.size());
    return count;
}

} // namespace

BacklinksModel::Findings BacklinksModel::standardScan(const Editor::WorkspaceFile& target,
                                                      const QList<Editor::WorkspaceFile>& files,
                                                      const Editor::WikiLinks::TextOverrides& textOverrides,
                                                      const Editor::WikiLinks::CancellationTest& isCancelled)
{
    // Side by side: each leaves the fan-out pool idle at times (between its
    // batches, while the wiki-link resolver is made), which the other fills.
    // A wait for a task not yet begun runs it on the waiting thread, so the
    // task pool cannot stall on it.
    QFuture<QList<Editor::WorkspaceSearch::FileResult>> mentions
        = QtConcurrent::run(&Platform::Background::taskPool(), [&] {
              return Editor::WikiLinks::unlinkedMentions(target, files, textOverrides, true, isCancelled);
          });
    Findings findings;
    findings.backlinks = Editor::WikiLinks::backlinks(target, files, textOverrides, isCancelled);
    // The task borrows this function's arguments by reference, so the function must wait for it
    // before returning.
    findings.mentions = mentions.result();
    return findings;
}

BacklinksModel::BacklinksModel(QObject* parent)
    : BacklinksModel(&BacklinksModel::standardScan, parent)
{
}

BacklinksModel::BacklinksModel(Scan scan, QObject* parent)
    : QObject(parent)
    , m_scan(std::move(scan))
{
}

BacklinksModel::~BacklinksModel()
{
    cancel();
}

int BacklinksModel::hitCount() const
{
    return countHits(m_results);
}

int BacklinksModel::mentionCount() const
{
    return countHits(m_mentions);
}

// Drops only the model's share of the flag; a running scan holds its own and can still read it.
// The loading state is left to the callers.
void BacklinksModel::cancel()
{
    if (m_cancelled)
        m_cancelled->store(true);
    m_cancelled.reset();
}

void BacklinksModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void BacklinksModel::clearFound()
{
    if (!m_results.isEmpty()) {
        m_results.clear();
        emit resultsChanged();
    }
    if (!m_mentions.isEmpty()) {
        m_mentions.clear();
        emit mentionsChanged();
    }
}

void BacklinksModel::update(const Editor::WorkspaceFile& target, const QList<Editor::WorkspaceFile>& files,
                            const Editor::WikiLinks::TextOverrides& textOverrides)
{
    cancel();
    // Compared before m_target is replaced. The same note keeps its old findings on show until the
    // new ones arrive; another note's would be wrong at once, so they go now.
    if (!m_target || canonicalPath(*m_target) != canonicalPath(target)) {
        clearFound();
    }
    m_target = target;
    m_name = target.name;
    m_linkName = Editor::WorkspaceLinks::wikiName(target, files);
    emit targetChanged();
    setLoading(true);

    // A new flag for each scan: setting a shared one back to false would revive the scan just
    // cancelled.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancelled = cancelled;
    const QPointer<BacklinksModel> model(this);
    Platform::Background::start([scan = m_scan, target, files, textOverrides, cancelled, model] {
        const auto isCancelled = [cancelled] { return cancelled->load(); };
        Findings findings = scan(target, files, textOverrides, isCancelled);
        if (isCancelled())
            return;
        // The model is only looked at on the main thread, where a model
        // released meanwhile reads as gone.
        Platform::MainQueue::async([model, cancelled, findings = std::move(findings)]() mutable {
            // Asked again because an update or clear may have run after the findings were queued:
            // if note B is opened in between, note A's flag is set and its findings are dropped.
            if (model && !cancelled->load())
                model->publish(std::move(findings));
        });
    });
}

// A slot on resultsChanged still sees the earlier mentions, as they are replaced after it. Loading
// ends last, when both lists are in place.
void BacklinksModel::publish(Findings findings)
{
    m_cancelled.reset();
    m_results = std::move(findings.backlinks);
    emit resultsChanged();
    m_mentions = std::move(findings.mentions);
    emit mentionsChanged();
    setLoading(false);
}

// A name that does not parse, or that no file answers to, clears the model.
void BacklinksModel::update(const QString& name, const QList<Editor::WorkspaceFile>& files)
{
    const auto target = Editor::WikiLinks::target(name);
    const auto note = target ? Editor::WikiLinks::resolve(*target, files) : std::nullopt;
    if (note)
        update(*note, files);
    else
        clear();
}

void BacklinksModel::clear()
{
    cancel();
    // Taken before the reset, so that clearing an already empty model does not announce a target
    // change.
    const bool hadTarget = m_target.has_value() || !m_name.isEmpty();
    m_target.reset();
    m_name.clear();
    m_linkName.clear();
    if (hadTarget)
        emit targetChanged();
    clearFound();
    setLoading(false);
}

} // namespace Kelvo
