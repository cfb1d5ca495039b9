/*
 * Keeps a program's settings as a map in memory, backed by one JSON file. Values enter through
 * `set`, which brings them to a few stored types, or through the JSON reader, which yields the
 * same types, so the getters need to test for few. `set` and `remove` note the changed key and
 * queue one call of `synchronize`, which first merges what another process wrote and then saves
 * the whole map. The map, the changed keys and the pending flag are shared state guarded by
 * `m_mutex`. A file that cannot be read as settings is dealt with in the constructor, before any
 * value is loaded.
 */
#include "Platform/Core/UserDefaults.h"

#include "Platform/Core/FileSystem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace Platform {

namespace {

// MARK: - Reading JSON
//
// QJsonDocument reads "15.0" as a whole number, which would turn a stored
// double into an integer; this reader keeps the two apart: a number with a
// fraction or an exponent is a double.

class JsonReader {
public:
    // Holds a reference, so the bytes must outlive the reader. The position is not reset, so a
    // reader serves for one document.
    explicit JsonReader(const QByteArray& text)
        : m_text(text)
    {
    }

    // The whole text must be one object: `[1]` fails on its type and `{} x` on the leftover text.
    std::optional<QVariantMap> readObjectDocument()
    {
        skipSpace();
        std::optional<QVariant> value = readValue(0);
        skipSpace();
        if (!value || m_position != m_text.size() || value->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return value->toMap();
    }

private:
    // Nesting is bounded so that a damaged or hostile file cannot exhaust
    // the stack.
    static constexpr int maximumDepth = 128;

    void skipSpace()
    {
        while (m_position < m_text.size()) {
            const char c = m_text[m_position];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_position;
        }
    }

    // Moves on only when the character matches, and skips no space itself; callers do that first.
    bool take(char expected)
    {
        if (m_position < m_text.size() && m_text[m_position] == expected) {
            ++m_position;
            return true;
        }
        return false;
    }

    // Checks no word boundary: in `truex` the word is taken and the leftover "x" then fails where
    // a comma or closing bracket is expected.
    bool takeWord(const char* word)
    {
        const qsizetype length = qsizetype(std::strlen(word));
        if (m_text.sliced(m_position).startsWith(QByteArrayView(word, length))) {
            m_position += length;
            return true;
        }
        return false;
    }

    // An empty optional means malformed text, while an optional holding an invalid QVariant is a
    // JSON null that was read correctly. Callers must test the optional, not the variant. The
    // outermost object has depth 0, so a value at depth 129 is refused.
    std::optional<QVariant> readValue(int depth)
    {
        if (depth > maximumDepth || m_position >= m_text.size())
            return std::nullopt;
        switch (m_text[m_position]) {
        case '{':
            return readObject(depth);
        case '[':
            return readArray(depth);
        case '"': {
            auto text = readString();
            return text ? std::optional<QVariant>(*text) : std::nullopt;
        }
        case 't':
            return takeWord("true") ? std::optional<QVariant>(true) : std::nullopt;
        case 'f':
            return takeWord("false") ? std::optional<QVariant>(false) : std::nullopt;
        case 'n':
            return takeWord("null") ? std::optional<QVariant>(QVariant()) : std::nullopt;
        default:
            // Anything not recognized by its first character lands here, and `readNumber` refuses
            // what is no number. That is also how the trailing comma in `[1,]` fails.
            return readNumber();
        }
    }

    std::optional<QVariant> readObject(int depth)
    {
        ++m_position; // '{'
        QVariantMap map;
        skipSpace();
        if (take('}'))
            return map;
        for (;;) {
            skipSpace();
            // A key must follow each comma, so `{"a":1,}` is refused.
            if (m_position >= m_text.size() || m_text[m_position] != '"')
                return std::nullopt;
            const auto key = readString();
            skipSpace();
            if (!key || !take(':'))
                return std::nullopt;
            skipSpace();
            const auto value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            // `insert` replaces, so the last of several equal keys wins.
            map.insert(*key, *value);
            skipSpace();
            if (take('}'))
                return map;
            if (!take(','))
                return std::nullopt;
        }
    }

    std::optional<QVariant> readArray(int depth)
    {
        ++m_position; // '['
        QVariantList list;
        skipSpace();
        if (take(']'))
            return list;
        for (;;) {
            skipSpace();
            const auto value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            list.append(*value);
            skipSpace();
            if (take(']'))
                return list;
            if (!take(','))
                return std::nullopt;
        }
    }

    std::optional<char16_t> readHexUnit()
    {
        if (m_position + 4 > m_text.size())
            return std::nullopt;
        unsigned value = 0;
        const char* begin = m_text.constData() + m_position;
        const auto [end, error] = std::from_chars(begin, begin + 4, value, 16);
        if (error != std::errc() || end != begin + 4)
            return std::nullopt;
        m_position += 4;
        return char16_t(value);
    }

    // Collects raw bytes and decodes them at an escape or at the closing quote. Decoding byte by
    // byte would break characters that take several bytes in UTF-8.
    std::optional<QString> readString()
    {
        ++m_position;     // '"'
        QByteArray plain; // UTF-8 runs between escapes
        QString result;
        for (;;) {
            if (m_position >= m_text.size())
                return std::nullopt;
            const char c = m_text[m_position++];
            if (c == '"')
                break;
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // there and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                plain += c;
                continue;
            }
            result += QString::fromUtf8(plain);
            plain.clear();
            if (m_position >= m_text.size())
                return std::nullopt;
            switch (m_text[m_position++]) {
            case '"':
                result += u'"';
                break;
            case '\\':
                result += u'\\';
                break;
            case '/':
                result += u'/';
                break;
            case 'b':
                result += u'\b';
                break;
            case 'f':
                result += u'\f';
                break;
            case 'n':
                result += u'\n';
                break;
            case 'r':
                result += u'\r';
                break;
            case 't':
                result += u'\t';
                break;
            case 'u': {
                const auto unit = readHexUnit();
                if (!unit)
                    return std::nullopt;
                result += QChar(*unit);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        result += QString::fromUtf8(plain);
        return result;
    }

    // Gathers every character a number may hold and leaves the grammar to `from_chars`, which must
    // consume them all: "1-2" is gathered whole, parsed up to the "1" and refused. "15" gives a
    // qlonglong, "15.0" a double.
    std::optional<QVariant> readNumber()
    {
        const qsizetype start = m_position;
        bool isWhole = true;
        take('-');
        const qsizetype digitsStart = m_position;
        while (m_position < m_text.size()) {
            const char c = m_text[m_position];
            if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')
                isWhole = false;
            else if (c < '0' || c > '9')
                break;
            ++m_position;
        }
        // Catches a lone minus sign as well as text that is no number.
        if (m_position == digitsStart)
            return std::nullopt;
        const char* begin = m_text.constData() + start;
        const char* end = m_text.constData() + m_position;
        if (isWhole) {
            qint64 whole = 0;
            const auto [stop, error] = std::from_chars(begin, end, whole);
            // A whole number too large for 64 bits fails here and goes on to be read as a double:
            // 9223372036854775808 does, being one above the maximum.
            if (error == std::errc() && stop == end)
                return QVariant(qlonglong(whole));
        }
        double value = 0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        // "1e400" is out of a double's range and makes the document unreadable rather than
        // becoming infinity.
        if (error != std::errc() || stop != end || !std::isfinite(value))
            return std::nullopt;
        return QVariant(value);
    }

    const QByteArray& m_text;
    qsizetype m_position = 0;
};

// MARK: - Writing JSON (pretty-printed, keys sorted)

void writeValue(QByteArray& out, const QVariant& value, int indent);

// Starts a new line and indents it by two spaces a level, so indent 2 gives four. The closing
// bracket is written with the outer indent.
void writeIndent(QByteArray& out, int indent)
{
    out += '\n';
    out += QByteArray(indent * 2, ' ');
}

// Copies runs of plain text and interrupts them at characters that need an escape. For `a"b` the
// quote at index 1 flushes "a", adds the escape and moves `runStart` to 2; the last flush writes
// "b". Those characters are all ASCII, so a surrogate pair is never split between two conversions.
void writeText(QByteArray& out, const QString& text)
{
    out += '"';
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype upTo) {
        if (upTo > runStart)
            out += QStringView(text).sliced(runStart, upTo - runStart).toUtf8();
    };
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index].unicode();
        const char* escape = nullptr;
        char buffer[8];
        switch (unit) {
        case u'"':
            escape = "\\\"";
            break;
        case u'\\':
            escape = "\\\\";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        case u'\t':
            escape = "\\t";
            break;
        default:
            if (unit < 0x20) {
                // Six characters and the terminator, which fit the 8 bytes. `escape` points into
                // `buffer` and is used up before this pass of the loop ends.
                std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(unit));
                escape = buffer;
            }
        }
        if (escape) {
            flush(index);
            out += escape;
            runStart = index + 1;
        }
    }
    flush(text.size());
    out += '"';
}

