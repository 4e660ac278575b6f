#pragma once

#include <QString>
#include <QVariant>

#include <memory>

// The machine-wide settings store: keys named by path ("SOFTWARE\Quor"),
// each holding named values of a kind. String and number kinds are kept
// apart, since a string "2" and a number 2 are different stored values.
class MachineStore {
public:
    enum class Kind { String, ExpandString, Number, Other };

    struct Value {
        Kind kind = Kind::Other;
        QString text;          // String and ExpandString
        quint32 number = 0;    // Number
    };

    virtual ~MachineStore() = default;

    // The value, or false when the key or value is missing or unreadable.
    virtual bool readValue(const QString& key, const QString& name, Value& out) const = 0;
    // Writes name under key (the key must exist); failures are silent and
    // reported only by the result.
    virtual bool writeString(const QString& key, const QString& name, const QString& text) = 0;
    virtual bool writeNumber(const QString& key, const QString& name, quint32 number) = 0;
    // Creates the key when missing.
    virtual bool createKey(const QString& key) = 0;
};

// A store file in the registry export text form:
//
//     [HKEY_LOCAL_MACHINE\SOFTWARE\Quor\LogViewer]
//     "DSN"="events"
//     "Type"=dword:00000002
//     "Note"=hex(2):41,00,42,00,00,00
//
// Section names may carry the HKEY_LOCAL_MACHINE\ root or not; keys compare
// without regard to case, as registry keys do. "hex(1):" and "hex(2):" hold
// UTF-16LE bytes of a string and an expandable string. Every read re-reads the
// file; a write rewrites it through a temporary file and a rename, keeping
// comments, other keys and the order of what was there.
class RegFileMachineStore : public MachineStore {
public:
    explicit RegFileMachineStore(QString path) : m_path(std::move(path)) {}

    // $QUOR_MACHINE_STORE when set, else /etc/quor/registry.reg.
    static QString defaultPath();

    bool readValue(const QString& key, const QString& name, Value& out) const override;
    bool writeString(const QString& key, const QString& name, const QString& text) override;
    bool writeNumber(const QString& key, const QString& name, quint32 number) override;
    bool createKey(const QString& key) override;

    const QString& path() const { return m_path; }

private:
    bool writeRaw(const QString& key, const QString& name, const QString& encoded);

    QString m_path;
};
