#pragma once

#include <QString>
#include <QVariant>

#include <memory>

// The machine-wide settings store: keys named by path ("SOFTWARE\Quor"),
// each holding named values of a kind. String and number kinds are kept
// apart, since a string "2" and a number 2 are different stored values.
class MachineStore
{
public:
    enum class Kind { String, ExpandString, Number, Other };

    struct Value {
        Kind kind = Kind::Other;
        QString text;       // String and ExpandString
        quint32 number = 0; // Number
    };

    enum class WriteResult {
        Done,          // written, or the store held it so already
        Failed,        // the store is as it was
        NotAStoreFile, // the store's file is not one this store writes; left as it was
    };

    virtual ~MachineStore() = default;

    // Where the store lives, for messages: its file.
    virtual QString location() const = 0;

    // The value, or false when the key or value is missing or unreadable.
    virtual bool readValue(const QString& key, const QString& name, Value& out) const = 0;
    // Writes name under key (the key must exist); failures are silent and
    // reported only by the result.
    virtual WriteResult writeString(const QString& key, const QString& name,
                                    const QString& text) = 0;
    virtual WriteResult writeNumber(const QString& key, const QString& name, quint32 number) = 0;
    // Creates the key when missing.
    virtual WriteResult createKey(const QString& key) = 0;
};
