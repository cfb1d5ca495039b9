#pragma once

#include <MarkdownEngine/Editing/MarkdownFormatState.h>

#include <QtCore/QObject>

namespace Kelvo {

// The formatting at the editor's caret, for the styles bar. It keeps the last
// value it was given (empty at first) and publishes only real changes, so
// typing plain text or moving within one run redraws nothing. Main thread only.
class FormatStateModel final : public QObject {
    Q_OBJECT

public:
    explicit FormatStateModel(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    const MarkdownEngine::MarkdownFormatState& state() const { return m_state; }
    // The editor host's report: stored and published once when it differs.
    void refresh(const MarkdownEngine::MarkdownFormatState& state)
    {
        if (state == m_state)
            return;
        m_state = state;
        emit stateChanged();
    }

signals:
    void stateChanged();

private:
    MarkdownEngine::MarkdownFormatState m_state;
};

} // namespace Kelvo
