/*
 * Paints a small sample window for a theme and shows a notice while the editor's fonts do not come
 * from the theme. `setInputs` stores the theme and the configuration and builds the coloured code
 * sample once, so a repaint only lays out and draws what is already there. Painting goes from the
 * sidebar to the editor page to the outline, each part placed from the edges of the one before it.
 * The code font comes from one helper both for the sample and for the box around it, which keeps
 * their sizes in step. The font notice is independent of the preview: it follows the settings'
 * font kind by signal and hides itself when that kind is the theme's.
 */
#include "Kelvo/Settings/ThemePreview.h"

#include "Kelvo/Chrome/ChromeColors.h"

#include <Editor/Localized.h>
#include <Editor/Settings/SettingsNames.h>
#include <MarkdownEngine/MarkdownFont.h>
#include <Platform/Appearance/SystemColors.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace Kelvo {

namespace {

using Platform::SystemColor;

using MarkdownEngine::MarkdownFont::systemFont;

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Falls back to the system's monospaced font both when no name is set and when the name resolves
// to no family. `code` and `paintEvent` both call this; if they chose fonts differently, the code
// box would no longer fit its text.
QFont codeFont(const MarkdownEngine::MarkdownEditorConfiguration& configuration)
{
    if (const auto& name = configuration.codeBlock.fontName)
        if (MarkdownEngine::MarkdownFont::resolvedFamily(*name))
            return MarkdownEngine::MarkdownFont::named(*name, 12);
    return MarkdownEngine::MarkdownFont::monospacedSystemFont(12);
}

} // namespace

void paintAttributedLine(QPainter& painter, const Platform::AttributedText& text, QPointF origin)
{
    // The loop changes the painter's font and pen, so the caller's are saved here and put back at
    // the end.
    painter.save();
    double x = origin.x();
    text.forEachRun(text.fullRange(), [&](Platform::TextRange range, const Platform::TextAttributes& attributes) {
        const QString piece = text.string().mid(range.location, range.length);
        // A run without a font of its own starts from the painter's current one, which after the
        // first run is the font of the run before. A missing colour carries over in the same way.
        QFont font = painter.font();
        if (const auto value = attributes.get<QFont>(Platform::TextAttribute::font))
            font = *value;
        painter.setFont(font);
        if (const auto colour = attributes.get<QColor>(Platform::TextAttribute::foregroundColor))
            painter.setPen(*colour);
        painter.drawText(QPointF(x, origin.y()), piece);
        // Each run is measured in its own font to place the next: from x = 120.5, a run 20 wide
        // puts the second at 120.5 and 20, so 140.5.
        x += QFontMetricsF(font).horizontalAdvance(piece);
    });
    painter.restore();
}

