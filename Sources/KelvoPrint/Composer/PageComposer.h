#pragma once

#include "KelvoPrint/PagePagination.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <optional>

namespace KelvoPrint::PageComposer {

// The composition of captured pages onto paper (PagePagination's compose and
// paginate, without the text-encoding repair), in a module of its own: qpdf
// and the libraries behind it load on the first print, not at launch.
struct Entries {
    std::optional<QByteArray> (*compose)(const QList<QByteArray>& pageData, QSizeF paperSize, double margin,
                                         const QList<double>& contentHeights);
    std::optional<QByteArray> (*paginate)(const QByteArray& tallPageData, const QList<PagePagination::Slice>& slices,
                                          QSizeF paperSize, double margin);
    std::optional<int> (*pageCount)(const QByteArray& pdf);
};

inline const QString fileName = QStringLiteral("libKelvoPageComposer.so");
// The module's one export: `const Entries* kelvoPageComposer()`.
inline constexpr const char* entryName = "kelvoPageComposer";
using Entry = const Entries* (*)();

} // namespace KelvoPrint::PageComposer
