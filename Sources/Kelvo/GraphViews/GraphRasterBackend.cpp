/*
 * Writes graph lines, node shapes and opaque backgrounds straight into the pixels of an image, and
 * leaves rings, text and other fills to a GraphPainterBackend on the same image. Lines are
 * rasterised one by one with partial coverage; nodes are stamped from masks cached per thread.
 * Everything lands in the image as it is called, so the order of calls is the paint order. The
 * last background colour and the last stroke's set-up are remembered to save work, and flushEdges
 * forgets them when other drawing comes between.
 */
#include "Kelvo/GraphViews/GraphRasterBackend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace Kelvo {

namespace {

// x × a / 255 on all four premultiplied channels at once.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a)
{
    // Handles two channels at a time, each in a 16-bit lane, where the largest product, 255 × 255
    // = 65025, still fits.
    std::uint32_t t = (x & 0xff00ff) * a;
    // Rounded division by 255 without dividing: 255 × 128 = 32640, plus 127, plus 128 is 32895,
    // and the shift by 8 gives 128.
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    // No shift back here: these two results already sit in the upper byte of their lanes, where
    // the next mask keeps them.
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// Source over, the source scaled by a coverage of 0–255.
inline void blend(std::uint32_t& destination, std::uint32_t source, std::uint32_t coverage)
{
    const std::uint32_t s = coverage == 255 ? source : byteMul(source, coverage);
    const std::uint32_t alpha = s >> 24;
    // Premultiplied channels never exceed their alpha, so the sum stays within each byte and
    // cannot carry into the next channel.
    destination = alpha == 255 ? s : s + byteMul(destination, 255 - alpha);
}

// A square of coverage bytes, stored row by row without padding.
struct Mask {
    int origin = 0; // offset of the mask's corner from the centre pixel, both axes
    int side = 0;
    std::vector<std::uint8_t> coverage;
};

constexpr double largestStampedRadius = 160; // device pixels; larger shapes go to QPainter
// Tested at the start of a lookup, so the cache can pass this size by the mask made last.
constexpr std::size_t maskCacheBytes = 48u << 20;

// Masks live per thread, so two canvases drawing on two threads never share one.
constexpr int smallRadiusEighths = 256; // radii below 32 device pixels

// The small table points into masks, so the two must be emptied together. The corner fraction
// starts at -1 so that the first request with a real fraction sets it.
struct MaskCache {
    std::unordered_map<std::uint64_t, Mask> masks; // node-based: references stay valid
    std::vector<const Mask*> small;                // by kind, radius and phase
    std::size_t bytes = 0;
    double tagCornerFraction = -1;
};

thread_local MaskCache maskCache;

// Shared by all threads, unlike the caches, and therefore atomic.
std::atomic<std::uint64_t> madeMasks{0};

// Returns the mask for a shape, making it on first use. Phases must be 0 to 3, in quarter pixels.
// The reference holds until a later call on the same thread empties the cache, so use it before
// asking for another mask.
const Mask& maskFor(Editor::GraphNodeKind kind, int radiusEighths, int phaseX, int phaseY, double tagCornerFraction)
{
    // The corner fraction is not part of the key, so a new one makes every stored mask stale.
    if (maskCache.tagCornerFraction != tagCornerFraction || maskCache.bytes > maskCacheBytes) {
        maskCache.masks.clear();
        maskCache.small.assign(maskCache.small.size(), nullptr);
        maskCache.bytes = 0;
        maskCache.tagCornerFraction = tagCornerFraction;
    }
    // Small masks, nearly every node of a zoomed-out graph, are found by index.
    const bool small = radiusEighths < smallRadiusEighths;
    // Each radius has 16 slots, one per pair of phases: kind 1, radius 40 eighths and phases 2 and
    // 3 give (256 + 40) × 16 + 8 + 3 = 4747.
    const std::size_t slot = (std::size_t(kind) * smallRadiusEighths + std::size_t(radiusEighths)) * 16
                             + std::size_t(phaseX) * 4 + std::size_t(phaseY);
    if (small) {
        // 3 × 256 × 16 = 12288 pointers, allocated on first use. The size relies on kinds being
        // numbered 0 to 2.
        if (maskCache.small.empty())
            maskCache.small.resize(3 * smallRadiusEighths * 16, nullptr);
        if (const Mask* known = maskCache.small[slot])
            return *known;
    }
    // Each part has its own bits: phaseY from bit 0, phaseX from 4, radius from 8 and kind from
    // 40.
    const std::uint64_t key = (std::uint64_t(kind) << 40) | (std::uint64_t(radiusEighths) << 8)
                              | (std::uint64_t(phaseX) << 4) | std::uint64_t(phaseY);
    auto found = maskCache.masks.find(key);
    if (found != maskCache.masks.end())
        return found->second;
    const double radius = radiusEighths / 8.0;
    Mask mask;
    // Radius 5 gives origin -7 and side 15. The two spare pixels make room for the phase shift and
    // the soft edge.
    mask.origin = -(int(std::ceil(radius)) + 2);
    mask.side = 2 * -mask.origin + 1;
    QImage image(mask.side, mask.side, QImage::Format_Alpha8);
    image.fill(0);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        const QPointF centre(-mask.origin + phaseX / 4.0, -mask.origin + phaseY / 4.0);
        addNodeShape(path, {kind, centre, radius}, tagCornerFraction);
        painter.fillPath(path, Qt::white);
    }
    mask.coverage.resize(std::size_t(mask.side) * std::size_t(mask.side));
    // Copied row by row because QImage pads its rows to four bytes, while the mask's side is odd.
    for (int y = 0; y < mask.side; ++y)
        std::memcpy(mask.coverage.data() + std::size_t(y) * std::size_t(mask.side), image.constScanLine(y),
                    std::size_t(mask.side));
    maskCache.bytes += mask.coverage.size() + 64;
    madeMasks.fetch_add(1, std::memory_order_relaxed);
    const Mask& stored = maskCache.masks.emplace(key, std::move(mask)).first->second;
    if (small)
        maskCache.small[slot] = &stored;
    return stored;
}

// Cuts the segment to the box (Liang–Barsky); false when nothing is left.
bool clip(double& x1, double& y1, double& x2, double& y2, double left, double top, double right, double bottom,
          double& startFraction)
{
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    // For each border, p is the direction relative to it and q the distance inside it. A negative
    // p means the line is entering, which raises t0; a positive one means leaving, which lowers
    // t1. From x 0 to 10 with the left border at 5, p is -10 and q is -5, so t0 becomes 0.5 and
    // the start moves to 5.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this border: either wholly outside it or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    // The old start is needed for both ends, and x1 and y1 are overwritten first.
    const double ox = x1, oy = y1;
    x1 = ox + t0 * dx;
    y1 = oy + t0 * dy;
    x2 = ox + t1 * dx;
    y2 = oy + t1 * dy;
    // Tells the caller how much was cut off, so that dashes still count from the original start.
    startFraction = t0;
    return true;
}

} // namespace

