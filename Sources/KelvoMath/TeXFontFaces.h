#pragma once

#include <KelvoMath/TeXModel.h>

#include <QtCore/QStringList>

namespace KelvoMath::TeXFontFaces {

// The face of a font role: the design's face (a PostScript name) and the Debian families
// that stand in for it, first available first.
struct Face {
    QString designFace;
    QStringList families;
    bool bold = false;
    bool italic = false;
};

const Face& face(TeXFontRole role);

// Families tried, in order, for characters the role's face lacks (maths first).
const QStringList& fallbackFamilies();

} // namespace KelvoMath::TeXFontFaces