// `to_chars` without a precision gives the shortest text that reads back as the same double. 15
// comes out as "15" and is written "15.0"; 1e+30 has an exponent and stays as it is.
void writeDouble(QByteArray& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    QByteArray text(buffer, error == std::errc() ? end - buffer : 0);
    // "15" would read back as a whole number.
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    out += text;
}

// Writes a value and, by recursion, what it contains. `indent` is the level of the line the value
// starts on; its elements go one level deeper. Types without a JSON form come out as null, as does
// the invalid QVariant the reader makes of a null inside a list.
void writeValue(QByteArray& out, const QVariant& value, int indent)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        writeDouble(out, value.toDouble());
        return;
    case QMetaType::QString:
        writeText(out, value.toString());
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        if (list.isEmpty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (qsizetype index = 0; index < list.size(); ++index) {
            writeIndent(out, indent + 1);
            writeValue(out, list[index], indent + 1);
            // No comma after the last element, as the reader refuses a trailing one.
            if (index + 1 < list.size())
                out += ',';
        }
        writeIndent(out, indent);
        out += ']';
        return;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap(); // QMap: keys sorted
        if (map.isEmpty()) {
            out += "{}";
            return;
        }
        out += '{';
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
            writeIndent(out, indent + 1);
            writeText(out, entry.key());
            out += ": ";
            writeValue(out, entry.value(), indent + 1);
            if (std::next(entry) != map.cend())
                out += ',';
        }
        writeIndent(out, indent);
        out += '}';
        return;
    }
    default:
        out += "null";
        return;
    }
}