std::uint64_t GraphRasterBackend::masksMade()
{
    return madeMasks.load();
}

GraphRasterBackend::GraphRasterBackend(QImage& image)
    : m_image(image)
    , m_painter()
    , m_plain(m_painter)
{
    // The direct writes treat each pixel as one 32-bit premultiplied value, so no other format
    // will do.
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    // Taken before the painter opens the image: bits() would detach afterwards.
    m_bits = reinterpret_cast<std::uint32_t*>(m_image.bits());
    // Counted in pixels, to match the type of m_bits.
    m_stride = m_image.bytesPerLine() / 4;
    m_width = m_image.width();
    m_height = m_image.height();
    m_ratio = m_image.devicePixelRatio();
    // m_plain holds a reference to this painter, so beginning it makes both usable.
    m_painter.begin(&m_image);
}

GraphRasterBackend::~GraphRasterBackend()
{
    finish();
}

void GraphRasterBackend::finish()
{
    flushEdges();
    // finish may be called by hand and then again by the destructor; the test makes the second
    // call harmless.
    if (m_painter.isActive())
        m_painter.end();
}

void GraphRasterBackend::setOpacity(double opacity)
{
    // The remembered stroke has the old opacity worked into its alpha, so the next one must be set
    // up afresh.
    flushEdges();
    m_opacity = opacity;
    m_plain.setOpacity(opacity);
}

