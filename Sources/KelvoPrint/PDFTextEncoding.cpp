/*
 * Repairs text extraction from PDFs whose ToUnicode maps send glyph codes to Kangxi radicals
 * instead of the ordinary ideographs. correctingChineseRadicals() reads the last cross-reference
 * table, follows the ToUnicode references to their streams, passes each through correctedStream()
 * and correct(), and appends the changed maps as an incremental update, leaving the original bytes
 * in place. Input that does not fit the expected form leaves the file, or the map concerned, as it
 * was.
 */
#include "KelvoPrint/PDFTextEncoding.h"

#include <Platform/Core/Regex.h>

#include <QtCore/QStringList>

#include <map>
#include <set>
#include <vector>
#include <zlib.h>

namespace KelvoPrint::PDFTextEncoding {

namespace {

using Platform::Regex;
using Platform::TextRange;

constexpr int radicalsFirst = 0x2F00;
constexpr int radicalsLast = 0x2FD5;
constexpr qsizetype referenceWindow = 2048; // characters read per object for its references
constexpr qsizetype streamWindow = 4096;    // characters read for a stream's dictionary

// The fixed patterns, compiled once (thread-safe first use). A pattern that
// did not compile would be a programming fault: the repair then does nothing.
struct Patterns {
    std::optional<Regex> startxref = make(uR"(startxref\s+(\d+)\s+%%EOF\s*$)");
    // The lazy group ends only at a ">>" followed by startxref, so dictionaries nested in the
    // trailer are kept whole.
    std::optional<Regex> trailer = make(uR"((?s)trailer\s*<<(.*?)>>\s*startxref)");
    std::optional<Regex> toUnicode = make(uR"(/ToUnicode\s+(\d+)\s+0\s+R)");
    std::optional<Regex> streamKeyword = make(u"stream\r?\n");
    std::optional<Regex> length = make(uR"(/Length\s+(\d+)\b)");
    std::optional<Regex> section = make(uR"((?s)(\d+) beginbfrange\s*(.*?)\s*endbfrange)");
    // The destination must be exactly four digits: arrays and longer destinations do not match and
    // are left alone.
    std::optional<Regex> entry = make(uR"((?m)^<([0-9a-fA-F]+)>[ \t]*<([0-9a-fA-F]+)>[ \t]*<([0-9a-fA-F]{4})>[ \t]*$)");
    // Single-code maps: Noto Sans CJK gives its radicals this way, so a repair
    // of ranges alone leaves a CJK export reading as radicals.
    std::optional<Regex> charSection = make(uR"((?s)beginbfchar(.*?)endbfchar)");
    std::optional<Regex> charEntry = make(uR"((?m)^(\s*<[0-9a-fA-F]+>[ \t]*<)([0-9a-fA-F]{4})(>))");

