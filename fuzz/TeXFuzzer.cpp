// TeX maths from a note: the parser, then layout, measuring and drawing with
// the real fonts. Checks that parsing is repeatable, that sizes are finite
// and that the error flag matches the parse.

#include "FuzzSupport.h"

#include <KelvoMath/LaTeXTypesetter.h>
#include <KelvoMath/TeXParser.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

using namespace KelvoMath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ensureGuiApplication();
    Fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const QString formula = input.remainingText();
    const bool display = flags & 1;

    const TeXNodePtr node = TeXParser::parse(formula, display ? TeXStyle::display : TeXStyle::text);
    Fuzz::check(node != nullptr, "the parser gave no tree");
    Fuzz::check(TeXParser::parse(formula, display ? TeXStyle::display : TeXStyle::text)->containsMissing()
                    == node->containsMissing(),
                "a second parse differs");

    LaTeXTypesetter typesetter;
    typesetter.padding = flags & 2 ? 4 : 0;
    const auto rendered = typesetter.render(formula, display);
    if (!rendered)
        return 0;
    const QSizeF size2 = rendered->size;
    Fuzz::check(std::isfinite(size2.width()) && std::isfinite(size2.height()) && size2.width() >= 0
                    && size2.height() >= 0,
                "the formula's size is not finite", QStringLiteral("%1 x %2").arg(size2.width()).arg(size2.height()));
    Fuzz::check(std::isfinite(rendered->baselineOffset), "the baseline is not finite");
    Fuzz::check(rendered->isError == node->containsMissing(), "the error flag differs from the parse");

    // Drawn onto a small canvas: the picture's own size may be large, and the
    // renderer's refusal of oversized pictures is not under test here.
    QImage canvas(256, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    rendered->paint(&painter);
    return 0;
}
