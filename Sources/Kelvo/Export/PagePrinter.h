#pragma once

#include "Kelvo/Export/HelperPageJob.h"

#include <KelvoPrint/PagePagination.h>
#include <KelvoPrint/Panel/PrintPanel.h>
#include <Platform/Core/FileURL.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtGui/QPageLayout>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace Editor {
class RenderClient;
}

namespace Kelvo {

// Turns the paper variant of a note's page into a paginated PDF and hands it
// to a file, a file through the print path, or the printer. The page is laid
// out in the render helper in a view as wide as the printable area, measured
// and cut by the pagination rules; the engine then prints it once with those
// cuts as its break rules, and its pages are composed onto paper; the
// text-encoding repair runs on the result. One job per printer; main thread
// only.
class PagePrinter final : public QObject {
    Q_OBJECT

public:
    struct File {
        Platform::FileURL url;
    };
    struct PrintFile {
        Platform::FileURL url;
    };
    struct Printer { };
    using Destination = std::variant<File, PrintFile, Printer>;

    struct Result {
        int pages = 0;
        double contentHeight = 0;
        QSizeF paperSize;
        double margin = 0;
        // The summary for the status line: "3 pages (1840pt of content on 595x841 paper, 40pt margins)".
        QString text() const;
        friend bool operator==(const Result&, const Result&) = default;
    };

    struct Geometry {
        QSizeF size;
        double margin = 0;
        friend bool operator==(const Geometry&, const Geometry&) = default;
    };
    // The paper and margin of every job, from the default printer's page
    // layout; A4 with margin 40 when that paper is unusable.
    static Geometry paperGeometry();
    static Geometry paperGeometry(const QPageLayout& layout);
    // The view the page is laid out in and the engine's pages, in layout
    // points: the paper inside its margins, cut down to whole multiples of 4
    // pixels, which print as whole points (0.75 pt a pixel), so that the
    // pages are exactly as wide as the view and as high as the cuts assume.
    static QSize printableArea(const Geometry& geometry);

    // Asks where to print: true to go on. None runs the print dialog.
    using PrintPanel = KelvoPrint::PrintPanel::Hook;
    PrintPanel printPanel;
    // Why the PDF may not be written to a file Kelvo writes itself (an
    // export's, or the one the print dialog names): none when it may.
    using Refusal = std::function<std::optional<QString>(const Platform::FileURL& target)>;
    Refusal refusal;

    // Starts loading at once. `timeout` is in seconds.
    PagePrinter(QString html, Destination destination, QString title, double timeout, Editor::RenderClient& client,
                std::shared_ptr<Platform::Scheduler> scheduler = Platform::mainScheduler(), QObject* parent = nullptr);
    ~PagePrinter() override;

    // Calls `done` once, later, with the result or none (then `failure`
    // holds the cause, when one is known). Call once.
    void run(std::function<void(std::optional<Result>)> done);

    // The cause of a failed job, as the user reads it.
    const std::optional<QString>& failure() const { return m_job.failure(); }
    bool finished() const { return m_job.isFinished(); }
    // The composed PDF once rendered (for tests and benchmarks).
    const QByteArray& pdf() const { return m_pdf; }

    // Waits before measuring, after the page settled (seconds).
    static constexpr double settlePause = 0.25;

private:
    void startRendering();
    void measured(const QByteArray& reply);
    void print();
    void composeAndDeliver(const QByteArray& printed);
    void complete(std::optional<Result> result);
    // Hands the composed PDF to a file or the printer; the failure's words,
    // none on success or a cancelled dialog.
    std::optional<QString> present(int pages, const std::optional<Platform::FileURL>& savingTo);
    // Writes the composed PDF to a file, unless `refusal` refuses it; the
    // failure's words.
    std::optional<QString> writeFile(const Platform::FileURL& url) const;
    void trace(const QString& message) const;
    void traceBodyRule(const QString& html) const;

    HelperPageJob m_job;
    QSizeF m_pageSize;
    double m_margin = 0;
    int m_viewWidth = 0;
    int m_viewHeight = 0; // the printable height the cuts and the engine's pages share
    Destination m_destination;
    QString m_title;
    QString m_layoutHTML;
    bool m_loaded = false;
    bool m_rendering = false;
    std::optional<QByteArray> m_measurement; // the helper's answer, once the page settled
    double m_bodyHeight = 0;
    QList<KelvoPrint::PagePagination::Block> m_blocks;
    QList<KelvoPrint::PagePagination::Band> m_bands;
    QList<KelvoPrint::PagePagination::Slice> m_slices;
    QByteArray m_pdf;
    std::function<void(std::optional<Result>)> m_finish;
};

} // namespace Kelvo