void GraphRasterBackend::setTagCornerFraction(double fraction)
{
    m_tagCornerFraction = fraction;
    m_plain.setTagCornerFraction(fraction);
}

std::uint32_t GraphRasterBackend::premultiplied(const QColor& colour, double opacity) const
{
    QColor c = colour;
    // Pixels written directly bypass the painter, so the frame's opacity is worked in here.
    c.setAlphaF(float(std::clamp(colour.alphaF() * opacity * m_opacity, 0.0, 1.0)));
    return qPremultiply(c.rgba());
}

void GraphRasterBackend::fillRect(const QRectF& rect, const QColor& colour)
{
    // The background of every frame: an opaque fill of the whole picture is
    // a plain store, and a second one of the same colour (the canvas's, then
    // the renderer's) changes nothing.
    const QRectF whole(0, 0, m_width / m_ratio, m_height / m_ratio);
    const std::uint32_t pixel = premultiplied(colour, 1);
    if (rect.contains(whole) && (pixel >> 24) == 255) {
        if (m_filledWith == pixel)
            return;
        // Must come before m_filledWith is set, because flushEdges clears it.
        flushEdges();
        for (int y = 0; y < m_height; ++y)
            std::fill_n(m_bits + y * m_stride, m_width, pixel);
        m_filledWith = pixel;
        return;
    }
    flushEdges();
    m_plain.fillRect(rect, colour);
}

void GraphRasterBackend::strokeSegments(GraphEdgeBucket bucket, const GraphStroke& stroke,
                                        std::span<const QLineF> segments)
{
    // Successive batches with the same bucket and stroke reuse the set-up.
    if (!m_pending || m_pending->first != bucket || !(m_pending->second == stroke)) {
        flushEdges();
        m_pending = {bucket, stroke};
        m_halfWidth = std::max(stroke.width, 0.0) * m_ratio / 2;
        m_layerAlpha = 255 * std::clamp(stroke.colour.alphaF() * stroke.opacity * m_opacity, 0.0, 1.0);
        QColor opaque = stroke.colour;
        // The alpha travels separately in m_layerAlpha and is applied together with the coverage.
        opaque.setAlpha(255);
        m_strokeColour = opaque.rgba();
        m_dashOn = 0;
        m_dashPeriod = 0;
        // Dashes of 4 on and 3 off at a ratio of 2 give 8 on in a period of 14. Only the first two
        // entries count, and a shorter list means a solid line.
        if (stroke.dash.size() >= 2 && stroke.dash[0] > 0 && stroke.dash[0] + stroke.dash[1] > 0) {
            m_dashOn = stroke.dash[0] * m_ratio;
            m_dashPeriod = (stroke.dash[0] + stroke.dash[1]) * m_ratio;
        }
    }
    // Lines may cover the background, so the next fill of the same colour can no longer be
    // skipped.
    m_filledWith.reset();
    for (const QLineF& segment : segments)
        rasterise(segment.x1() * m_ratio, segment.y1() * m_ratio, segment.x2() * m_ratio, segment.y2() * m_ratio);
}

