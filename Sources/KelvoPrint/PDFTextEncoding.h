#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace KelvoPrint {

// Repairs the text layer of a PDF whose fonts map glyphs to Kangxi radicals
// (U+2F00…U+2FD5): the ToUnicode ranges that reach into that block are
// rewritten to give the unified ideographs the radicals stand for (NFKC), so
// that copied or searched text reads as ideographs. The rewritten streams are
// appended as an incremental update; the input bytes are never changed.
// Pure and stateless; never fails: a PDF the repair does not understand, or
// one with nothing to repair, comes back byte for byte.
namespace PDFTextEncoding {

QByteArray correctingChineseRadicals(const QByteArray& pdf);

// The steps, open to tests.
// A zlib stream inflated, or none when it is malformed or would not fit
// 16 MiB; inputs over 4 MiB are refused.
std::optional<QByteArray> inflate(const QByteArray& data);
// A CMap's bfrange entries that give radicals expanded into single codes.
QString correct(const QString& cmap);
// A destination code as lower-case hex of at least four digits, a radical
// replaced by its NFKC ideograph.
QString normalized(int code);

} // namespace PDFTextEncoding

} // namespace KelvoPrint
