/*
 * Keeps the graph's drawing constants as plain members with defaults, so a copy can be adjusted
 * member by member. radius(), labelVisibility() and edgeWidthFor() read those members, so a
 * changed constant shows in their results at once. The palette starts out light and follows a
 * theme only when the result of paletteFor() is stored in it. Two styles are equal only if all
 * members are, the palette and dash lists included.
 */
#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <vector>

namespace Editor {

// Only referred to by reference here, so a declaration is enough and the theme's header stays out.
struct KelvoTheme;

// The constants by which the graph views draw and handle the graph (lengths
// in points, opacities 0–1, durations in seconds, zooms as camera factors),
// the palette taken from the current theme, and the few functions of weight
// and zoom the renderer calls per node and label.
struct GraphStyle {
    // The order of the fields matters: light() fills them by position, and since nearly all are
    // colours, a swap would still compile.
    struct Palette {
        QColor surface;
        QColor background;
        QColor text;
        QColor secondaryText;
        QColor link;
        QColor accent;
        QColor hairline;
        QColor missing;
        QColor tag;
        QColor dimmed;
        bool isDark = false;

        static Palette light();
        static QColor node(const QColor& color, double alpha);
        friend bool operator==(const Palette&, const Palette&) = default;
    };

    double minimumRadius = 2.4;
    double maximumRadius = 7.0;
    // Above 1 it keeps light nodes near the minimum: weight 1.2, a quarter of the full 4.8, gains
    // only about 8 % of the range.
    double radiusExponent = 1.8;
    double nodeStrokeWidth = 0.65;
    double nodeStrokeOpacity = 0.16;
    double tagCornerFraction = 0.5;
    double tagRingWidth = 1.1;
    double missingRingWidth = 0.75;
    double missingRingOpacity = 0.27;
    std::vector<double> missingDash{2.6, 2.4};
    double missingFillOpacity = 0.035;
    double hoverRingWidth = 1.6;
    double hoverRingExtra = 4.0;
    double focusRingWidth = 1.4;
    double focusRingExtra = 7.0;
    double centreRingExtra = 3.0;
    double centreRingWidth = 1.1;
    double edgeWidth = 0.55;
    // Added in full from weight 3, where an edge is 0.9 wide.
    double edgeWidthBonus = 0.35;
    double edgeOpacity = 0.13;
    double tagEdgeOpacity = 0.075;
    std::vector<double> tagEdgeDash{3.5, 3.5};
    double litEdgeOpacity = 0.52;
    double litEdgeWidthBonus = 0.5;
    double dimmedOpacity = 0.09;
    double neighbourOpacity = 0.85;
    double searchDimmedOpacity = 0.16;
    double matchOpacity = 1.0;
    double matchRingWidth = 1.8;
    double matchRingExtra = 3.0;
    double labelDimmedOpacity = 0.08;
    double labelFontSize = 10.5;
    QFont::Weight labelWeight = QFont::Normal;
    // The ceiling of labelVisibility(): even a fully shown label is not quite opaque.
    double labelOpacity = 0.88;
    double labelHaloRadius = 2.0;
    double labelGap = 8.0;
    int labelMaximumLength = 20;
    // Below this zoom all labels fade in proportion: at 0.11 they keep a fifth of their opacity.
    double labelHubZoom = 0.55;
    // From here on the weight threshold is 0, so even a node of weight 0 shows its label in full.
    double labelAllZoom = 1.8;
    // The weight needed for a full label at minimumZoom; it falls evenly to 0 at labelAllZoom, and
    // is about 2.5 at zoom 0.55.
    double labelHubWeight = 3.5;
    int labelLimit = 36;
    double labelSpacing = 5.0;
    double missingRadiusScale = 0.52;
    double tagRadiusScale = 0.85;
    double nodeHighlightOpacity = 0.22;
    double gridSpacing = 36.0;
    double gridOpacity = 0.11;
    double gridDotRadius = 0.65;
    double glowRadius = 3.0;
    bool labelOnlyCentreNeighbours = false;
    double appearanceDuration = 0.48;
    double controlSize = 30.0;
    // Also the low end of the label threshold's slope, so changing it alters which labels show at
    // the zooms above it.
    double minimumZoom = 0.06;
    double maximumZoom = 5.0;
    double zoomStep = 1.3;
    double fitPadding = 64.0;
    double magnificationGain = 1.0;
    double scrollZoomGain = 0.05;
    double hitSlop = 5.0;
    double dragHeat = 0.55;
    double hoverAnimation = 0.18;
    double cardWidth = 232.0;
    double cardRadius = 12.0;
    double cardPadding = 14.0;
    double cardShadow = 0.16;
    double cardLineHeight = 17.0;
    double cardGap = 24.0;
    double searchFieldWidth = 170.0;
    double panelWidth = 258.0;
    double panelPadding = 16.0;
    double panelRadius = 12.0;
    double panelShadow = 0.14;
    double panelFontSize = 11.0;
    double panelRowGap = 10.0;
    double panelSectionGap = 18.0;
    double sliderWidth = 132.0;
    double sliderValueWidth = 34.0;
    Palette palette = Palette::light();

    // One shared instance, made at the first call; its accent colour stays as the system gave it
    // then.
    static const GraphStyle& standard();
    // Changes no style: the caller stores the result.
    static Palette paletteFor(const KelvoTheme& theme);

    // minimumRadius at weight 0 up to maximumRadius from weight 4.8, times the scale.
    double radius(double weight, double scale) const;
    // 0 … labelOpacity: heavier nodes show their labels at smaller zooms.
    double labelVisibility(double zoom, double weight) const;
    double edgeWidthFor(double weight) const;
    // Zero under reduced motion, so a caller needs no branch of its own.
    static double duration(double seconds, bool reduceMotion) { return reduceMotion ? 0 : seconds; }

    friend bool operator==(const GraphStyle&, const GraphStyle&) = default;
};

} // namespace Editor
