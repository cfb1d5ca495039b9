#pragma once

#include <Editor/Search/WorkspaceSearchHits.h>
#include <MarkdownEngine/Parser/MarkdownOutline.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace MarkdownEngine {
class EditorReveals;
}

namespace Kelvo {

class BacklinksModel;
class BacklinksScanning;
class OpenDocument;
struct EditorHandle;

// Where the side column sits beside the editor; trailing is the one place used.
enum class EditorSidePlacement {
    trailing,
};

// The side column's model beside the editor: the note it describes, that
// note's outline and its backlinks. Main thread only.
class EditorSide final : public QObject {
    Q_OBJECT

public:
    explicit EditorSide(QObject* parent = nullptr);
    ~EditorSide() override;

    const std::optional<Platform::FileURL>& fileURL() const { return m_fileURL; }
    const QList<MarkdownEngine::OutlineEntry>& outline() const { return m_outline; }
    BacklinksModel& backlinks() const { return *m_backlinks; }

    // Another note (or none) empties the backlinks before the URL is taken;
    // the outline is published every time, an equal one too.
    void update(const std::optional<Platform::FileURL>& fileURL, const QList<MarkdownEngine::OutlineEntry>& outline);

    // Selects and shows the heading in the editor. The range is read from
    // the text the editor shows now, from the heading's first "#" to the end
    // of its line. When the column describes another note than `document`,
    // that note is opened first and the reveal waits in `reveals` until its
    // editor shows it. Without `proxy` (and `openLinked` for another note)
    // nothing happens.
    void reveal(const MarkdownEngine::OutlineEntry& entry, const OpenDocument* document);

    // The live editor through which headings are revealed.
    EditorHandle* proxy = nullptr;
    // Opens a note (the line is absent here); gives the note opened, none
    // when nothing opened.
    std::function<OpenDocument*(const Platform::FileURL&, std::optional<int> line)> openLinked;
    // Where a reveal in a note just opened waits for its editor.
    QPointer<MarkdownEngine::EditorReveals> reveals;
    // A backlink's hit: its note opens and the hit shows.
    std::function<void(const Editor::WorkspaceFile&, const Editor::WorkspaceSearch::Hit&)> openHit;
    // Turns the unlinked mention at the hit into a link to the backlinks' note.
    std::function<void(const Editor::WorkspaceFile&, const Editor::WorkspaceSearch::Hit&)> linkMention;

    // The scanner the application state starts backlinks scans through: it
    // drives `backlinks`, and does nothing once this object is gone.
    std::shared_ptr<BacklinksScanning> scanner();

signals:
    void fileURLChanged();
    void outlineChanged();

private:
    std::optional<Platform::FileURL> m_fileURL;
    QList<MarkdownEngine::OutlineEntry> m_outline;
    BacklinksModel* m_backlinks;
};

} // namespace Kelvo
