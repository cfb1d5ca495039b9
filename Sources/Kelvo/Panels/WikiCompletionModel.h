#pragma once

#include <QtCore/QObject>

namespace Kelvo {

// The wiki-link completion pop-up: hidden until the editor opens it; closing it clears
// what it showed. Main thread only.
class WikiCompletionModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    explicit WikiCompletionModel(QObject* parent = nullptr) : QObject(parent) {}

    bool isVisible() const { return m_isVisible; }
    void show()
    {
        m_isVisible = true;
        emit isVisibleChanged();
    }
    void close()
    {
        m_isVisible = false;
        emit isVisibleChanged();
    }

signals:
    void isVisibleChanged();

private:
    bool m_isVisible = false;
};

} // namespace Kelvo