    static std::optional<Regex> make(QStringView pattern)
    {
        auto made = Regex::compile(pattern);
        return made ? std::optional(*made) : std::nullopt;
    }
    // The helpers dereference the patterns without a test, so correct() and
    // correctingChineseRadicals() check this first.
    bool complete() const { return startxref && trailer && toUnicode && streamKeyword && length && section && entry && charSection
               && charEntry;
    }
};

const Patterns& patterns()
{
    static const Patterns shared;
    return shared;
}

// Gives nothing for empty, malformed or overflowing text. A minus sign is accepted, so callers
// test the range where it matters.
std::optional<qint64> decimal(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Splits at spaces, empty pieces dropped.
QList<QStringView> pieces(QStringView line)
{
    return line.split(u' ', Qt::SkipEmptyParts);
}

struct Replacement {
    qint64 object;
    QByteArray stream;
};

// Returns the corrected map as plain uncompressed text, or nothing when the stream cannot be read
// or needs no change; the caller then writes no object for it.
std::optional<QByteArray> correctedStream(const QString& text, const QByteArray& bytes, qint64 offset)
{
    const QStringView window = QStringView(text).sliced(offset, std::min(streamWindow, text.size() - offset));
    const auto& streamKeyword = patterns().streamKeyword;
    const auto& lengthKey = patterns().length;
    const std::optional<Platform::RegexMatch> keyword = streamKeyword->firstMatch(window);
    if (!keyword)
        return std::nullopt;
    // Only the part before the keyword is searched, so /Length and /Filter cannot be picked up
    // from the stream's data.
    const QStringView dictionary = window.first(keyword->range().location);
    const std::optional<Platform::RegexMatch> length = lengthKey->firstMatch(dictionary);
    if (!length)
        return std::nullopt;
    // An indirect length reads as its object number: no reference is followed.
    const std::optional<qint64> count = decimal(length->captured(dictionary, 1));
    if (!count || *count < 1)
        return std::nullopt;
    const qint64 start = offset + keyword->range().end();
    if (start + *count > bytes.size())
        return std::nullopt;
    const QByteArray data = bytes.mid(start, *count);
    QByteArray content;
    if (dictionary.contains(u"/FlateDecode")) {
        std::optional<QByteArray> inflated = inflate(data);
        if (!inflated)
            return std::nullopt;
        content = std::move(*inflated);
    } else if (dictionary.contains(u"/Filter")) {
        return std::nullopt; // no other filter is handled
    } else {
        content = data;
    }
    // Plain ASCII survives the trip through QString and back byte for byte; a map with any other
    // byte is left untouched.
    for (const char byte : content)
        if (uchar(byte) > 0x7F)
            return std::nullopt;
    const QString cmap = QString::fromLatin1(content);
    if (!cmap.contains(u"begincmap"))
        return std::nullopt;
    const QString result = correct(cmap);
    if (result == cmap)
        return std::nullopt;
    for (const QChar c : result)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    return result.toLatin1();
}


// Rewrites each single-code entry whose destination is a radical to the
// ideograph it stands for; counts and white space stay as they are.
QString correctingCharacters(const QString& cmap)
{
    const Regex& section = *patterns().charSection;
    const Regex& entry = *patterns().charEntry;
    QString text = cmap;
    const QList<Platform::RegexMatch> sections = section.matches(cmap);
    // Match ranges refer to cmap while text is being edited, hence the back-to-front order.
    for (auto it = sections.crbegin(); it != sections.crend(); ++it) {
        const TextRange body = it->range(1);
        const QStringView original = QStringView(cmap).sliced(body.location, body.length);
        const QList<Platform::RegexMatch> entries = entry.matches(original);
        for (auto line = entries.crbegin(); line != entries.crend(); ++line) {
            bool ok = false;
            const int destination = line->captured(original, 2).toInt(&ok, 16);
            if (!ok || destination < radicalsFirst || destination > radicalsLast)
                continue;
            const TextRange code = line->range(2);
            // code.location counts from the section body and body.location from the whole map, so
            // their sum is the position in text. An entry "<0041> <2F08>" becomes "<0041> <4eba>";
            // only the four digits change.
            text.replace(body.location + code.location, code.length, PDFTextEncoding::normalized(destination));
        }
    }
    return text;
}
} // namespace

// Only codes in the radical block pass through NFKC, which maps a Kangxi radical to its unified
// ideograph: 0x2F08 gives "4eba". Other codes keep their value and are padded to at least four
// lower-case digits: 0x41 gives "0041".
QString normalized(int code)
{
    int value = code;
    if (code >= radicalsFirst && code <= radicalsLast) {
        const QString composed = QString(QChar(char16_t(code))).normalized(QString::NormalizationForm_KC);
        if (!composed.isEmpty())
            value = int(composed.at(0).isHighSurrogate() && composed.size() > 1
                            ? QChar::surrogateToUcs4(composed.at(0), composed.at(1))
                            : composed.at(0).unicode());
    }
    return QStringLiteral("%1").arg(value, 4, 16, QChar(u'0'));
}

// uncompress() needs an output buffer sized in advance, so a guess is doubled whenever it proves
// too small. 1 MiB of input starts at 4 MiB and may go on to 8 and 16; 3 MiB starts at 12, past
// the retry limit, and gets a single attempt.
std::optional<QByteArray> inflate(const QByteArray& data)
{
    constexpr qint64 largestInput = 4 * 1024 * 1024;
    constexpr qint64 largestRetry = 8 * 1024 * 1024; // past it, no further doubling: 16 MiB at most
    const qint64 n = data.size();
    if (n > largestInput)
        return std::nullopt;
    qint64 capacity = n < 1024 ? 4096 : 4 * n;
    for (;;) {
        QByteArray output(capacity, Qt::Uninitialized);
        uLongf produced = uLongf(capacity);
        const int result = ::uncompress(reinterpret_cast<Bytef*>(output.data()), &produced,
                                        reinterpret_cast<const Bytef*>(data.constData()), uLong(n));
        if (result == Z_OK) {
            output.truncate(qsizetype(produced));
            return output;
        }
        if (result != Z_BUF_ERROR || capacity > largestRetry)
            return std::nullopt;
        capacity *= 2;
    }
}

// Splits each range that touches the radical block into one line per code, since consecutive
// radicals do not map to consecutive ideographs. "<0001> <0003> <2F00>" becomes three lines with
// the destinations 4e00, 4e28 and 4e36, and the section's count rises by 2. Single-code sections
// follow at the end.
QString correct(const QString& cmap)
{
    if (!patterns().complete())
        return cmap;
    const Regex& section = *patterns().section;
    const Regex& entry = *patterns().entry;
    QString text = cmap;
    const QList<Platform::RegexMatch> sections = section.matches(cmap);
    // From the last section to the first, so earlier offsets stay valid.
    for (auto it = sections.crbegin(); it != sections.crend(); ++it) {
        const Platform::RegexMatch& found = *it;
        QString body = found.captured(cmap, 2).toString();
        const QString original = body;
        qint64 added = 0;
        const QList<Platform::RegexMatch> entries = entry.matches(original);
        for (auto line = entries.crbegin(); line != entries.crend(); ++line) {
            bool ok = false;
            const qint64 low = line->captured(original, 1).toLongLong(&ok, 16);
            bool okHigh = false;
            const qint64 high = line->captured(original, 2).toLongLong(&okHigh, 16);
            bool okDestination = false;
            const qint64 destination = line->captured(original, 3).toLongLong(&okDestination, 16);
            if (!ok || !okHigh || !okDestination)
                continue;
            // Tests whether the run from destination to destination + (high - low) overlaps the
            // radical block; codes of the run outside the block keep their destination. The size
            // limit bounds the expansion.
            if (!(low <= high && high - low < 65536 && destination <= radicalsLast
                  && destination + (high - low) >= radicalsFirst))
                continue;
            // Codes keep their digit count, because in a CMap it sets the code's length in bytes:
            // <01> must not turn into <0001>.
            const int width = int(line->range(1).length);
            QStringList expanded;
            expanded.reserve(high - low + 1);
            for (qint64 c = low; c <= high; ++c) {
                const QString code = QStringLiteral("%1").arg(c, width, 16, QChar(u'0'));
                expanded << u"<"_qs + code + u"><"_qs + code + u"><"_qs + normalized(int(destination + c - low))
                                + u">"_qs;
            }
            // One line has become high - low + 1 lines, and the number before beginbfrange must
            // grow by the difference.
            added += high - low;
            const TextRange range = line->range();
            body.replace(range.location, range.length, expanded.join(u'\n'));
        }
        if (body == original)
            continue;
        const std::optional<qint64> count = decimal(found.captured(cmap, 1));
        if (!count)
            continue;
        const TextRange range = found.range();
        text.replace(range.location, range.length,
                     QString::number(*count + added) + u" beginbfrange\n"_qs + body + u"\nendbfrange"_qs);
    }
    return correctingCharacters(text);
}

QByteArray correctingChineseRadicals(const QByteArray& pdf)
{
    // Latin-1: every byte one character, every offset a byte offset.
    const QString text = QString::fromLatin1(pdf);
    if (!patterns().complete())
        return pdf;
    const Regex& startxref = *patterns().startxref;
    const Regex& trailer = *patterns().trailer;
    const Regex& toUnicode = *patterns().toUnicode;

    // 1. The last cross-reference table.
    const QList<Platform::RegexMatch> ends = startxref.matches(text);
    if (ends.isEmpty())
        return pdf;
    const std::optional<qint64> prev = decimal(ends.last().captured(text, 1));
    if (!prev || *prev >= pdf.size())
        return pdf;
    const QStringView table = QStringView(text).sliced(*prev);
    if (!table.startsWith(u"xref\n"))
        return pdf;
    const std::optional<Platform::RegexMatch> trailerMatch = trailer.firstMatch(table);
    if (!trailerMatch)
        return pdf;
    const QStringView dictionary = trailerMatch->captured(table, 1);
    if (dictionary.contains(u"/Encrypt") || dictionary.contains(u"/Prev"))
        return pdf; // only unencrypted files with a single section

    // 2. The table's entries.
    std::map<qint64, qint64> offsets;
    const QList<QStringView> lines = table.split(u'\n');
    qsizetype index = 1;
    while (index < lines.size()) {
        const QList<QStringView> header = pieces(lines[index]);
        if (header.size() != 2)
            break;
        const std::optional<qint64> start = decimal(header[0]);
        const std::optional<qint64> count = decimal(header[1]);
        // The entries must lie inside lines, as the loop below indexes them directly: with 10
        // lines and index 1, a count of 8 is the largest accepted.
        if (!start || !count || *count < 0 || *count >= lines.size() - index)
            break;
        for (qint64 i = 0; i < *count; ++i) {
            const QList<QStringView> fields = pieces(lines[index + 1 + i]);
            // Free entries and later generations are skipped, in step with the generation 0 that
            // the toUnicode pattern expects and the update writes.
            if (fields.size() != 3 || fields[1] != u"00000" || fields[2] != u"n")
                continue;
            const std::optional<qint64> offset = decimal(fields[0]);
            // An object has to start before the table, which also keeps the later sliced() calls
            // within the text.
            if (offset && *offset > 0 && *offset < *prev)
                offsets[*start + i] = *offset;
        }
        index += 1 + *count;
    }

    // 3. The objects named as ToUnicode maps.
    std::set<qint64> referenced;
    for (const auto& [object, offset] : offsets) {
        QStringView window = QStringView(text).sliced(offset, std::min(referenceWindow, text.size() - offset));
        // Cut at the stream keyword, since stream data could contain anything. A short object's
        // window may reach into the next one; the set absorbs such repeats, as it does a map
        // shared by several fonts.
        const qsizetype stream = window.indexOf(u"stream");
        if (stream >= 0)
            window = window.first(stream);
        for (const Platform::RegexMatch& match : toUnicode.matches(window))
            if (const std::optional<qint64> number = decimal(match.captured(window, 1)))
                referenced.insert(*number);
    }

    // 4. Each map read and corrected.
    std::vector<Replacement> replacements;
    for (const qint64 object : referenced) {
        const auto offset = offsets.find(object);
        if (offset == offsets.end())
            continue;
        if (std::optional<QByteArray> stream = correctedStream(text, pdf, offset->second))
            replacements.push_back({object, std::move(*stream)});
    }
    if (replacements.empty())
        return pdf;

    // 5. The update.
    QByteArray out = pdf;
    std::vector<qint64> positions;
    for (const Replacement& replacement : replacements) {
        out += '\n';
        // Taken after the line break, because the offset must point at the object number itself.
        positions.push_back(out.size());
        out += QByteArray::number(replacement.object) + " 0 obj\n<< /Length "
               + QByteArray::number(replacement.stream.size()) + " >>\nstream\n";
        out += replacement.stream;
        out += "\nendstream\nendobj\n";
    }
    const qint64 xref = out.size();
    out += "xref\n";
    // Each object gets a subsection of its own, so the numbers need not be consecutive. An entry
    // must be exactly 20 bytes: ten digits, a space, five digits, a space, "n", a space and the
    // newline.
    for (std::size_t i = 0; i < replacements.size(); ++i)
        out += QByteArray::number(replacements[i].object) + " 1\n"
               + QByteArray::number(positions[i]).rightJustified(10, '0') + " 00000 n \n";
    // The old trailer entries carry over, and a /Size among them still holds because no object
    // number is new. Adding /Prev cannot duplicate a key, since a trailer that had one was turned
    // away above.
    out += "trailer\n<<" + dictionary.toLatin1() + " /Prev " + QByteArray::number(*prev) + " >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace KelvoPrint::PDFTextEncoding