// A thin line as a box filter: per column (or row, whichever the line runs
// along) the band of the line's thickness across that column, clipped to
// each pixel, times the part of the column the segment covers. Floats and
// running sums: this loop runs for every pixel column of every edge.
void GraphRasterBackend::rasterise(double x1, double y1, double x2, double y2)
{
    const double fullLength = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // Written as a negation so that NaN is turned away as well.
    if (!(fullLength > 0) || !std::isfinite(fullLength))
        return;
    // Keeps lines that run just outside the image but whose width reaches into it.
    const double margin = m_halfWidth + 2;
    double startFraction = 0;
    const bool inside = std::min(x1, x2) >= -margin && std::max(x1, x2) <= m_width + margin
                        && std::min(y1, y2) >= -margin && std::max(y1, y2) <= m_height + margin;
    if (!inside && !clip(x1, y1, x2, y2, -margin, -margin, m_width + margin, m_height + margin, startFraction))
        return;
    const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
    // Work in (u, v): u along the major axis, v across it.
    double u1 = xMajor ? x1 : y1, v1 = xMajor ? y1 : x1;
    double u2 = xMajor ? x2 : y2, v2 = xMajor ? y2 : x2;
    if (u2 - u1 == 0)
        return;
    const double slope = (v2 - v1) / (u2 - u1);
    // The line's length per step of u, and also the stretch of its thickness across v. A slope of
    // 0.75 gives 1.25, so a half width of 1 spans 1.25 on either side.
    const double secant = std::sqrt(1 + slope * slope);
    const bool reversed = u1 > u2;
    // The loop runs upwards in u; reversed remembers that dashes still count from the other end.
    if (reversed) {
        std::swap(u1, u2);
        std::swap(v1, v2);
    }
    const int uLimit = xMajor ? m_width : m_height;
    const int vLimit = xMajor ? m_height : m_width;
    const int first = std::max(0, int(std::floor(u1)));
    const int last = std::min(uLimit - 1, int(std::floor(u2)));
    if (first > last)
        return;

    // Dash distance from the segment's own start, at the middle of the first column.
    const bool dashed = m_dashPeriod > 0;
    const float period = float(m_dashPeriod), on = float(m_dashOn);
    const double dashStart = startFraction * fullLength;
    auto distanceAt = [&](double u) { return dashStart + (reversed ? u2 - u : u - u1) * secant; };
    float dash = 0;
    const float dashStep = float(reversed ? -secant : secant);
    if (dashed)
        dash = float(std::fmod(distanceAt(first + 0.5), m_dashPeriod));

    const float half = float(m_halfWidth * secant);
    const float alpha = float(m_layerAlpha);
    const float fslope = float(slope);
    const float fu1 = float(u1), fu2 = float(u2);
    float centre = float(v1 + slope * (first + 0.5 - u1));
    const std::ptrdiff_t acrossStep = xMajor ? std::ptrdiff_t(m_stride) : 1;
    const std::uint32_t colour = m_strokeColour;
    for (int u = first; u <= last; ++u, centre += fslope) {
        float along = 1;
        if (u == first || u == last) {
            // The end columns are covered only in part: a line starting at 3.25 covers 0.75 of
            // column 3.
            along = std::min(fu2, float(u + 1)) - std::max(fu1, float(u));
            if (along <= 0)
                continue;
        }
        if (dashed) {
            const float here = dash;
            // Moves on before the gap test, so columns that fall in a gap still advance the
            // pattern.
            dash += dashStep;
            if (dash >= period)
                dash -= period;
            else if (dash < 0)
                dash += period;
            if (here >= on || here < 0)
                continue;
        }
        const float top = centre - half;
        const float bottom = centre + half;
        // The conversion truncates towards zero, so negative values need a step down: -0.5 gives 0
        // and then -1.
        int from = int(top);
        if (float(from) > top)
            --from;
        int to = int(bottom);
        if (float(to) > bottom)
            --to;
        if (to < 0 || from >= vLimit)
            continue;
        const float weight = along * alpha;
        const int clampedFrom = std::max(from, 0), clampedTo = std::min(to, vLimit - 1);
        // Along x, the band runs down a column and steps by a whole row; along y, it runs across a
        // row and steps by one pixel.
        std::uint32_t* pixel = xMajor ? m_bits + std::ptrdiff_t(clampedFrom) * m_stride + u
                                      : m_bits + std::ptrdiff_t(u) * m_stride + clampedFrom;
        for (int v = clampedFrom; v <= clampedTo; ++v, pixel += acrossStep) {
            // A band from 2.25 to 3.5 covers 0.75 of pixel 2 and 0.5 of pixel 3; at full weight
            // these round to 191 and 128.
            const float cover = (std::min(bottom, float(v + 1)) - std::max(top, float(v))) * weight;
            const int value = int(cover + 0.5f);
            // Every segment blends on its own, so crossings darken as they
            // do when QPainter strokes the path.
            if (value > 0)
                blend(*pixel, colour, std::uint32_t(std::min(value, 255)));
        }
    }
}

