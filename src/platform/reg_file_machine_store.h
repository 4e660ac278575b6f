#pragma once

#include "platform/machine_store.h"

// A store file in the registry export text form:
//
//     [HKEY_LOCAL_MACHINE\SOFTWARE\Quor\LogViewer]
//     "DSN"="events"
//     "Type"=dword:00000002
//     "Note"=hex(2):41,00,42,00,00,00
//
// Section names may carry the HKEY_LOCAL_MACHINE\ root or not; keys compare
// without regard to case, as registry keys do. "hex(1):" and "hex(2):" hold
// UTF-16LE bytes of a string and an expandable string. The file may be UTF-8,
// UTF-16 (little or big endian, with its byte order mark) or single-byte
// Windows-1252 text, with LF or CR LF line ends.
//
// A value continues over the next line only when its line ends in a
// backslash and the next line is more of a hex list, so a value cut after its
// backslash does not take the next line as its data. A UTF-16 file of an odd
// length keeps its last byte apart; a one-byte LF there (text appended by a
// tool that knows no UTF-16) is taken as the last line's end and written in
// the file's own form when a line is added after it.
//
// Every read re-reads the file. A write that changes something replaces the
// bytes of the lines of that one value, so everything else, the encoding and
// the line ends included, stays byte for byte; the new file goes through a
// temporary file in the same folder renamed over the old one, with the old
// owner, group and mode (the write fails when they cannot be kept). A
// Windows-1252 file that a write would leave looking like UTF-8 gets a
// comment line that keeps it single-byte. The written file is read back:
// unless every value reads as before and the written one as the caller gave
// it, the old file is put back the same way and the write is Failed. A write
// of what the file holds already leaves it untouched. A file with a line that
// is no part of a registry export is never written (NotAStoreFile).
class RegFileMachineStore : public MachineStore
{
public:
    explicit RegFileMachineStore(QString path) : m_path(std::move(path)) {}

    // $QUOR_MACHINE_STORE when set, else /etc/quor/registry.reg.
    static QString defaultPath();

    QString location() const override { return m_path; }
    bool readValue(const QString& key, const QString& name, Value& out) const override;
    WriteResult writeString(const QString& key, const QString& name, const QString& text) override;
    WriteResult writeNumber(const QString& key, const QString& name, quint32 number) override;
    WriteResult createKey(const QString& key) override;

    const QString& path() const { return m_path; }

private:
    // Writes encoded as the data of name; expected is the value the caller
    // asked for, which the file must read back as.
    WriteResult writeRaw(const QString& key, const QString& name, const QString& encoded,
                         const Value& expected);

    QString m_path;
};