// The file is read as every other file is (never waiting on a pipe, never
// reading more than a settings file can be), and one that does not read as
// settings is moved aside, never overwritten.
std::optional<UserDefaults::UnreadableFile> setAsideIfUnreadable(const QString& path)
{
    UserDefaults::UnreadableFile unreadable{path, QString(), std::nullopt};
    // One byte above the limit is asked for, so that a file of exactly the maximum size still
    // passes the size test below.
    const auto bytes = FileSystem::readFile(FileURL(path), UserDefaults::maximumFileSize + 1);
    // A missing file is the normal state before the first save, not a problem to report.
    if (!bytes && bytes.error().code == FileSystemError::Code::notFound)
        return std::nullopt;
    if (!bytes)
        unreadable.problem = bytes.error().localizedDescription();
    else if (bytes->size() > UserDefaults::maximumFileSize)
        unreadable.problem = QStringLiteral("The file is larger than %1 MB.").arg(UserDefaults::maximumFileSize >> 20);
    else if (!bytes->trimmed().isEmpty() && !JsonReader(*bytes).readObjectDocument())
        unreadable.problem = QStringLiteral("The file is not a JSON object.");
    else
        return std::nullopt;
    // The first name ends in the day's date, later ones add "-2", "-3" and so on up to "-100".
    // Only a name already taken leads to another attempt; any other error ends the loop with
    // `keptAs` empty, which makes the constructor give up writing.
    const QString base = path + QStringLiteral(".unreadable-") + QDate::currentDate().toString(Qt::ISODate);
    for (int attempt = 1; attempt <= 100 && !unreadable.keptAs; ++attempt) {
        const QString name = attempt == 1 ? base : base + u'-' + QString::number(attempt);
        const auto moved = FileSystem::moveWithoutReplacing(FileURL(path), FileURL(name));
        if (moved)
            unreadable.keptAs = name;
        else if (moved.error().code != FileSystemError::Code::alreadyExists)
            break;
    }
    return unreadable;
}

// The values a settings file holds; none when it is no JSON object (an
// empty file holds none).
std::optional<QVariantMap> decodedSettings(const QByteArray& text)
{
    // Must come before the reader, which refuses empty text.
    if (text.trimmed().isEmpty())
        return QVariantMap();
    auto document = JsonReader(text).readObjectDocument();
    if (!document)
        return std::nullopt;
    QVariantMap map;
    for (auto entry = document->cbegin(); entry != document->cend(); ++entry) {
        // Nulls at the top level are dropped, so `contains` is false for such a key and the next
        // save leaves it out. Nulls deeper down stay.
        if (entry.value().isValid())
            map.insert(entry.key(), entry.value());
    }
    return map;
}