ThemePreview::ThemePreview(Editor::KelvoTheme theme, MarkdownEngine::MarkdownEditorConfiguration configuration,
                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings.themePreview"));
    setAccessibleName(Editor::Localized::string(QStringLiteral("Theme Preview")));
    setFixedHeight(previewHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Goes through `setInputs` so that the code sample and the tooltip exist before the first
    // paint.
    setInputs(std::move(theme), std::move(configuration));
}

void ThemePreview::setInputs(Editor::KelvoTheme theme, MarkdownEngine::MarkdownEditorConfiguration configuration)
{
    m_theme = std::move(theme);
    m_configuration = std::move(configuration);
    // Reads the member, since the parameter has been moved from by now. Highlighting here rather
    // than in `paintEvent` keeps it to once per change of inputs.
    m_code = code(m_configuration);
    // The heading is cut to the preview's width: the whole name is at hand here.
    setToolTip(m_theme.displayName());
    update();
}

QFont ThemePreview::headingFont(const MarkdownEngine::MarkdownEditorConfiguration& configuration)
{
    QFont font;
    const auto& name = configuration.headings.fontName;
    if (name && MarkdownEngine::MarkdownFont::resolvedFamily(*name))
        font = MarkdownEngine::MarkdownFont::named(*name, 17);
    else
        font = configuration.bodyFont(17);
    // Bold is only ever added: a named font that is bold by itself stays bold when the style is
    // not.
    if (configuration.headings.isBold)
        font.setWeight(QFont::Bold);
    return font;
}

Platform::AttributedText ThemePreview::code(const MarkdownEngine::MarkdownEditorConfiguration& configuration)
{
    const QString sample = QStringLiteral("let note = \"Hello 中文\"");
    const QFont font = codeFont(configuration);
    // Stays empty both without a highlighter and when the highlighter returns nothing, and both
    // cases end in the plain sample below.
    std::optional<Platform::AttributedText> coloured;
    if (const auto& highlighter = configuration.services.syntaxHighlighter)
        coloured = highlighter->highlightedCode(sample, QString::fromLatin1(previewSampleLanguage));
    if (coloured) {
        // The highlighter supplies the colours, but the font must be the one `paintEvent` measures
        // the code box with.
        coloured->addAttribute(Platform::TextAttribute::font, font, coloured->fullRange());
        return *coloured;
    }
    Platform::TextAttributes attributes;
    attributes.set(Platform::TextAttribute::font, font);
    attributes.set(Platform::TextAttribute::foregroundColor, configuration.theme.bodyText);
    return Platform::AttributedText(sample, attributes);
}

void ThemePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& chrome = m_theme.file.chrome;
    const Platform::Appearance appearance = ChromeColors::appearance(&m_theme);
    // System colours stand in for the chrome colours the theme leaves unset. They are looked up in
    // the appearance worked out from the previewed theme, so that they suit its other colours.
    const auto systemColour = [&](SystemColor colour) { return Platform::systemColor(colour, appearance); };
    // Half a unit in on each side, so that the outline, 1 wide and centred on the path, stays
    // inside the widget: at 420 by 158 the bounds run from 0.5 to 419.5 and from 0.5 to 157.5.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = rounded(bounds, 8);
    painter.save();
    // Both halves are filled as plain rectangles; this clip gives them the rounded outer corners.
    painter.setClipPath(shape);

    // The sidebar half.
    const QRectF sidebar(bounds.left(), bounds.top(), sidebarWidth, bounds.height());
    painter.fillRect(sidebar, chrome.sidebar.value_or(systemColour(SystemColor::windowBackground)));
    const QColor sideInk = chrome.text.value_or(systemColour(SystemColor::label));
    painter.setPen(sideInk);
    painter.setFont(systemFont(12, QFont::DemiBold));
    const QRectF sideContent = sidebar.adjusted(10, 10, -10, -10);
    const QFontMetricsF appMetrics(painter.font());
    painter.drawText(QRectF(sideContent.left(), sideContent.top(), sideContent.width(), appMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kelvo"));
    painter.setFont(systemFont(10));
    const QFontMetricsF rowMetrics(painter.font());
    // The extra 12 of height is the padding of 6 above and below the text. The width is 100 less
    // 10 on each side, so 80, which leaves 68 for the elided name.
    const QRectF row(sideContent.left(), sideContent.top() + appMetrics.height() + 10, sideContent.width(),
                     rowMetrics.height() + 12);
    // Filling a path leaves the pen alone, so the row's text is still drawn in `sideInk`.
    painter.fillPath(rounded(row, 4), chrome.selection.value_or(systemColour(SystemColor::selectedContentBackground)));
    painter.drawText(row.adjusted(6, 6, -6, -6), Qt::AlignLeft | Qt::AlignVCenter,
                     rowMetrics.elidedText(Editor::Localized::string(QStringLiteral("Theme Preview")), Qt::ElideRight,
                                           row.width() - 12));

    // The editor half.
    const auto& theme = m_configuration.theme;
    const QRectF page(sidebar.right(), bounds.top(), bounds.right() - sidebar.right(), bounds.height());
    painter.fillRect(page, theme.background);
    const QRectF content = page.adjusted(12, 12, -12, -12);
    // The top of the next line to draw; each step below moves it down by its own height and a gap
    // of 8.
    double y = content.top();
    const auto line = [&](const QFont& font, const QColor& ink, const QString& text) {
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(ink);
        // Text is drawn from its baseline, hence the ascent: with y at 12.5, an ascent of 16 and a
        // height of 20, the baseline is at 28.5 and the next line starts at 40.5.
        painter.drawText(QPointF(content.left(), y + metrics.ascent()),
                         metrics.elidedText(text, Qt::ElideRight, content.width()));
        y += metrics.height() + 8;
    };
    line(headingFont(m_configuration), theme.bodyText, m_theme.displayName());
    line(m_configuration.bodyFont(13), theme.bodyText, QStringLiteral("中文写作 · English 123"));

    // The highlight and the link share one line, so they are drawn without the `line` helper, and
    // y moves on only after both.
    const QFont small = m_configuration.bodyFont(12);
    const QFontMetricsF smallMetrics(small);
    painter.setFont(small);
    const QString highlight = QStringLiteral("Highlight");
    // 8 wider than the word, for the 4 of padding on each side.
    const QRectF mark(content.left(), y, smallMetrics.horizontalAdvance(highlight) + 8, smallMetrics.height());
    painter.fillPath(rounded(mark, 3), theme.highlightColor);
    painter.setPen(theme.bodyText);
    painter.drawText(QPointF(mark.left() + 4, y + smallMetrics.ascent()), highlight);
    QFont linkFont = small;
    linkFont.setUnderline(true);
    painter.setFont(linkFont);
    painter.setPen(theme.link);
    painter.drawText(QPointF(mark.right() + 12, y + smallMetrics.ascent()), QStringLiteral("Link"));
    y += smallMetrics.height() + 8;

    const QFont codeSampleFont = codeFont(m_configuration);
    const QFontMetricsF codeMetrics(codeSampleFont);
    // 16 taller than a line of code: 8 above the text, which the baseline below counts in, and 8
    // under it.
    const QRectF codeBox(content.left(), y, content.width(), codeMetrics.height() + 16);
    painter.fillPath(rounded(codeBox, 4), theme.codeBackground);
    painter.save();
    // The code is not elided like the lines above, so it is cut at the box's padding instead. This
    // clip replaces the rounded one until the inner restore.
    painter.setClipRect(codeBox.adjusted(8, 0, -8, 0));
    painter.setFont(codeSampleFont);
    paintAttributedLine(painter, m_code, QPointF(codeBox.left() + 8, codeBox.top() + 8 + codeMetrics.ascent()));
    painter.restore();
    painter.restore();

    // Drawn after the outer restore: under the rounded clip, the half of the line outside the path
    // would be cut away.
    painter.setPen(QPen(chrome.hairline.value_or(systemColour(SystemColor::separator)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

ThemeFontChoice::ThemeFontChoice(Editor::EditorSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(&settings)
{
    setObjectName(QStringLiteral("settings.themeFontChoice"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setForegroundRole(QPalette::PlaceholderText);
    m_button = new QPushButton(Editor::Localized::string(QStringLiteral("Use Theme Fonts")), this);
    m_button->setObjectName(QStringLiteral("settings.useThemeFonts"));
    layout->addWidget(m_label);
    layout->addStretch(1);
    layout->addWidget(m_button);
    // Only the setting is changed here; the notice hides when `fontKindChanged` comes back to
    // `refresh`.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_settings)
            m_settings->setFontKind(Editor::EditorFontKind::theme);
    });
    connect(&settings, &Editor::EditorSettings::fontKindChanged, this, &ThemeFontChoice::refresh);
    // Sets the first text and visibility, as no signal has come yet.
    refresh();
}

void ThemeFontChoice::refresh()
{
    // The settings are not owned here, and the guarded pointer turns null once they are destroyed.
    if (!m_settings)
        return;
    const Editor::EditorFontKind kind = m_settings->fontKind();
    m_label->setText(
        Editor::Localized::string(QStringLiteral("Body font: %@"), {Editor::EditorFontKinds::label(kind)}));
    setVisible(kind != Editor::EditorFontKind::theme);
}

} // namespace Kelvo