// No segments wait here, since strokeSegments draws them at once. This only forgets the stroke's
// set-up and the background colour.
void GraphRasterBackend::flushEdges()
{
    m_pending.reset();
    m_filledWith.reset();
}

void GraphRasterBackend::fillNodes(const GraphFillKey&, const QColor& colour, double opacity,
                                   std::span<const GraphNodeShape> shapes)
{
    flushEdges();
    const std::uint32_t source = premultiplied(colour, opacity);
    if ((source >> 24) == 0)
        return;
    for (const GraphNodeShape& shape : shapes)
        stamp(shape, source);
}

void GraphRasterBackend::stamp(const GraphNodeShape& shape, std::uint32_t colour)
{
    const double radius = shape.radius * m_ratio;
    const double cx = shape.centre.x() * m_ratio;
    const double cy = shape.centre.y() * m_ratio;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !(radius > 0))
        return;
    if (radius > largestStampedRadius) {
        // The shape goes in unscaled, in view points, because the painter applies the image's
        // pixel ratio itself.
        QPainterPath path;
        addNodeShape(path, shape, m_tagCornerFraction);
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        // The colour already contains the frame's opacity, so the painter must not apply it again;
        // afterwards its value is restored for m_plain.
        m_painter.setOpacity(1);
        m_painter.fillPath(path, QColor::fromRgba(qUnpremultiply(colour)));
        m_painter.setOpacity(m_opacity);
        return;
    }
    // Centre pixel and a quarter-pixel phase within it.
    double baseX = std::floor(cx), baseY = std::floor(cy);
    int phaseX = int(std::lround((cx - baseX) * 4));
    int phaseY = int(std::lround((cy - baseY) * 4));
    // Rounding can reach the next pixel: 10.9 gives phase 4, which becomes pixel 11 with phase 0.
    if (phaseX == 4)
        baseX += 1, phaseX = 0;
    if (phaseY == 4)
        baseY += 1, phaseY = 0;
    // Radii are rounded to eighths so that nodes of nearly equal size share a mask: 5.3 becomes 42
    // eighths. The minimum of 1 keeps tiny nodes from rounding to nothing.
    const int radiusEighths = std::max(1, int(std::lround(radius * 8)));
    const Mask& mask = maskFor(shape.kind, radiusEighths, phaseX, phaseY, m_tagCornerFraction);
    const int left = int(baseX) + mask.origin;
    const int top = int(baseY) + mask.origin;
    // Cuts the mask to the image: with left at -3 the copy starts at mask column 3, and a mask
    // wholly outside leaves an empty range.
    const int x0 = std::max(0, -left), y0 = std::max(0, -top);
    const int x1 = std::min(mask.side, m_width - left), y1 = std::min(mask.side, m_height - top);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* cells = mask.coverage.data() + std::size_t(y) * std::size_t(mask.side);
        std::uint32_t* pixels = m_bits + (top + y) * m_stride + left;
        for (int x = x0; x < x1; ++x)
            if (const std::uint8_t cell = cells[x])
                blend(pixels[x], colour, cell);
    }
}

void GraphRasterBackend::strokeEllipses(GraphRing ring, const GraphStroke& stroke, std::span<const QRectF> ellipses)
{
    // The painter changes pixels too, so the remembered background no longer holds.
    flushEdges();
    m_plain.strokeEllipses(ring, stroke, ellipses);
}

void GraphRasterBackend::drawText(const QString& text, const QRectF& rect, const QFont& font, const QColor& colour,
                                  double opacity)
{
    flushEdges();
    m_plain.drawText(text, rect, font, colour, opacity);
}

} // namespace Kelvo