// A map is written as an object even when empty ("{}"), so the result can be read back by
// `decodedSettings`.
QByteArray encodedSettings(const QVariantMap& map)
{
    QByteArray out;
    writeValue(out, map, 0);
    out += '\n';
    return out;
}

// The file as read now: its values and identity; none when it is missing or
// does not read as settings.
struct SettingsFile {
    QVariantMap values;
    std::optional<FileIdentity> identity;
};
std::optional<SettingsFile> readSettingsFile(const QString& path)
{
    const FileURL url(path);
    // Taken before the bytes. If the file is replaced in between, the new values are kept with the
    // old identity, and the next `synchronize` sees a difference and reads again. In the other
    // order that change could go unnoticed.
    const auto identity = FileSystem::identity(url);
    const auto bytes = FileSystem::readFile(url, UserDefaults::maximumFileSize + 1);
    if (!identity || !bytes || bytes->size() > UserDefaults::maximumFileSize)
        return std::nullopt;
    auto values = decodedSettings(*bytes);
    if (!values)
        return std::nullopt;
    return SettingsFile{std::move(*values), *identity};
}

// Brings a value into one of the stored types; nothing when it has none.
std::optional<QVariant> normalized(const QVariant& value, int depth = 0)
{
    // Half the reader's limit, so what `set` accepts can be read back: the value sits one level
    // down in the document, and its deepest part at 64 becomes 65 there, well under 128.
    if (depth > 64)
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return QVariant(value.toLongLong());
    case QMetaType::ULongLong: {
        const qulonglong whole = value.toULongLong();
        // Above 9223372036854775807 the conversion to a signed number would turn the value
        // negative, so it is refused.
        if (whole > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(qlonglong(whole));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // JSON has no infinity or NaN; `writeDouble` would store them as null and the value would
        // be lost.
        return std::isfinite(number) ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    case QMetaType::QString:
        return value;
    // Becomes a plain list, the type the reader gives, so a list just set and one loaded from the
    // file compare equal in `set`.
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& text : value.toStringList())
            list.append(text);
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList()) {
            const auto stored = normalized(element, depth + 1);
            // One element that cannot be stored refuses the whole value, so a list is not
            // shortened silently.
            if (!stored)
                return std::nullopt;
            list.append(*stored);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto entry = source.cbegin(); entry != source.cend(); ++entry) {
            const auto stored = normalized(entry.value(), depth + 1);
            if (!stored)
                return std::nullopt;
            map.insert(entry.key(), *stored);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

// Testing for LongLong is enough, since `normalized` and the reader both bring whole numbers to
// that type.
bool isWholeNumber(const QVariant& value)
{
    return value.typeId() == QMetaType::LongLong;
}

bool isNumber(const QVariant& value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
}

} // namespace

// Created on the first call. The thread that makes it becomes the home of `m_flushContext`, so
// that thread needs a running event loop for the queued saves to happen.
std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    static const std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(standardFilePath());
    return defaults;
}

QString UserDefaults::standardFilePath()
{
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Kelvo/Kelvo.json");
}

// Members are initialized in the order the class declares them, and the order matters:
// `m_writesFile` reads `m_unreadableFile`. Writing is allowed when the file was readable, missing
// or moved aside. If it could not be moved, the settings start empty and live in memory only,
// which leaves the file as it is.
UserDefaults::UserDefaults(const QString& filePath)
    : m_filePath(filePath)
    , m_unreadableFile(setAsideIfUnreadable(filePath))
    , m_writesFile(!m_unreadableFile || m_unreadableFile->keptAs)
    , m_flushContext(std::make_unique<QObject>())
{
    if (!m_writesFile)
        return;
    if (auto file = readSettingsFile(filePath)) {
        m_values = std::move(file->values);
        m_seen = file->identity;
    }
}

UserDefaults::~UserDefaults()
{
    // Saves what no event loop got round to. `m_flushContext` is destroyed after this, and Qt then
    // discards a call still queued for it, so the lambda does not run on a dead object.
    synchronize();
}

// Called with `m_mutex` held, by `set` and `remove`. The key is noted even when a save is already
// pending or no application object exists; in the latter case it waits for a direct `synchronize`
// or the destructor.
void UserDefaults::changed(const QString& key)
{
    m_changedKeys.insert(key);
    if (m_flushPending || !QCoreApplication::instance())
        return;
    // Written on a later turn of the event loop, so that a burst of changes
    // writes the file once.
    m_flushPending = true;
    // Queued rather than called, because `synchronize` locks the mutex that the caller of this
    // method still holds.
    QMetaObject::invokeMethod(
        m_flushContext.get(), [this] { synchronize(); }, Qt::QueuedConnection);
}

