#pragma once

#include "Platform/Core/FileSystem.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>
#include <mutex>
#include <optional>

namespace Platform {

// The user's preferences: a flat table of keys to values, kept in a JSON file
// that this class reads and writes itself, so that each value keeps its type
// and the file is written as Kelvo's own files are (QSettings' INI format
// turns everything into text, and its writer follows a link at the file). Stored types:
// Boolean (bool), whole number (qlonglong), number with a fraction (double,
// also when it is integral, such as 15.0), text (QString), list
// (QVariantList) and dictionary (QVariantMap) of these.
//
// Thread-safe. Changes reach the file on `synchronize()`, on destruction,
// and on the next turn of the event loop of the thread that made the store.
// The file is written as Kelvo's own files are (replaced atomically, only a
// regular file or nothing; a link there is replaced, never followed) and
// read as they are (never a pipe or a device, at most `maximumFileSize`).
// A file that cannot be read when the store is made (not
// a JSON object, over `maximumFileSize`, a pipe or a device) is kept beside
// it as "<name>.unreadable-<date>" and the store starts empty; when it
// cannot be moved, the store keeps its values in memory only and never
// writes over it.
class UserDefaults {
public:
    // A settings file is a few KB; more is no settings file.
    static constexpr qsizetype maximumFileSize = 4 * 1024 * 1024;

    // The file found unreadable when the store was made.
    struct UnreadableFile {
        QString path;
        QString problem;               // one English sentence
        std::optional<QString> keptAs; // where it was moved; none: it stays, and nothing is written
    };
    // The standard store: "$XDG_CONFIG_HOME/Kelvo/Kelvo.json". Made on first use.
    static std::shared_ptr<UserDefaults> standard();
    static QString standardFilePath();

    // A store in the given file (tests pass a temporary one).
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    QString filePath() const;

    // The stored value with its stored type; invalid when absent.
    QVariant object(const QString& key) const;
    bool contains(const QString& key) const;

    // Typed readings: a value only when the stored one has that type.
    std::optional<bool> boolean(const QString& key) const;
    std::optional<double> number(const QString& key) const;          // whole numbers too
    std::optional<qint64> integer(const QString& key) const;         // whole numbers only
    std::optional<QString> string(const QString& key) const;         // also a number, written as text
    std::optional<QStringList> stringList(const QString& key) const; // a list of texts only
    std::optional<QVariantMap> dictionary(const QString& key) const;

    bool boolean(const QString& key, bool fallback) const { return boolean(key).value_or(fallback); }
    double number(const QString& key, double fallback) const { return number(key).value_or(fallback); }
    QString string(const QString& key, const QString& fallback) const { return string(key).value_or(fallback); }

    // The lenient Boolean reading of the platform: false when absent; a
    // number is true when it is not zero; a text is true when it is "true"
    // or "yes" (any case) or a number other than zero.
    bool boolValue(const QString& key) const;

    // Stores a value. Accepted: bool, whole numbers, finite floating-point
    // numbers, text, lists and maps of accepted values (QStringList and
    // QVariantHash included). An invalid QVariant removes the key. Anything
    // else is refused (false) and nothing changes.
    bool set(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Writes pending changes and reads changes made by other processes.
    // False when the file could not be read or written.
    bool synchronize();

    // The unreadable file found when the store was made, given once, so
    // that the application says so once.
    std::optional<UnreadableFile> takeUnreadableFile();

private:
    mutable std::mutex m_mutex;
    const QString m_filePath;
    void changed(const QString& key); // with the lock held

    std::optional<UnreadableFile> m_unreadableFile;
    bool m_writesFile; // false: an unreadable file stays where it is, never written over
    QVariantMap m_values;
    QSet<QString> m_changedKeys;           // since the file was last written
    std::optional<FileIdentity> m_seen;    // the file as last read or written
    bool m_flushPending = false;
    std::unique_ptr<QObject> m_flushContext; // the queued flush goes with the store
};

} // namespace Platform
