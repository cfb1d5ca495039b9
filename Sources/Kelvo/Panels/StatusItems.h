#pragma once

#include "Kelvo/Panels/PanelPieces.h"

#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>

#include <memory>

namespace Kelvo {

class BacklinksModel;
class DocumentCaretState;
class OpenDocument;

// The statistics texts of one note: the short line and the tooltip. Equal
// statistics change nothing; a burst of changes publishes at most once per
// 120 ms, always ending on the last value. Main thread only.
class StatusStatisticsPresentation final : public QObject {
    Q_OBJECT
public:
    static constexpr double interval = 0.12; // seconds

    StatusStatisticsPresentation(OpenDocument& document, Platform::Scheduler& scheduler, QObject* parent = nullptr);

    const QString& line() const { return m_line; }
    const QString& detail() const { return m_detail; }

signals:
    void textChanged();

private:
    void deliver();

    QPointer<OpenDocument> m_document;
    Platform::Scheduler& m_scheduler;
    MarkdownEngine::MarkdownTextStatistics m_shown;
    QString m_line;
    QString m_detail;
    Platform::Cancellable m_throttle;
};

// The word count and reading time of one note, its breakdown as tooltip;
// made anew for another note.
class StatusStatisticsLabel final : public PanelPieces::SymbolLabel {
    Q_OBJECT
public:
    StatusStatisticsLabel(OpenDocument& document, Platform::Scheduler& scheduler, QWidget* parent = nullptr);
    const StatusStatisticsPresentation& presentation() const { return *m_presentation; }

private:
    void refresh();
    StatusStatisticsPresentation* m_presentation;
};

// "Line %lld" of the caret.
class CaretLineLabel final : public PanelPieces::SymbolLabel {
    Q_OBJECT
public:
    explicit CaretLineLabel(QWidget* parent = nullptr);
    void setCaret(DocumentCaretState* caret);

private:
    void refresh();
    QPointer<DocumentCaretState> m_caret;
    QMetaObject::Connection m_connection;
};

// "%lld backlinks", hidden while the model has no hit.
class BacklinkCountButton final : public QToolButton {
    Q_OBJECT
public:
    BacklinkCountButton(BacklinksModel& model, std::function<void()> show, QWidget* parent = nullptr);
    void setInk(const QColor& ink);

private:
    void refresh();
    BacklinksModel& m_model;
    QColor m_ink;
};

} // namespace Kelvo
