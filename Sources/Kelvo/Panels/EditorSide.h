#pragma once

#include <MarkdownEngine/Parser/MarkdownOutline.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <memory>
#include <optional>

namespace Kelvo {

class BacklinksModel;
class BacklinksScanning;

// The side column's model beside the editor: the open note's outline and
// its backlinks. Main thread only.
class EditorSide final : public QObject {
    Q_OBJECT

public:
    explicit EditorSide(QObject* parent = nullptr);
    ~EditorSide() override;

    const std::optional<Platform::FileURL>& fileURL() const { return m_fileURL; }
    const QList<MarkdownEngine::MarkdownOutlineItem>& outline() const { return m_outline; }
    BacklinksModel& backlinks() const { return *m_backlinks; }

    // Another note (or none) empties the backlinks before the URL is taken.
    void update(const std::optional<Platform::FileURL>& fileURL,
                const QList<MarkdownEngine::MarkdownOutlineItem>& outline);

    // The scanner the application state starts backlinks scans through: it
    // drives `backlinks`, and does nothing once this object is gone.
    std::shared_ptr<BacklinksScanning> scanner();

signals:
    void changed();

private:
    std::optional<Platform::FileURL> m_fileURL;
    QList<MarkdownEngine::MarkdownOutlineItem> m_outline;
    BacklinksModel* m_backlinks;
};

} // namespace Kelvo
