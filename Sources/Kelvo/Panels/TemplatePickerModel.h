#pragma once

#include <Editor/Model/WorkspaceFile.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <functional>

namespace Kelvo {

// The template picker: hidden until shown for a new note or an insertion.
// The owner sets the two closures. Main thread only.
class TemplatePickerModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    enum class Purpose {
        newNote,
        insert,
    };

    explicit TemplatePickerModel(QObject* parent = nullptr);

    std::function<QList<Editor::WorkspaceFile>()> listFiles;
    std::function<void(const Editor::WorkspaceFile&)> choose;

    bool isVisible() const { return m_isVisible; }
    Purpose purpose() const { return m_purpose; }

    void show(Purpose purpose);
    // Hides the picker with its state cleared.
    void close();

signals:
    void isVisibleChanged();
    void purposeChanged();

private:
    bool m_isVisible = false;
    Purpose m_purpose = Purpose::newNote;
};

} // namespace Kelvo