QString UserDefaults::filePath() const
{
    return m_filePath;
}

// Returns a copy made under the lock, so the typed getters below examine it without holding the
// mutex. A missing key gives an invalid QVariant, whose type matches none of their tests.
QVariant UserDefaults::object(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

// Strict, unlike `boolValue`: a stored 1 or "true" gives nothing.
std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<double> UserDefaults::number(const QString& key) const
{
    const QVariant value = object(key);
    if (!isNumber(value))
        return std::nullopt;
    return value.toDouble();
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    const QVariant value = object(key);
    if (!isWholeNumber(value))
        return std::nullopt;
    return value.toLongLong();
}

// Numbers are turned into text, the double 0.1 into "0.1"; booleans, lists and maps give nothing.
std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return std::nullopt;
    }
}

// All or nothing: one element that is no string refuses the list. An empty list gives an empty
// result, which differs from no result.
std::optional<QStringList> UserDefaults::stringList(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList texts;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

// Lenient reading that falls back to false: "YES " and "2.5" are true, while "0", "on", a list and
// a missing key are false.
bool UserDefaults::boolValue(const QString& key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.compare(u"true", Qt::CaseInsensitive) == 0 || text.compare(u"yes", Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok && number != 0;
    }
    default:
        return false;
    }
}

// An invalid QVariant means removal. False says the value has no storable form, and the earlier
// value then stays; it says nothing about the file, which is written later.
bool UserDefaults::set(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    const auto stored = normalized(value);
    if (!stored)
        return false;
    std::lock_guard lock(m_mutex);
    // The same value again writes nothing: a value set on every step of a
    // drag would otherwise rewrite the whole file each time.
    if (m_values.contains(key) && m_values.value(key) == *stored)
        return true;
    m_values.insert(key, *stored);
    changed(key);
    return true;
}

// The removed key stays among the changed ones until a save succeeds; otherwise the merge in
// `synchronize` would bring it back from the file.
void UserDefaults::remove(const QString& key)
{
    std::lock_guard lock(m_mutex);
    if (m_values.remove(key) == 0)
        return;
    changed(key);
}

// Returns true when the file needs no write or was written, false when writing is off or failed.
// The mutex is held throughout, so getters on other threads wait for the file work.
bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    // Cleared before the early returns, so that a later change can queue a call again whatever
    // happens here.
    m_flushPending = false;
    if (!m_writesFile)
        return false;
    // Another process's changes come in, except where ours are newer.
    const FileURL url(m_filePath);
    const auto identity = FileSystem::identity(url);
    // A merge is needed when the file's identity is not the one last read or written; that
    // includes a file that appeared after a start without one.
    if (identity && (!m_seen || *identity != *m_seen)) {
        if (const auto file = readSettingsFile(m_filePath)) {
            // `keys()` returns a separate list, so removing from the map during the loop is
            // allowed. A key we did not touch that is gone from the file was removed elsewhere and
            // goes here too.
            for (const QString& key : m_values.keys())
                if (!m_changedKeys.contains(key) && !file->values.contains(key))
                    m_values.remove(key);
            // With "a" changed here and both "a" and "b" changed in the file, our "a" stays and
            // the file's "b" is taken.
            for (auto entry = file->values.cbegin(); entry != file->values.cend(); ++entry)
                if (!m_changedKeys.contains(entry.key()))
                    m_values.insert(entry.key(), entry.value());
            m_seen = file->identity;
        }
    }
    if (m_changedKeys.isEmpty())
        return true;
    // On a first save the directory may not exist yet.
    QDir().mkpath(url.deletingLastPathComponent().path());
    const auto written = FileSystem::writeAtomically(url, encodedSettings(m_values), {.ownFile = true});
    if (!written) {
        qWarning("Kelvo: the settings were not saved: %s", qPrintable(written.error().localizedDescription()));
        // The changed keys are kept, so the next change, a direct call or the destructor tries
        // again with them.
        return false;
    }
    // Remembering the identity of our own write keeps the next call from reading it back as
    // another process's change.
    m_seen = *written;
    m_changedKeys.clear();
    return true;
}

// Hands the report over once; later calls give nothing. Whether the file is written does not
// change, as `m_writesFile` was settled in the constructor.
std::optional<UserDefaults::UnreadableFile> UserDefaults::takeUnreadableFile()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_unreadableFile, std::nullopt);
}

} // namespace Platform
