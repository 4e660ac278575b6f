#pragma once

// What every fuzz target shares: how a broken property is reported, how one
// input is cut into the parts a target needs (a table and its memo file, a
// file and the value to write into it), and a private folder for the files
// a target writes. Each target defines LLVMFuzzerTestOneInput only; the
// replay program (replay_main.cpp) or libFuzzer calls it.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz
{

// Reports that property does not hold for the input being run, with detail
// saying how, and aborts, so that libFuzzer keeps the input and the replay
// fails. A property named in the environment variable
// LOGVIEWER_FUZZ_TOLERATE (names separated by commas) is reported only the
// first time, its input written to "tolerated-PROPERTY" in the current
// folder, and the run goes on: a long run can then go past a fault that is
// known and being mended while it still looks for others.
void fail(const char* property, const QString& detail);

// The input being run, kept by the constructor for fail() to save.
class CurrentInput
{
public:
    CurrentInput(const std::uint8_t* data, std::size_t size);
    ~CurrentInput();
    CurrentInput(const CurrentInput&) = delete;
    CurrentInput& operator=(const CurrentInput&) = delete;
};

// The input cut at each occurrence of partSeparator into at most most parts
// (the last part keeps any further separators). An input without a
// separator is one part.
constexpr char partSeparator[] = "\n--8<--\n";
std::vector<QByteArray> splitParts(const std::uint8_t* data, std::size_t size, int most);

// A folder of this process's own, made on first use (below $TMPDIR, else
// /dev/shm when it exists, else /tmp) and removed with its files at exit.
const QString& scratchFolder();

// Replaces the file at path by bytes; aborts when it cannot be written,
// since every later check would then be about the wrong file.
void writeFile(const QString& path, const QByteArray& bytes);
// The file's bytes; an empty array when it cannot be read.
QByteArray readFile(const QString& path);

// Makes the QCoreApplication that some Qt calls expect, once.
void ensureApplication();

// A short printable form of bytes for a failure's detail.
QString shown(const QByteArray& bytes);
QString shown(const QString& text);

} // namespace fuzz

#define FUZZ_CHECK(condition, property, detail)                                                    \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzz::fail(property, detail);                                                        \
    } while (0)
