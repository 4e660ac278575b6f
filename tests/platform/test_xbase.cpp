/*
 * Tests for the reader of xBase tables (DBF) and their memo files (FPT). TableImage builds both
 * files in memory byte by byte; the helpers write, patch or extend them on disk, and openTable
 * hands back the reader under test. Most tests turn the rows into short texts with rowText and
 * allRows and compare them with literal strings, so one mismatch shows the whole row. Others
 * change the files while a table is open, in place or by renaming, and check what the same table
 * object then reports. The corruption tests feed damaged files to readEverything, where a
 * ComponentError is an accepted outcome and a crash or other exception is not.
 */
#include "platform/component_error.h"
#include "platform/xbase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{

// ---- Tables built byte by byte --------------------------------------------

QByteArray le16(unsigned value)
{
    // Keeps the low 16 bits, low byte first, and drops higher ones silently: 584 (0x0248) becomes
    // 48 02.
    QByteArray b(2, '\0');
    b[0] = char(value & 0xFF);
    b[1] = char((value >> 8) & 0xFF);
    return b;
}

// Low byte first, as the numbers in the table file and the four-byte memo references are stored: 5
// becomes 05 00 00 00.
QByteArray le32(std::uint32_t value)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((value >> (8 * i)) & 0xFF);
    return b;
}

// High byte first, the order of the memo file's numbers: 64 becomes 00 00 00 40. Swapping this
// with le32 would still give four bytes, so the mistake would show only in the value read.
QByteArray be32(std::uint32_t value)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((value >> (8 * (3 - i))) & 0xFF);
    return b;
}

// The eight bytes of a T field.
QByteArray dateTimeBytes(std::uint32_t julianDay, std::uint32_t milliseconds)
{
    // The day number comes first, then the milliseconds since midnight; neither is checked, so
    // tests can store impossible days and times.
    return le32(julianDay) + le32(milliseconds);
}

// One column of a test table. The length is stored in a single descriptor byte, so it has to fit
// in 0 to 255. In flags the tests set 0x02 on fields that own a bit in the _NullFlags column.
struct FieldDef {
    QByteArray name;
    char type;
    int length;
    std::uint8_t flags = 0;
};

// A table file and its memo file, as a writer of the given version lays them
// out. Values are given per field as the bytes to store, blank-padded to the
// field's width; for a memo field the memo's text instead (empty: no memo).
class TableImage
{
public:
    TableImage(unsigned char version, std::vector<FieldDef> fields, unsigned char codePage = 0x03,
               unsigned blockSize = 64)
        : m_version(version), m_fields(std::move(fields)), m_codePage(codePage),
          m_blockSize(blockSize)
    {
        // Starts at 1 for the deletion flag that precedes the fields in each record.
        m_recordLength = 1;
        for (const FieldDef& f : m_fields)
            m_recordLength += f.length;
        // The memo file starts with a header of 512 bytes, so the first memo lands in block 8 with
        // blocks of 64 bytes and in block 16 with blocks of 32. The block size must be a divisor
        // of 512, because block numbers come from dividing the current size by it.
        m_memo = QByteArray(512, '\0');
    }

    // Builds one record: the flag byte, then each field at its fixed width. Missing values become
    // blanks, values beyond the last field are ignored and long ones are cut, so "three" in a
    // field of 4 is stored as "thre". A memo text also grows the memo image, so both files have to
    // be written again after adding one.
    void add(const std::vector<QByteArray>& values, bool deleted = false)
    {
        QByteArray record(1, deleted ? '*' : ' ');
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            const FieldDef& f = m_fields[i];
            const QByteArray value = i < values.size() ? values[i] : QByteArray();
            // The letter M alone takes a memo text here. Other types, also those that refer to
            // memos, get the given bytes as they are, so a test must pass a ready block number for
            // them.
            if (f.type == 'M')
                record += memoReference(f, value);
            else
                record += value.leftJustified(f.length, ' ', true);
        }
        m_records.push_back(record);
    }

    int recordLength() const { return m_recordLength; }
    int headerLength() const
    {
        // These three versions get the longer header here and true field offsets in dbf().
        const bool visualFoxPro = m_version >= 0x30 && m_version <= 0x32;
        // The fixed part, 32 bytes per field and the end mark, plus 263 bytes for Visual FoxPro.
        // With nine fields that is 32 + 288 + 1 + 263 = 584.
        return 32 + 32 * int(m_fields.size()) + 1 + (visualFoxPro ? 263 : 0);
    }

    // Builds the whole file anew from the records added so far and changes no state. Nothing
    // follows the last record, so tests may take the last recordLength() bytes as that record.
    QByteArray dbf() const
    {
        const bool visualFoxPro = m_version >= 0x30 && m_version <= 0x32;
        QByteArray h(32, '\0');
        h[0] = char(m_version);
        h[1] = char(126);
        h[2] = 1;
        h[3] = 2;
        // Each replacement is exactly as long as the range it replaces; a different length would
        // shift every header byte behind it.
        h.replace(4, 4, le32(std::uint32_t(m_records.size())));
        h.replace(8, 2, le16(unsigned(headerLength())));
        h.replace(10, 2, le16(unsigned(m_recordLength)));
        h[29] = char(m_codePage);
        // Field offsets count from the start of the record, where byte 0 is the deletion flag.
        int offset = 1;
        for (const FieldDef& f : m_fields) {
            QByteArray d(32, '\0');
            // The descriptor is zero-filled, so a name of up to ten bytes keeps a zero behind it
            // before the type byte at 11.
            d.replace(0, f.name.size(), f.name);
            d[11] = f.type;
            // Older writers leave a memory address here; a reader must not
            // take it for the field's place.
            d.replace(12, 4, visualFoxPro ? le32(std::uint32_t(offset)) : le32(0xDEADBEEF));
            d[16] = char(f.length);
            d[18] = char(f.flags);
            h += d;
            offset += f.length;
        }
        h += '\x0D';
        // Zeros fill the header up to the length it declares, so the first record begins exactly
        // at headerLength(). For forms without the extra part nothing is added.
        h += QByteArray(headerLength() - h.size(), '\0');
        for (const QByteArray& r : m_records)
            h += r;
        return h;
    }

    // Gives a copy of the memo image with its header filled in: the number of the next free block
    // in bytes 0 to 3 and the block size in bytes 6 and 7, both high byte first. The stored image
    // keeps a zero header.
    QByteArray fpt() const
    {
        QByteArray m = m_memo;
        m.replace(0, 4, be32(std::uint32_t(m.size() / m_blockSize)));
        m[6] = char((m_blockSize >> 8) & 0xFF);
        m[7] = char(m_blockSize & 0xFF);
        return m;
    }

    // Appends a memo block and gives the bytes that refer to it.
    QByteArray memoReference(const FieldDef& f, const QByteArray& text)
    {
        // No block is written for an empty memo; the reference itself says so, as binary zero or
        // as ten blanks.
        if (text.isEmpty())
            return f.length == 4 ? QByteArray(4, '\0') : QByteArray(10, ' ');
        // Taken before the append, since the new memo starts at the present end. That end is on a
        // block boundary because of the padding below.
        const auto block = std::uint32_t(m_memo.size() / m_blockSize);
        m_memo += be32(1) + be32(std::uint32_t(text.size())) + text;
        // Pads to the next block boundary so that the next division is exact. A text of 60 bytes
        // with its 8-byte block head takes 68 bytes, which become 128, or two blocks of 64.
        while (m_memo.size() % m_blockSize)
            m_memo += '\0';
        // The width of the field chooses the form of the reference, not the version: four bytes
        // hold a binary number, other widths get decimal digits in ten places.
        return f.length == 4 ? le32(block) : QByteArray::number(block).rightJustified(10, ' ');
    }

private:
    unsigned char m_version;
    std::vector<FieldDef> m_fields;
    unsigned char m_codePage;
    unsigned m_blockSize;
    int m_recordLength;
    std::vector<QByteArray> m_records;
    QByteArray m_memo;
};

// Truncates an existing file and keeps it the same file on disk, so a table that has it open sees
// the change. A failed ASSERT leaves only this helper; the calling test runs on with the failure
// recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Overwrites in place without truncating. An offset past the end extends the file, and the gap
// reads as zeros.
void writeAt(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Adds to the end and leaves the existing bytes alone, the header's record count among them; the
// caller has to update that with writeAt.
void appendTo(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The library object is not kept, so the tests rely on the table alone from here on. Failures to
// open come out as ComponentError.
std::unique_ptr<XbaseTable> openTable(const QString& path)
{
    return makeFoxProLibrary()->open(path);
}

// Runs the step and gives the number of the ComponentError it throws, or 0 if it throws nothing.
// Other exceptions pass through and fail the test.
long errorNumberOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const ComponentError& e) {
        return e.number();
    }
    return 0;
}

// Like errorNumberOf but for the message; a null string means that the step did not fail.
QString errorTextOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const ComponentError& e) {
        return e.description();
    }
    return QString();
}

// One row as one short text: every field by the call that fits its type,
// "!<number>" for a field that fails.
std::string rowText(XbaseTable& table)
{
    // The caller must have moved to a record first. A deleted record is marked by a leading star
    // with no separator behind it, so "*gone" is the deleted record whose first field is "gone".
    std::string text = table.isDeleted() ? "*" : "";
    for (int i = 0; i < table.fieldCount(); ++i) {
        if (i)
            text += '|';
        // Caught per field, so one unreadable field leaves the others in the text.
        try {
            switch (table.fieldType(i)) {
            case 'I':
            case 'N':
            case 'F':
                // Numbers go through intValue, so the fraction is lost: 12.5 shows as 12 and -3.75
                // as -3.
                text += std::to_string(table.intValue(i));
                break;
            case 'T':
            case 'D':
                text += table.dateTimeText(i).toStdString();
                break;
            default:
                text += table.bytes(i).toStdString();
            }
        } catch (const ComponentError& e) {
            text += "!" + std::to_string(e.number());
        }
    }
    return text;
}

// Collects the texts of records 1 to recordCount(), deleted ones included, and leaves the table on
// the last one. The count is taken once, so records that appear during the loop are not visited.
std::vector<std::string> allRows(XbaseTable& table)
{
    std::vector<std::string> rows;
    const std::int32_t count = table.recordCount();
    for (std::int32_t r = 1; r <= count; ++r) {
        EXPECT_TRUE(table.goRecord(RecordNumber(r))) << r;
        rows.push_back(rowText(table));
    }
    return rows;
}

// Gives each test its own temporary folder, which is removed with everything in it when the
// fixture goes away.
class XbaseTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString memoPath() const { return path("QUOR_LOG.FPT"); }

    // Writes both files under the base name QUOR_LOG.
    QString write(const TableImage& image)
    {
        // The memo file is written for tables without a memo field too; it then holds just its
        // 512-byte header. Both files are truncated and rewritten, so a test can call this again
        // for its next case.
        writeFile(path("QUOR_LOG.DBF"), image.dbf());
        writeFile(path("QUOR_LOG.FPT"), image.fpt());
        return path("QUOR_LOG.DBF");
    }

    QTemporaryDir m_dir;
};

// ---- Tables written by an independent writer ------------------------------

// Writes a Visual FoxPro table with Debian's python3-dbf. Exit status 3 means
// the module is missing.
const char* const pythonWriter = R"PY(
import sys, datetime
try:
    import dbf
except ImportError:
    sys.exit(3)
D = datetime.datetime
t = dbf.Table(sys.argv[1], 'name C(12); note M; amount N(10,2); cnt I; stamp T; day D; ok L',
              dbf_type='vfp', codepage='cp1252')
t.open(dbf.READ_WRITE)
xml = '<evt>\n  <nvp><n>User</n><v>J\u00fcrgen</v></nvp>\n' + '  <nvp><n>Path</n><v>/var/log</v></nvp>\n' * 8 + '</evt>'
t.append(('abc', 'first memo', 12.5, -7, D(2026, 1, 2, 23, 59, 59, 600000), datetime.date(2003, 1, 15), True))
t.append(('', '', -3.75, 2147483646, D(2026, 3, 4, 0, 0, 0), None, False))
t.append(('Zo\u00eb \u20ac', xml, None, -2147483647, D(2024, 2, 29, 12, 34, 56, 499000), datetime.date(1, 1, 1), None))
t.append(('gone', 'x', -0.5, 0, D(1999, 12, 31, 23, 59, 58, 500000), datetime.date(9999, 12, 31), True))
t.append(('last', None, 99999.99, 1, D(1, 1, 1, 0, 0, 0, 1000), datetime.date(2000, 2, 29), False))
dbf.delete(t[3])
t.close()
)PY";

// Checks the reader against files that TableImage had no part in, so an error shared by the image
// builder and the reader would show here. Without Python or its module the test is skipped, not
// failed.
TEST_F(XbaseTest, ReadsATableWrittenByPythonDbfWithTheValuesItWasGiven)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        GTEST_SKIP() << "/usr/bin/python3 is missing, so no independent writer is at hand";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromLatin1(pythonWriter),
                           path(QStringLiteral("quor_log.dbf"))});
    // False if the process did not start or is still running after 60 seconds.
    ASSERT_TRUE(process.waitForFinished(60000));
    // The exit status is checked as well, since an exit code means something only after a normal
    // exit.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 3)
        GTEST_SKIP() << "the python3-dbf module is missing (Debian package python3-dbf)";
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const auto table = openTable(path(QStringLiteral("quor_log.dbf")));
    ASSERT_EQ(table->fieldCount(), 7);
    // Stored names are upper case while the lookup ignores case, so "Stamp" finds STAMP. An
    // unknown name gives -1 and no error.
    EXPECT_EQ(table->fieldIndex("Stamp"), 4);
    EXPECT_EQ(table->fieldIndex("evtBlob"), -1);
    EXPECT_EQ(table->fieldName(1), QByteArray("NOTE"));
    std::string types;
    for (int i = 0; i < table->fieldCount(); ++i)
        types += table->fieldType(i);
    EXPECT_EQ(types, "CMNITDL");

    const std::string xml = "<evt>\n  <nvp><n>User</n><v>J\xfcrgen</v></nvp>\n" + [] {
        std::string s;
        for (int i = 0; i < 8; ++i)
            s += "  <nvp><n>Path</n><v>/var/log</v></nvp>\n";
        return s;
    }() + "</evt>";
    // Milliseconds round to the nearest second, half up, carrying into the
    // next day; python3-dbf strips the blanks around C values.
    const std::vector<std::string> expected = {
        "abc         |first memo|12|-7|2026010300:00:00|2003011500:00:00|T",
        "            ||-3|2147483646|2026030400:00:00||F",
        "Zo\xeb \x80       |" + xml + "|0|-2147483647|2024022912:34:56|0001010100:00:00|?",
        "*gone        |x|0|0|1999123123:59:59|9999123100:00:00|T",
        "last        ||99999|1|0001010100:00:00|2000022900:00:00|F",
    };
    // In the first row 23:59:59.600 on 2 January becomes midnight of the 3rd; in the third .499
    // rounds down and in the fourth 58.5 seconds become 59. Numbers are cut toward zero, so -0.5
    // reads as 0, and a missing number also reads as 0. A missing date gives an empty text and a
    // missing logical value a question mark.
    EXPECT_EQ(allRows(*table), expected);

    ASSERT_TRUE(table->goRecord(RecordNumber(3)));
    EXPECT_EQ(table->decode(table->bytes(0)), QStringLiteral("Zo\u00eb \u20ac       "));
    EXPECT_TRUE(table->decode(table->bytes(1)).contains(QStringLiteral("J\u00fcrgen")));
}

// ---- Table forms, blanks, code pages ---------------------------------------

struct FormCase {
    const char* name;
    unsigned char version;
    int memoLength; // 0: the form has no memo field
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const FormCase& form, std::ostream* out)
{
    *out << form.name;
}

// Joins the temporary folder and helpers of XbaseTest with a FormCase parameter, so one test body
// runs for every table form.
class XbaseFormTest : public XbaseTest, public ::testing::WithParamInterface<FormCase>
{
};

TEST_P(XbaseFormTest, ReadsEveryFormWithBlanksAroundTextsKept)
{
    const FormCase form = GetParam();
    std::vector<FieldDef> fields = {
        {"EVTID", 'C', 9}, {"EVTSEV", 'N', 4}, {"EVTDAY", 'D', 8}, {"EVTOK", 'L', 1}};
    // Without the memo field the fifth value given to add() below is ignored, so the same three
    // records serve every form.
    if (form.memoLength)
        fields.push_back({"EVTBLOB", 'M', form.memoLength});
    TableImage image(form.version, fields);
    image.add({"  abc  ", "   7", "20030115", "T", "<a> memo </a>"});
    // A deleted record with an empty text, date and memo: the text keeps its nine blanks, while
    // the date and the memo read as empty.
    image.add({"", "  -2", "", "F", ""}, true);
    image.add({"abcdefghi", "  12", "19991231", " ", "second"});
    const auto table = openTable(write(image));

    const std::string memo1 = form.memoLength ? "|<a> memo </a>" : "";
    const std::string memo3 = form.memoLength ? "|second" : "";
    const std::vector<std::string> expected = {
        "  abc    |7|2003011500:00:00|T" + memo1,
        std::string("*         |-2||F") + (form.memoLength ? "|" : ""),
        "abcdefghi|12|1999123100:00:00| " + memo3,
    };
    EXPECT_EQ(allRows(*table), expected);
}

// The last case pairs version 0x30 with a memo reference of ten digits, so a reader that chose the
// form of the reference by the version alone would fail it. The lambda's names become part of the
// test names and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, XbaseFormTest,
    ::testing::Values(FormCase{"VisualFoxPro", 0x30, 4}, FormCase{"VisualFoxProAutoinc", 0x31, 4},
                      FormCase{"VisualFoxProVarchar", 0x32, 4}, FormCase{"FoxPro2", 0xF5, 10},
                      FormCase{"DBaseMemo", 0x83, 10}, FormCase{"DBase", 0x03, 0},
                      FormCase{"VisualFoxProTenDigitMemo", 0x30, 10}),
    [](const ::testing::TestParamInfo<FormCase>& form) { return std::string(form.param.name); });

// One code page mark, the bytes stored in a text field and the text they must decode to.
struct CodePageCase {
    const char* name;
    unsigned char mark;
    QByteArray stored;
    QString shown;
};

TEST_F(XbaseTest, DecodesTextsByTheCodePageMark)
{
    // A missing or unknown mark is expected to read as Windows-1252, and the five bytes that code
    // page leaves undefined must come out as the code points of the same number instead of a
    // replacement character. The stored bytes come from C strings, so they cannot contain a zero.
    const std::vector<CodePageCase> cases = {
        {"Windows-1252", 0x03, "\x80\x93x\x94 \xe9\xdf",
         QStringLiteral("\u20ac\u201cx\u201d \u00e9\u00df")},
        {"Windows-1252 undefined bytes", 0x03, "\x81\x8d\x8f\x90\x9d",
         QStringLiteral("\u0081\u008d\u008f\u0090\u009d")},
        {"Windows-1252 by the ANSI mark", 0x57, "\x9f\xff", QStringLiteral("\u0178\u00ff")},
        {"no mark", 0x00, "\x8a\x9a", QStringLiteral("\u0160\u0161")},
        {"unknown mark", 0x42, "\x80", QStringLiteral("\u20ac")},
        {"CP437", 0x01, "\x81\x9b", QStringLiteral("\u00fc\u00a2")},
        {"CP850", 0x02, "\x9b", QStringLiteral("\u00f8")},
        {"CP852", 0x64, "\xa5", QStringLiteral("\u0105")},
        {"CP866", 0x65, "\x8f\xe0", QStringLiteral("\u041f\u0440")},
        {"CP1250", 0xC8, "\x8a\xb9", QStringLiteral("\u0160\u0105")},
        {"CP1251", 0xC9, "\xcf\xf0\xe8", QStringLiteral("\u041f\u0440\u0438")},
        {"CP1253", 0xCB, "\xe1", QStringLiteral("\u03b1")},
        {"CP932", 0x7B, "\x82\xa0", QStringLiteral("\u3042")},
    };
    for (const CodePageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TableImage image(0x30, {{"EVTDESC", 'C', 8}}, c.mark);
        image.add({c.stored});
        const auto table = openTable(write(image));
        ASSERT_TRUE(table->goRecord(RecordNumber(1)));
        // Cuts off the blanks that fill the field to eight bytes, so only the bytes of the case
        // are compared.
        EXPECT_EQ(table->decode(table->bytes(0).left(c.stored.size())), c.shown);
        // Plain ASCII must read the same under every mark in the list.
        EXPECT_EQ(table->decode(QByteArray("plain ASCII")), QStringLiteral("plain ASCII"));
    }
}

TEST_F(XbaseTest, ANullableFieldMarkedNullReadsAsBlank)
{
    // The bits of _NullFlags count the fields flagged 0x02 in their order: bit 0 is EVTID, bit 1
    // EVTSEV and bit 2 EVTDATE.
    TableImage image(0x30, {{"EVTID", 'C', 4, 0x02},
                            {"EVTSEV", 'I', 4, 0x02},
                            {"EVTDATE", 'T', 8, 0x02},
                            {"_NullFlags", '0', 1, 0x05}});
    // 0x06 sets bits 1 and 2, so the number reads as 0 and the date as empty although 5 and a real
    // day are stored. In the next record 0x01 blanks the text, which then reads as empty, not as
    // four blanks.
    image.add({"abcd", le32(5), dateTimeBytes(2451545, 0), QByteArray(1, '\x06')});
    image.add({"wxyz", le32(0x80000000), dateTimeBytes(2451545, 0), QByteArray(1, '\x01')});
    const auto table = openTable(write(image));
    EXPECT_EQ(allRows(*table),
              (std::vector<std::string>{"abcd|0||\x06", "|-2147483648|2000010100:00:00|\x01"}));
}

// ---- Growing files ---------------------------------------------------------

class XbaseGrowthTest : public XbaseTest
{
protected:
    // The table is opened on two records and stays open while the tests change the files. m_image
    // holds what a complete file would contain, so the bytes still to be written can be cut out of
    // it.
    void SetUp() override
    {
        m_image.add({"first", "memo one"});
        m_image.add({"second", "memo two"});
        m_table = openTable(write(m_image));
    }

    // Appends a record the way the event service does: memo and record
    // first, the header's count last.
    void appendRecord(const QByteArray& id, const QByteArray& memo)
    {
        // Taken before add(), which grows the memo image; the difference in size marks the new
        // blocks.
        const QByteArray oldMemo = m_image.fpt();
        m_image.add({id, memo});
        const QByteArray dbf = m_image.dbf();
        const QByteArray fpt = m_image.fpt();
        // Only the new blocks are added. The number of the next free block at the start of the
        // file on disk stays as it was, so a reader must not use it as a limit.
        appendTo(path("QUOR_LOG.FPT"), fpt.mid(oldMemo.size()));
        appendTo(path("QUOR_LOG.DBF"), dbf.right(m_image.recordLength()));
        // The record count is the four bytes at offset 4. It is written last because it is what
        // makes the record visible to a reader.
        writeAt(path("QUOR_LOG.DBF"), 4, dbf.mid(4, 4));
    }

    TableImage m_image{0x30, {{"EVTID", 'C', 8}, {"EVTBLOB", 'M', 4}}};
    std::unique_ptr<XbaseTable> m_table;
};

TEST_F(XbaseGrowthTest, SeesRecordsAppendedAfterTheOpen)
{
    EXPECT_EQ(allRows(*m_table),
              (std::vector<std::string>{"first   |memo one", "second  |memo two"}));
    appendRecord("third", "memo three");
    appendRecord("fourth", QByteArray(70000, 'm')); // longer than any read window
    EXPECT_EQ(m_table->recordCount(), 4);
    // Moves past the two records known at the open; the record and its memo both lie in bytes that
    // were added later.
    ASSERT_TRUE(m_table->goRecord(RecordNumber(3)));
    EXPECT_EQ(rowText(*m_table), "third   |memo three");
    ASSERT_TRUE(m_table->goRecord(RecordNumber(4)));
    EXPECT_EQ(m_table->bytes(1), QByteArray(70000, 'm'));
}

TEST_F(XbaseGrowthTest, GoesToAnAppendedRecordWithoutACountCallFirst)
{
    ASSERT_TRUE(m_table->goRecord(RecordNumber(2)));
    appendRecord("third", "memo three");
    // goRecord itself has to look at the file again when asked for a record beyond the count it
    // knows.
    ASSERT_TRUE(m_table->goRecord(RecordNumber(3)));
    EXPECT_EQ(rowText(*m_table), "third   |memo three");
    EXPECT_EQ(m_table->currentRecord(), 3);
}

TEST_F(XbaseGrowthTest, ARecordIsNotSeenBeforeTheHeaderCountsIt)
{
    const QByteArray oldMemo = m_image.fpt();
    m_image.add({"third", "memo three"});
    appendTo(path("QUOR_LOG.FPT"), m_image.fpt().mid(oldMemo.size()));
    appendTo(path("QUOR_LOG.DBF"), m_image.dbf().right(m_image.recordLength()));

    EXPECT_EQ(m_table->recordCount(), 2);
    // The bytes of record 3 are complete in the file at this point, but the header still says 2.
    EXPECT_FALSE(m_table->goRecord(RecordNumber(3)));
    writeAt(path("QUOR_LOG.DBF"), 4, le32(3));
    EXPECT_EQ(m_table->recordCount(), 3);
    ASSERT_TRUE(m_table->goRecord(RecordNumber(3)));
    EXPECT_EQ(rowText(*m_table), "third   |memo three");
}

// A writer may extend a file before it fills in the bytes; whatever was read
// before the count covered those bytes must not be served from a buffer.
TEST_F(XbaseGrowthTest, BytesReadBeforeTheyWereCountedAreReadAgain)
{
    const int recordLength = m_image.recordLength();
    const QByteArray oldMemo = m_image.fpt();
    const qint64 memoEnd = oldMemo.size();
    // Room for the new record: zeros for two memo blocks and blanks for the record. A blank is
    // also the flag of a live record, so only the header's count keeps it from being taken for
    // one.
    appendTo(path("QUOR_LOG.FPT"), QByteArray(128, '\0'));
    appendTo(path("QUOR_LOG.DBF"), QByteArray(recordLength, ' '));
    // Reads near the end of both files, so the placeholder bytes may now sit in the reader's
    // buffers.
    ASSERT_TRUE(m_table->goRecord(RecordNumber(1)));
    EXPECT_EQ(m_table->bytes(1), QByteArray("memo one"));

    m_image.add({"third", "memo three"});
    const QByteArray dbf = m_image.dbf();
    // Fills the reserved places in the order memo, record, count. The new memo starts at memoEnd,
    // and the third record is the last recordLength bytes of the image.
    writeAt(path("QUOR_LOG.FPT"), memoEnd, m_image.fpt().mid(int(memoEnd)));
    writeAt(path("QUOR_LOG.DBF"), dbf.size() - recordLength, dbf.right(recordLength));
    writeAt(path("QUOR_LOG.DBF"), 4, le32(3));

    EXPECT_EQ(m_table->recordCount(), 3);
    ASSERT_TRUE(m_table->goRecord(RecordNumber(3)));
    EXPECT_EQ(rowText(*m_table), "third   |memo three");
}

TEST_F(XbaseTest, AHeaderClaimingMoreRecordsThanTheFileHoldsGivesTheCompleteOnes)
{
    TableImage image(0x30, {{"EVTID", 'C', 8}});
    for (const char* id : {"one", "two", "three"})
        image.add({id});
    QByteArray dbf = image.dbf();
    // The header claims five records while the file holds three and six bytes of a fourth. A
    // record takes 9 bytes here, so the rest is no whole record.
    dbf.replace(4, 4, le32(5));
    dbf += "  half";
    writeFile(path("QUOR_LOG.DBF"), dbf);
    const auto table = openTable(path("QUOR_LOG.DBF"));

    EXPECT_EQ(table->recordCount(), 3);
    EXPECT_TRUE(table->goRecord(RecordNumber(3)));
    EXPECT_FALSE(table->goRecord(RecordNumber(4)));
    // A failed move leaves the table on the record it was on.
    EXPECT_EQ(table->currentRecord(), 3);
    EXPECT_EQ(rowText(*table), "three   ");
}

TEST_F(XbaseTest, AFileThatShrinksUnderAnOpenTableLosesItsRecordsQuietly)
{
    TableImage image(0x30, {{"EVTID", 'C', 8}});
    for (int i = 0; i < 5000; ++i)
        image.add({QByteArray::number(i)});
    const QString file = write(image);
    const auto table = openTable(file);
    // Brings bytes from far behind the later end of the file into the reader, so buffered data
    // could hide the cut.
    ASSERT_TRUE(table->goRecord(RecordNumber(4000)));
    QFile::resize(file, image.headerLength() + 10 * image.recordLength());

    EXPECT_EQ(table->recordCount(), 10);
    // Both a record that was read before the cut and one that was not must be gone.
    EXPECT_FALSE(table->goRecord(RecordNumber(4000)));
    EXPECT_FALSE(table->goRecord(RecordNumber(100)));
    EXPECT_TRUE(table->goRecord(RecordNumber(10)));
    // The ids start at 0, so record 10 holds 9.
    EXPECT_EQ(rowText(*table), "9       ");
}

// A writer that counts records before it writes them leaves bytes behind
// the count that are no records: each case's table holds three records,
// then what the writer has left so far; the count ends before the first bad
// deletion flag and takes the records in once they are written.
TEST_F(XbaseTest, RecordsWithABadDeletionFlagEndTheCountUntilTheyAreWritten)
{
    TableImage image(0x30, {{"EVTID", 'C', 8}});
    for (const char* id : {"one", "two", "three", "four", "five"})
        image.add({id});
    const QByteArray whole = image.dbf();
    const int reclen = image.recordLength();
    // Offset of the fourth record; what lies before it is the same in every case.
    const int fourth = image.headerLength() + 3 * reclen;
    struct Case {
        const char* what;
        QByteArray behind; // the bytes of records 4 and 5 as the file holds them
        std::int32_t count;
        std::int32_t skipped;
    };
    // The count ends at the first bad flag even if a good record follows: with zeros in record 4
    // and record 5 complete it is 3, and both count as skipped. In the case before that one record
    // 4 is good, so the count is 4 with 1 skipped.
    const std::vector<Case> cases = {
        {"zeros", QByteArray(2 * reclen, '\0'), 3, 2},
        {"random bytes", QByteArray(2 * reclen, '\x9c'), 3, 2},
        {"record 4 written, 5 zeros", whole.mid(fourth, reclen) + QByteArray(reclen, '\0'), 4, 1},
        {"record 4 zeros, 5 written", QByteArray(reclen, '\0') + whole.mid(fourth + reclen), 3, 2},
        {"a flag of its own", "X" + whole.mid(fourth + 1, 2 * reclen - 1), 3, 2},
        {"both written", whole.mid(fourth), 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The header comes from the whole image and claims five records in every case; only the
        // bytes behind the third record differ.
        writeFile(path("QUOR_LOG.DBF"), whole.left(fourth) + c.behind);
        const auto table = openTable(path("QUOR_LOG.DBF"));
        EXPECT_EQ(table->recordCount(), c.count);
        EXPECT_EQ(table->skippedRecords(), c.skipped);
        EXPECT_FALSE(table->goRecord(RecordNumber(c.count + 1)));
        // The writer finishes: the same table object counts them.
        writeAt(path("QUOR_LOG.DBF"), fourth, whole.mid(fourth));
        // Counted again from the file: the flags that stopped the count before are good now, so
        // the earlier result must not be kept.
        EXPECT_EQ(table->recordCount(), 5);
        EXPECT_EQ(table->skippedRecords(), 0);
        ASSERT_TRUE(table->goRecord(RecordNumber(5)));
        EXPECT_EQ(rowText(*table), "five    ");
    }
}

// A writer that goes on at its own offsets after the file was cut leaves
// zeros between the cut and what it writes next: the count ends at the cut
// although the file is as long as before.
TEST_F(XbaseTest, AFileCutAndWrittenAgainPastTheCutEndsAtTheCut)
{
    TableImage image(0x30, {{"EVTID", 'C', 8}});
    for (int i = 1; i <= 12; ++i)
        image.add({"id" + QByteArray::number(i)});
    const QByteArray whole = image.dbf();
    const int reclen = image.recordLength();
    const int header = image.headerLength();
    // Starts from ten complete records, with the header's count set back from 12 to match.
    writeFile(path("QUOR_LOG.DBF"), whole.left(header + 10 * reclen));
    writeAt(path("QUOR_LOG.DBF"), 4, le32(10));
    const auto table = openTable(path("QUOR_LOG.DBF"));
    ASSERT_EQ(table->recordCount(), 10);
    ASSERT_TRUE(table->goRecord(RecordNumber(10)));

    ASSERT_TRUE(QFile::resize(path("QUOR_LOG.DBF"), header + 4 * reclen));
    // Records 11 and 12 go to their own places while the file ends after the fourth, so records 5
    // to 10 read as zeros.
    writeAt(path("QUOR_LOG.DBF"), header + 10 * reclen,
            whole.mid(header + 10 * reclen, 2 * reclen));
    writeAt(path("QUOR_LOG.DBF"), 4, le32(12));
    EXPECT_EQ(table->recordCount(), 4);
    // Twelve claimed minus the four before the first zero flag. Record 10 was read before the cut
    // and must not come from that earlier read.
    EXPECT_EQ(table->skippedRecords(), 8);
    EXPECT_FALSE(table->goRecord(RecordNumber(10)));
    ASSERT_TRUE(table->goRecord(RecordNumber(4)));
    EXPECT_EQ(rowText(*table), "id4     ");
}

// The whole table at the open is one large batch: a bad end is found by
// halving, not by reading every record.
TEST_F(XbaseTest, ABadEndOfALargeTableIsFoundAtTheOpen)
{
    TableImage image(0x30, {{"EVTID", 'C', 99}});
    const int count = 12000; // 1.2 MB of records
    for (int i = 1; i <= count; ++i)
        image.add({QByteArray::number(i)});
    QByteArray dbf = image.dbf();
    const int reclen = image.recordLength();
    // The number of good records in front of the damage: none damaged, only the last one, a long
    // tail, all but the first, and all of them.
    for (const int good : {count, 11999, 11000, 1, 0}) {
        SCOPED_TRACE(good);
        QByteArray damaged = dbf;
        const int from = image.headerLength() + good * reclen;
        // Zeros from the first bad record to the end; for good == count the range is empty and the
        // file stays whole.
        damaged.replace(from, damaged.size() - from, QByteArray(damaged.size() - from, '\0'));
        writeFile(path("QUOR_LOG.DBF"), damaged);
        const auto table = openTable(path("QUOR_LOG.DBF"));
        EXPECT_EQ(table->recordCount(), good);
        EXPECT_EQ(table->skippedRecords(), count - good);
        if (good > 0) {
            ASSERT_TRUE(table->goRecord(RecordNumber(good)));
            EXPECT_EQ(rowText(*table), QByteArray::number(good).leftJustified(99).toStdString());
        }
    }
}

// Records cut away and written anew are read anew, memos included.
TEST_F(XbaseGrowthTest, RecordsCutAwayAndWrittenAgainAreNotServedFromTheOldRead)
{
    ASSERT_TRUE(m_table->goRecord(RecordNumber(2)));
    ASSERT_EQ(rowText(*m_table), "second  |memo two");
    QFile::resize(path("QUOR_LOG.DBF"), m_image.headerLength() + m_image.recordLength());
    // Asking for the count lets the table notice that the file is shorter and drop what it had
    // read of record 2.
    EXPECT_EQ(m_table->recordCount(), 1);
    EXPECT_FALSE(m_table->goRecord(RecordNumber(2)));

    TableImage again{0x30, {{"EVTID", 'C', 8}, {"EVTBLOB", 'M', 4}}};
    again.add({"first", "memo one"});
    // The texts are as long as the old ones, so this record and its memo land on the same offsets
    // as before. Old buffered bytes would give "second" or "memo two".
    again.add({"other", "memo new"});
    writeFile(path("QUOR_LOG.FPT"), again.fpt());
    writeAt(path("QUOR_LOG.DBF"), 0, again.dbf());
    // Both files were rewritten in place with the same field layout, so the path still names the
    // table that is open.
    EXPECT_EQ(m_table->fileState(), XbaseFileState::Same);
    EXPECT_EQ(m_table->recordCount(), 2);
    ASSERT_TRUE(m_table->goRecord(RecordNumber(2)));
    EXPECT_EQ(rowText(*m_table), "other   |memo new");
}

// What the path names, against the file the table reads.
TEST_F(XbaseTest, TellsWhetherThePathStillNamesTheOpenTable)
{
    TableImage image(0x30, {{"EVTID", 'C', 8}});
    image.add({"old"});
    const QString file = write(image);
    TableImage other(0x30, {{"EVTID", 'C', 8}});
    other.add({"new one"});
    other.add({"new two"});
    TableImage wider(0x30, {{"EVTID", 'C', 12}});
    wider.add({"wider"});

    // Each case changes the file under a table holding the single record "old", then states what
    // the path names and whether that record can still be read.
    struct Case {
        const char* what;
        std::function<void()> change;
        XbaseFileState state;
        bool oldRecordsRead; // through the file the table holds open
    };
    const std::vector<Case> cases = {
        {"untouched", [] {}, XbaseFileState::Same, true},
        {"appended to in place",
         [&] {
             TableImage more = image;
             more.add({"more"});
             writeFile(file, more.dbf());
         },
         XbaseFileState::Same, true},
        {"renamed over",
         [&] {
             writeFile(path("NEW.DBF"), other.dbf());
             // The system's rename replaces an existing target, which QFile::rename refuses to do.
             // The old file stays readable through the handle the table holds.
             ASSERT_EQ(::rename(QFile::encodeName(path("NEW.DBF")).constData(),
                                QFile::encodeName(file).constData()),
                       0);
         },
         XbaseFileState::Replaced, true},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(file)); }, XbaseFileState::Missing, true},
        {"renamed away", [&] { ASSERT_TRUE(QFile::rename(file, path("AWAY.DBF"))); },
         XbaseFileState::Missing, true},
        {"deleted and made anew",
         [&] {
             ASSERT_TRUE(QFile::remove(file));
             writeFile(file, other.dbf());
         },
         XbaseFileState::Replaced, true},
        {"rewritten in place with another layout", [&] { writeFile(file, wider.dbf()); },
         XbaseFileState::Replaced, false},
        {"cut to nothing in place", [&] { writeFile(file, QByteArray()); }, XbaseFileState::Same,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // QFile::rename fails if its target exists, so a leftover from an earlier case is removed
        // first.
        QFile::remove(path("AWAY.DBF"));
        write(image);
        const auto table = openTable(file);
        ASSERT_EQ(table->recordCount(), 1);
        c.change();
        (void)table->recordCount();
        EXPECT_EQ(table->fileState(), c.state);
        // After a rename or a delete the table goes on reading the file it holds open, so the old
        // record must still be there.
        EXPECT_EQ(table->goRecord(RecordNumber(1)), c.oldRecordsRead);
        if (c.oldRecordsRead) {
            EXPECT_EQ(rowText(*table), "old     ");
        }
    }
    // A table cut to nothing holds no records and no error.
    write(image);
    const auto table = openTable(file);
    writeFile(file, QByteArray());
    // 0 means that no error was thrown; the count itself is checked inside the step.
    EXPECT_EQ(errorNumberOf([&] { EXPECT_EQ(table->recordCount(), 0); }), 0);
}

TEST_F(XbaseTest, ReadsALargeTableForwardAndBackward)
{
    TableImage image(0x30, {{"EVTID", 'C', 7}, {"EVTSEV", 'I', 4}, {"EVTBLOB", 'M', 4}});
    const int count = 20000;
    for (int i = 1; i <= count; ++i)
        image.add({QByteArray::number(i), le32(std::uint32_t(i)), "m" + QByteArray::number(i)});
    const auto table = openTable(write(image));
    ASSERT_EQ(table->recordCount(), count);
    // An ASSERT in a lambda leaves only the lambda, so the loops below go on to the next row after
    // a failure.
    const auto expectRow = [&](int r) {
        ASSERT_TRUE(table->goRecord(RecordNumber(r)));
        ASSERT_EQ(rowText(*table), QByteArray::number(r).leftJustified(7).toStdString() + "|" +
                                       std::to_string(r) + "|m" + std::to_string(r));
    };
    // Backward through every record first, against the direction in which a reader would read
    // ahead, then forward in steps of 97.
    for (int r = count; r >= 1; --r)
        expectRow(r);
    for (int r = 1; r <= count; r += 97)
        expectRow(r);
}

// ---- The date pass ------------------------------------------------------------

// The key a date-time text stands for: its milliseconds from 1970, read as
// UTC; the missing key for no text.
std::int64_t keyOfText(const QByteArray& text)
{
    if (text.isEmpty())
        return XbaseTable::missingDateKey;
    // The text has the form yyyyMMddhh:mm:ss, so the hours start at 8, the minutes at 11 and the
    // seconds at 14.
    const QDate date(text.mid(0, 4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    const QTime time(text.mid(8, 2).toInt(), text.mid(11, 2).toInt(), text.mid(14, 2).toInt());
    // Read as UTC, so the result does not depend on the time zone of the machine: 2000010100:00:00
    // gives 946684800000.
    return date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch()
                                            : XbaseTable::missingDateKey;
}

// The date pass gives, for every record, the key of the text dateTimeText
// gives (blank, null and impossible values: the missing key), through
// several large reads, for any run of records, past the end and after the
// file shrank, and leaves the current record alone.
TEST_F(XbaseTest, TheDatePassGivesEachRecordTheKeyOfItsDateText)
{
    // EVTDATE is the only field flagged 0x02, so bit 0 of _NullFlags belongs to it. DAY cannot be
    // null.
    TableImage image(0x30, {{"EVTID", 'C', 4},
                            {"EVTDATE", 'T', 8, 0x02},
                            {"DAY", 'D', 8},
                            {"_NullFlags", '0', 1, 0x05}});
    // About 22 bytes a record: three reads of a MiB and a bit.
    const int count = 150000;
    for (int i = 1; i <= count; ++i) {
        // Spreads the stamps over 3000 days and the whole day. The product is taken in 64 bits, as
        // 150000 * 7919 * 1000 does not fit in 32. The last term gives the stamps fractions of 0
        // to 999 milliseconds, so both directions of rounding occur.
        QByteArray stamp =
            dateTimeBytes(2451545u + std::uint32_t(i % 3000),
                          std::uint32_t((std::int64_t(i) * 7919 * 1000 + i % 1000) % 86400000));
        if (i % 1000 == 0)
            stamp = QByteArray(8, ' ');
        // A day has 86400000 milliseconds, numbered from 0, so this value is one past the last.
        // The later conditions overwrite the stamps set by earlier ones.
        if (i % 555 == 0)
            stamp = dateTimeBytes(2451545u, 86400000u); // no time of day
        if (i == 4242)
            stamp = dateTimeBytes(2451545u, 86399600u); // rounds into the next day
        // Day 5373484 is 31 December 9999. Half a second before midnight rounds up and leaves the
        // range of four-digit years; one millisecond less still gives 23:59:59.
        if (i == 4243)
            stamp = dateTimeBytes(5373484u, 86399500u); // would round into the year 10000
        if (i == 4244)
            stamp = dateTimeBytes(5373484u, 86399499u); // the last second there is
        // Adds 0 to 27, so the number stays a real date in January 2024.
        const QByteArray day =
            i % 900 == 0 ? QByteArray(8, ' ') : QByteArray::number(20240101 + i % 28);
        image.add({QByteArray::number(i % 10000), stamp, day,
                   QByteArray(1, i % 777 == 0 ? '\x01' : '\x00')});
    }
    const QString file = write(image);
    const auto table = openTable(file);
    // Finds the key of one record the slow way, through the text, and gives the missing key where
    // the record or its date cannot be read. It moves the current record, so the checks that the
    // date pass leaves it alone come first.
    const auto expected = [&](int field, std::int32_t record) {
        if (!table->goRecord(RecordNumber(record)))
            return XbaseTable::missingDateKey;
        try {
            return keyOfText(table->dateTimeText(field));
        } catch (const ComponentError&) {
            return XbaseTable::missingDateKey;
        }
    };
    for (int field : {1, 2}) {
        SCOPED_TRACE(field == 1 ? "T field" : "D field");
        std::vector<std::int64_t> keys(count);
        // A current record for the date pass to leave in place; its id is 17.
        ASSERT_TRUE(table->goRecord(RecordNumber(17)));
        table->dateTimeKeys(field, 1, count, keys.data());
        EXPECT_EQ(table->currentRecord(), 17);
        EXPECT_EQ(rowText(*table).substr(0, 4), "17  ");
        // Counts the differences, so an error in the pass gives one failure instead of up to
        // 150000.
        int differing = 0;
        for (std::int32_t r = 1; r <= count; ++r)
            differing += keys[std::size_t(r - 1)] != expected(field, r);
        EXPECT_EQ(differing, 0);
        // Shows that the pass gave real keys: the count above would also be 0 if both ways called
        // every date missing. Record 999 has a date in both fields.
        EXPECT_NE(keys[999 - 1], XbaseTable::missingDateKey);
        // The first blanked record of the field: 1000 for EVTDATE and 900 for DAY.
        EXPECT_EQ(keys[(field == 1 ? 1000 : 900) - 1], XbaseTable::missingDateKey);
        if (field == 1) {
            EXPECT_EQ(keys[4243 - 1], XbaseTable::missingDateKey);
            EXPECT_EQ(keys[4244 - 1], keyOfText("9999123123:59:59"));
        }

        // A run in the middle, and one that runs past the end.
        std::vector<std::int64_t> run(50);
        // Records count from 1 and the keys from 0, so record 70001 belongs to index 70000.
        table->dateTimeKeys(field, 70001, 50, run.data());
        for (std::int32_t i = 0; i < 50; ++i)
            EXPECT_EQ(run[std::size_t(i)], keys[std::size_t(70000 + i)]);
        // Starts ten records before the end, so places 0 to 9 are real records and the other 40
        // lie past it. Place 10 shows that the rest of the caller's array is filled, not left as
        // it was.
        table->dateTimeKeys(field, count - 9, 50, run.data());
        EXPECT_EQ(run[9], keys[std::size_t(count - 1)]);
        EXPECT_EQ(run[10], XbaseTable::missingDateKey);
    }
    EXPECT_EQ(keyOfText("2000010100:00:00"), 946684800000);

    std::int64_t key = 0;
    // Field 0 is text; the pass refuses the field as a whole instead of filling in missing keys.
    EXPECT_THROW(table->dateTimeKeys(0, 1, 1, &key), ComponentError);

    // Records lost to a shrinking file have no date; the others keep theirs.
    std::vector<std::int64_t> keys(20);
    // Read before the cut, to show below that record 11 did have a date and lost it only through
    // the shrinking.
    const std::int64_t eleventh = expected(1, 11);
    QFile::resize(file, image.headerLength() + 10 * image.recordLength());
    table->dateTimeKeys(1, 1, 20, keys.data());
    EXPECT_NE(keys[9], XbaseTable::missingDateKey);
    EXPECT_EQ(keys[10], XbaseTable::missingDateKey);
    EXPECT_NE(eleventh, XbaseTable::missingDateKey);
}

// ---- Finding the memo file -------------------------------------------------

TEST_F(XbaseTest, FindsTheMemoFileUnderTheTablesBaseName)
{
    struct Case {
        const char* table;
        const char* memo;
    };
    // The memo's extension may differ in case from the table's, only the last suffix is replaced,
    // so log.v2.dbf goes with log.v2.fpt, and a table without a suffix gets one added.
    for (const Case& c :
         {Case{"QUOR_LOG.DBF", "QUOR_LOG.FPT"}, Case{"quor_log.dbf", "quor_log.fpt"},
          Case{"Quor_Log.Dbf", "Quor_Log.Fpt"}, Case{"Quor_Log.Dbf", "Quor_Log.FPT"},
          Case{"quor_log.dbf", "quor_log.FPT"}, Case{"log.v2.dbf", "log.v2.fpt"},
          Case{"QUOR_LOG", "QUOR_LOG.FPT"}}) {
        SCOPED_TRACE(std::string(c.table) + " with " + c.memo);
        // A folder for each case, so the memo file of an earlier spelling cannot be found by
        // mistake.
        QTemporaryDir dir;
        TableImage image(0x30, {{"EVTBLOB", 'M', 4}});
        image.add({"found"});
        writeFile(dir.filePath(c.table), image.dbf());
        writeFile(dir.filePath(c.memo), image.fpt());
        const auto table = openTable(dir.filePath(c.table));
        ASSERT_TRUE(table->goRecord(RecordNumber(1)));
        EXPECT_EQ(table->bytes(0), QByteArray("found"));
    }
}

TEST_F(XbaseTest, ATableWithoutItsMemoFileOpensAndFailsOnlyOnAMemo)
{
    TableImage image(0x30, {{"EVTID", 'C', 4}, {"EVTBLOB", 'M', 4}});
    image.add({"one", "text"});
    image.add({"two", ""});
    writeFile(path("QUOR_LOG.DBF"), image.dbf());
    const auto table = openTable(path("QUOR_LOG.DBF"));

    ASSERT_TRUE(table->goRecord(RecordNumber(1)));
    EXPECT_EQ(table->bytes(0), QByteArray("one "));
    EXPECT_EQ(errorNumberOf([&] { table->bytes(1); }), RuntimeError::FileNotFound);
    // The message starts with the name of the memo file, as the caller asked only for a field of
    // the table.
    EXPECT_TRUE(errorTextOf([&] { table->bytes(1); }).startsWith(QStringLiteral("QUOR_LOG.FPT: ")));
    ASSERT_TRUE(table->goRecord(RecordNumber(2)));
    // An empty reference needs no memo file, so this record reads even though the file is missing.
    EXPECT_EQ(table->bytes(1), QByteArray());

    // The failed search must not be remembered: the same table finds the file once it exists.
    writeFile(path("QUOR_LOG.FPT"), image.fpt());
    ASSERT_TRUE(table->goRecord(RecordNumber(1)));
    EXPECT_EQ(table->bytes(1), QByteArray("text"));
}

TEST_F(XbaseTest, AMemoFileWithoutItsHeaderYetIsReadOnceTheHeaderIsThere)
{
    TableImage image(0x30, {{"EVTBLOB", 'M', 4}});
    image.add({"text"});
    writeFile(path("QUOR_LOG.DBF"), image.dbf());
    writeFile(path("QUOR_LOG.FPT"), QByteArray());
    const auto table = openTable(path("QUOR_LOG.DBF"));
    ASSERT_TRUE(table->goRecord(RecordNumber(1)));
    // The file is found but has no header to read the block size from. The test asks for some
    // error and leaves its number open.
    EXPECT_NE(errorNumberOf([&] { table->bytes(0); }), 0);

    writeFile(path("QUOR_LOG.FPT"), image.fpt());
    // The table is still on the record whose read failed; neither moving nor opening again is
    // needed.
    EXPECT_EQ(table->bytes(0), QByteArray("text"));
}

// A service that makes its log anew renames the new table over the old one
// and the new memo file over the old one, in either order and some time
// apart. A table opened between the two reads the old memo file at first;
// once the memo's path names the new file, the next memo read that goes to
// the file, or the next look at the table's path, takes the new one.
TEST_F(XbaseTest, AMemoFileReplacedAfterItsTableIsFollowed)
{
    TableImage old(0x30, {{"EVTID", 'C', 4}, {"EVTBLOB", 'M', 4}});
    old.add({"old", "old memo"});
    const QString file = write(old);
    TableImage fresh(0x30, {{"EVTID", 'C', 4}, {"EVTBLOB", 'M', 4}});
    // With its 8-byte head this memo fills blocks 8 and 9, so the second one starts in block 10,
    // at byte 640. The old memo file ends at byte 576, which is why record 2 cannot be read from
    // it.
    fresh.add({"new1", "first memo of a new log, longer than the old memo file holds"});
    fresh.add({"new2", "second"});

    struct Case {
        const char* what;
        bool lookAtPath; // fileState() between the memo's change and the read
    };
    for (const Case& c : {Case{"at the next memo read", false}, Case{"at the next look", true}}) {
        SCOPED_TRACE(c.what);
        write(old);
        writeFile(path("new.dbf"), fresh.dbf());
        writeFile(path("new.fpt"), fresh.fpt());
        // Replaces the table but not yet the memo file, which gives the state between the two
        // renames.
        ASSERT_EQ(std::rename(QFile::encodeName(path("new.dbf")).constData(),
                              QFile::encodeName(file).constData()),
                  0);
        const auto table = openTable(file);
        // Still the old memo file: the first block holds the old memo, the
        // next lie past its end.
        ASSERT_TRUE(table->goRecord(RecordNumber(1)));
        // Block 8 exists in both memo files, so the mismatch goes unnoticed here and the old text
        // comes back.
        EXPECT_EQ(table->bytes(1), QByteArray("old memo"));
        ASSERT_TRUE(table->goRecord(RecordNumber(2)));
        EXPECT_EQ(errorNumberOf([&] { table->bytes(1); }), 62);

        ASSERT_EQ(std::rename(QFile::encodeName(path("new.fpt")).constData(),
                              QFile::encodeName(memoPath()).constData()),
                  0);
        if (c.lookAtPath) {
            // The result is about the table's path, which has not changed; the call is made for
            // its effect on the memo file. The reads below show that it was taken.
            EXPECT_EQ(table->fileState(), XbaseFileState::Same);
        } else {
            // The failed read left nothing of this memo in a buffer, so the read goes to the file
            // and finds that the path names another one.
            EXPECT_EQ(table->bytes(1), QByteArray("second"));
        }
        // The old memo read into the window is not served again.
        ASSERT_TRUE(table->goRecord(RecordNumber(1)));
        EXPECT_EQ(table->bytes(1),
                  QByteArray("first memo of a new log, longer than the old memo file holds"));
        ASSERT_TRUE(table->goRecord(RecordNumber(2)));
        EXPECT_EQ(table->bytes(1), QByteArray("second"));

        // A memo path that names nothing keeps the file open.
        ASSERT_TRUE(QFile::remove(memoPath()));
        EXPECT_EQ(table->fileState(), XbaseFileState::Same);
        ASSERT_TRUE(table->goRecord(RecordNumber(2)));
        EXPECT_EQ(table->bytes(1), QByteArray("second"));
    }
}

// A field of a memo type holds a block number of the memo file, whatever
// its letter: no pass that copies stored bytes takes it for a value.
TEST_F(XbaseTest, CopyingStoredBytesRefusesEveryMemoType)
{
    // The types P, G and W are passed as ready block numbers, since TableImage makes memo blocks
    // for M alone. OLDMEMO has the ten-digit form.
    TableImage image(0x30, {{"EVTID", 'C', 4},
                            {"EVTBLOB", 'M', 4},
                            {"PICTURE", 'P', 4},
                            {"GENERAL", 'G', 4},
                            {"BLOB", 'W', 4},
                            {"OLDMEMO", 'G', 10},
                            {"EVTSEV", 'I', 4}});
    image.add({"abcd", "memo", le32(1), le32(1), le32(1), "         1", le32(7)});
    const auto table = openTable(write(image));
    ASSERT_TRUE(table->goRecord(RecordNumber(1)));
    for (int field = 1; field <= 5; ++field) {
        SCOPED_TRACE(table->fieldName(field).toStdString());
        // Filled with a marker to show that a refused copy also leaves the buffer untouched.
        char out[4] = {'x', 'x', 'x', 'x'};
        EXPECT_FALSE(table->copyFieldBytes(field, out, sizeof out));
        EXPECT_EQ(QByteArray(out, 4), QByteArray("xxxx"));
    }
    char out[4] = {};
    EXPECT_TRUE(table->copyFieldBytes(0, out, sizeof out));
    EXPECT_EQ(QByteArray(out, 4), QByteArray("abcd"));
    // An ordinary field behind the memo fields copies its stored bytes, so the refusal depends on
    // the type and not on the place.
    EXPECT_TRUE(table->copyFieldBytes(6, out, sizeof out));
    EXPECT_EQ(QByteArray(out, 4), le32(7));
}

// ---- Failures a caller sees --------------------------------------------------

TEST_F(XbaseTest, ReportsEachKindOfFailureByItsNumber)
{
    TableImage image(0x30, {{"EVTID", 'C', 4},
                            {"EVTSEV", 'I', 4},
                            {"EVTDATE", 'T', 8},
                            {"EVTNUM", 'N', 12},
                            {"EVTBLOB", 'M', 4}});
    // One bad value per kind: a day number of 0 with a time, and a number too large for 32 bits.
    // The second record has a time past the end of the day and a number with an exponent.
    image.add({"one", le32(1), dateTimeBytes(0, 5), "99999999999", "memo"});
    image.add({"two", le32(2), dateTimeBytes(2451545, 86400000), "1.5e3", ""});
    QByteArray dbf = image.dbf();
    writeFile(path("QUOR_LOG.DBF"), dbf);
    // Keeps the 512-byte header and the 8-byte head of block 8, so the memo's length of 4 can be
    // read but its text is cut off.
    writeFile(path("QUOR_LOG.FPT"), image.fpt().left(520));
    const auto table = openTable(path("QUOR_LOG.DBF"));

    // No record is current after the open, so reading a field fails until the first successful
    // goRecord.
    EXPECT_EQ(errorNumberOf([&] { table->bytes(0); }), RuntimeError::ObjectNotSet);
    EXPECT_FALSE(table->goRecord(RecordNumber(0)));
    EXPECT_FALSE(table->goRecord(RecordNumber(3)));
    // Both moves failed, one below the first record and one past the second, so there is still no
    // current record.
    EXPECT_EQ(table->currentRecord(), 0);
    ASSERT_TRUE(table->goRecord(RecordNumber(1)));

    struct Case {
        const char* what;
        std::function<void()> step;
        long number;
    };
    const std::vector<Case> cases = {
        {"field index past the last", [&] { table->bytes(5); }, RuntimeError::SubscriptOutOfRange},
        {"negative field index", [&] { table->fieldName(-1); }, RuntimeError::SubscriptOutOfRange},
        {"number of a text field", [&] { table->intValue(0); }, RuntimeError::TypeMismatch},
        {"date of an integer field", [&] { table->dateTimeText(1); }, RuntimeError::TypeMismatch},
        {"date-time of day 0", [&] { table->dateTimeText(2); }, RuntimeError::TypeMismatch},
        {"number too large", [&] { table->intValue(3); }, RuntimeError::Overflow},
        {"memo past the end", [&] { table->bytes(4); }, 62},
    };
    for (const Case& c : cases) {
        // All steps run on record 1, and none of the failures moves the table off it.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorNumberOf(c.step), c.number);
    }
    EXPECT_EQ(
        errorTextOf([&] { table->bytes(4); }),
        QStringLiteral("QUOR_LOG.FPT: memo block 8 of 4 bytes runs past the end of the file"));

    ASSERT_TRUE(table->goRecord(RecordNumber(2)));
    EXPECT_EQ(errorNumberOf([&] { table->dateTimeText(2); }), RuntimeError::TypeMismatch);
    EXPECT_EQ(errorNumberOf([&] { table->intValue(3); }), RuntimeError::TypeMismatch);
}

TEST_F(XbaseTest, OpenFailsForAMissingOrUnreadableFile)
{
    EXPECT_EQ(errorNumberOf([&] { openTable(path("NONE.DBF")); }), RuntimeError::FileNotFound);
    EXPECT_EQ(errorNumberOf([&] { openTable(path("no/such/folder/QUOR_LOG.DBF")); }),
              RuntimeError::FileNotFound);
    // A folder with the name of a table exists but cannot be read as a file, which must give
    // another number than a missing one.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.dbf"));
    EXPECT_EQ(errorNumberOf([&] { openTable(path("folder.dbf")); }), RuntimeError::PathFileAccess);
    writeFile(path("EMPTY.DBF"), QByteArray());
    // An empty file must fail at the open; which number it gives is left open here.
    EXPECT_NE(errorNumberOf([&] { openTable(path("EMPTY.DBF")); }), 0);
}

// ---- Corrupt files ---------------------------------------------------------

// Everything a reader of the table may call, on every record; a failure may
// only ever be a ComponentError. Calls that do not fit a field (a date of a
// text, an index out of range) run on the first record only: they fail the
// same way on every record.
void readEverything(XbaseTable& table);

// Opens the table and reads all of it. A damaged file may be refused at the open, and that ends
// the case as passed.
void readEverything(const QString& tablePath)
{
    std::unique_ptr<XbaseTable> table;
    try {
        table = openTable(tablePath);
    } catch (const ComponentError&) {
        return;
    }
    readEverything(*table);
}

// The same through a table that is open already (its files may have changed
// under it); also asks what its path names now.
void readEverything(XbaseTable& table)
{
    // Swallows the error type that is allowed. Calls made outside it, such as goRecord, isDeleted
    // and fileState, must not throw at all.
    const auto attempt = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const ComponentError&) {
        }
    };
    // Stays 0 if the count fails; the loop below then tries just records 0 and 1.
    std::int32_t count = 0;
    attempt([&] { count = table.recordCount(); });
    (void)table.skippedRecords();
    (void)table.fileState();
    bool first = true;
    // Includes one record number before the first and one past the last.
    for (std::int32_t r = 0; r <= count + 1; ++r) {
        if (!table.goRecord(RecordNumber(r)))
            continue;
        (void)table.isDeleted();
        // On the first record that can be reached the index runs from -1 to fieldCount(), one too
        // far at both ends; later records use the valid range. With nine fields that is -1 to 9,
        // then 0 to 8.
        for (int f = first ? -1 : 0; f < table.fieldCount() + (first ? 1 : 0); ++f) {
            // Stays 0 when fieldType fails, so no typed call is chosen by a stale letter.
            char type = 0;
            attempt([&] { type = table.fieldType(f); });
            attempt([&] { (void)table.decode(table.bytes(f)); });
            if (first || type == 'I' || type == 'N' || type == 'F')
                attempt([&] { (void)table.intValue(f); });
            if (first || type == 'T' || type == 'D')
                attempt([&] { (void)table.dateTimeText(f); });
            if (first)
                attempt([&] { (void)table.fieldIndex(table.fieldName(f)); });
        }
        first = false;
    }
    (void)table.goRecord(RecordNumber(count));
    // Counts again after a move to the last record, when the files may have changed since the
    // first count.
    attempt([&] { (void)table.recordCount(); });
    // The date pass over every field and past both ends of the table.
    std::vector<std::int64_t> keys(std::size_t(std::max(0, count)) + 3);
    for (int f = -1; f <= table.fieldCount(); ++f)
        attempt([&] { table.dateTimeKeys(f, 0, count + 3, keys.data()); });
}

class XbaseCorruptionTest : public XbaseTest
{
protected:
    void SetUp() override
    {
        // Covers each kind of field the reader treats differently, with a nullable text at the
        // end. The tests below address these tables by index: 0 is this one and 1 the FoxPro 2
        // form.
        TableImage vfp(0x30, {{"EVTDATE", 'T', 8},
                              {"EVTID", 'C', 6},
                              {"EVTTYPE", 'I', 4},
                              {"EVTSEV", 'N', 3},
                              {"EVTDAY", 'D', 8},
                              {"EVTOK", 'L', 1},
                              {"EVTBLOB", 'M', 4},
                              {"EVTNOTE", 'C', 3, 0x02},
                              {"_NullFlags", '0', 1, 0x05}});
        vfp.add({dateTimeBytes(2461043, 86399600), "  id1 ", le32(1), "  5", "20260102", "T",
                 QByteArray(200, 'x'), "abc", QByteArray(1, '\0')});
        // A deleted record of blanks and odd values: zero day and time, -1 as an integer, no memo
        // and a null EVTNOTE.
        vfp.add({dateTimeBytes(0, 0), "", le32(0xFFFFFFFF), "-9", "", "?", "", "",
                 QByteArray(1, '\x01')},
                true);
        vfp.add({dateTimeBytes(2451545, 0), "id3", le32(2), " 12", "19991231", "F", "<a>b</a>", "x",
                 QByteArray(1, '\0')});
        m_tables.push_back({"vfp", vfp.dbf(), vfp.fpt()});

        // The other layout: ten-digit memo references, no null flags, another code page mark and
        // blocks of 32 bytes. The first memo has 40 bytes and its 8-byte head, so it takes two
        // blocks.
        TableImage fox(0xF5, {{"EVTID", 'C', 4}, {"EVTBLOB", 'M', 10}, {"EVTSEV", 'N', 5}}, 0x01,
                       32);
        fox.add({"one", "a memo that spans two blocks of 32 bytes", "  1.5"});
        fox.add({"two", "", ""});
        fox.add({"three", "short", "-2"});
        m_tables.push_back({"foxpro2", fox.dbf(), fox.fpt()});
    }

    // One case: puts both files in place, then opens and reads them afresh. No table is left open,
    // so the next case may overwrite the files.
    void readWith(const QByteArray& dbf, const QByteArray& fpt)
    {
        overwrite(path("QUOR_LOG.DBF"), dbf);
        overwrite(path("QUOR_LOG.FPT"), fpt);
        readEverything(path("QUOR_LOG.DBF"));
    }

    // Rewrites a file in place and cuts it to length. Thousands of cases run
    // through the same two files, and opening with truncation would make the
    // file system flush each of them to disk.
    static void overwrite(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << file.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
        // Cuts off what a longer earlier case left behind the new bytes; without it a truncated
        // file would keep an old tail.
        ASSERT_TRUE(f.resize(bytes.size()));
    }

    // A sound table and its memo file in memory. The tests damage copies of them, so each case
    // starts from the same bytes.
    struct Pair {
        const char* name;
        QByteArray dbf, fpt;
    };
    std::vector<Pair> m_tables;
};

// Shows that the tables are sound before the damage. If they could not be read at all, the tests
// below would pass without reaching any record.
TEST_F(XbaseCorruptionTest, TheUndamagedTablesReadWhole)
{
    writeFile(path("QUOR_LOG.DBF"), m_tables[0].dbf);
    writeFile(path("QUOR_LOG.FPT"), m_tables[0].fpt);
    const auto vfp = openTable(path("QUOR_LOG.DBF"));
    // A date-time of day 0 and time 0 reads as blank in the second record, unlike day 0 with a
    // time, which is an error. The first stamp is 0.4 seconds before midnight and rounds into 3
    // January.
    EXPECT_EQ(allRows(*vfp), (std::vector<std::string>{
                                 "2026010300:00:00|  id1 |1|5|2026010200:00:00|T|" +
                                     std::string(200, 'x') + "|abc|" + std::string(1, '\0'),
                                 "*|      |-1|-9||?|||\x01",
                                 "2000010100:00:00|id3   |2|12|1999123100:00:00|F|<a>b</a>|x  |" +
                                     std::string(1, '\0')}));

    writeFile(path("QUOR_LOG.DBF"), m_tables[1].dbf);
    writeFile(path("QUOR_LOG.FPT"), m_tables[1].fpt);
    const auto fox = openTable(path("QUOR_LOG.DBF"));
    // "three" was cut to the field's four bytes when the image was built, and the blank number in
    // the second record reads as 0.
    EXPECT_EQ(allRows(*fox),
              (std::vector<std::string>{"one |a memo that spans two blocks of 32 bytes|1",
                                        "two ||0", "thre|short|-2"}));
}

TEST_F(XbaseCorruptionTest, SurvivesEveryTruncation)
{
    for (const Pair& t : m_tables) {
        SCOPED_TRACE(t.name);
        // Every length from empty to whole, so the cut falls inside each header value, descriptor
        // and record once. The other file stays whole.
        for (int n = 0; n <= t.dbf.size(); ++n)
            readWith(t.dbf.left(n), t.fpt);
        for (int n = 0; n <= t.fpt.size(); ++n)
            readWith(t.dbf, t.fpt.left(n));
    }
}

TEST_F(XbaseCorruptionTest, SurvivesEveryBitFlip)
{
    for (const Pair& t : m_tables) {
        SCOPED_TRACE(t.name);
        for (int i = 0; i < t.dbf.size(); ++i)
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray dbf = t.dbf;
                // The copy is made anew for each bit, so exactly one bit differs from the sound
                // file.
                dbf[i] = char(dbf[i] ^ (1 << bit));
                readWith(dbf, t.fpt);
            }
        for (int i = 0; i < t.fpt.size(); ++i)
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray fpt = t.fpt;
                fpt[i] = char(fpt[i] ^ (1 << bit));
                readWith(t.dbf, fpt);
            }
    }
}

TEST_F(XbaseCorruptionTest, SurvivesRandomBytesAllOverTheFiles)
{
    // A fixed seed, so a failing round comes back with the same bytes on every run.
    std::mt19937 random(20260102);
    for (const Pair& t : m_tables) {
        SCOPED_TRACE(t.name);
        for (int round = 0; round < 2000; ++round) {
            QByteArray dbf = t.dbf, fpt = t.fpt;
            // Even rounds damage the table and odd ones the memo file, in one to eight places. A
            // place may be hit twice.
            QByteArray& target = round % 2 ? fpt : dbf;
            const int changes = 1 + int(random() % 8);
            for (int c = 0; c < changes; ++c)
                target[int(random() % std::uint32_t(target.size()))] = char(random() & 0xFF);
            readWith(dbf, fpt);
        }
    }
}

// The files change under an open table: cut in place to every length, or
// replaced (renamed over) by every cut and by damaged copies. The open table
// goes on without a crash; once replaced, it still reads the records of the
// file it holds, and says that the path names another file.
TEST_F(XbaseCorruptionTest, SurvivesItsFilesCutOrReplacedWhileOpen)
{
    const QString dbfPath = path("QUOR_LOG.DBF");
    const QString fptPath = path("QUOR_LOG.FPT");
    // Puts sound files at the paths, opens them and reads everything, so that buffers and lengths
    // are from before the change that follows.
    const auto openWhole = [&](const Pair& t) {
        writeFile(dbfPath, t.dbf);
        writeFile(fptPath, t.fpt);
        auto table = openTable(dbfPath);
        readEverything(*table); // fills the read windows
        return table;
    };
    // Writes the new files beside the old ones and renames them over, the memo file first. The
    // open table keeps its old table file, which writing to the path directly would have changed.
    const auto replaceWith = [&](const QByteArray& dbf, const QByteArray& fpt) {
        writeFile(path("NEW.FPT"), fpt);
        writeFile(path("NEW.DBF"), dbf);
        ASSERT_EQ(::rename(QFile::encodeName(path("NEW.FPT")).constData(),
                           QFile::encodeName(fptPath).constData()),
                  0);
        ASSERT_EQ(::rename(QFile::encodeName(path("NEW.DBF")).constData(),
                           QFile::encodeName(dbfPath).constData()),
                  0);
    };
    std::mt19937 random(20261225);
    for (const Pair& t : m_tables) {
        SCOPED_TRACE(t.name);
        const std::vector<std::string> rows = allRows(*openWhole(t));
        for (int n = 0; n <= t.dbf.size(); ++n) {
            SCOPED_TRACE(n);
            const auto table = openWhole(t);
            ASSERT_TRUE(QFile::resize(dbfPath, n));
            readEverything(*table);
            // Cut files are still at their path. Whether a shortened header counts as the same
            // table depends on the length, so only Missing is ruled out.
            EXPECT_NE(table->fileState(), XbaseFileState::Missing);
        }
        for (int n = 0; n <= t.fpt.size(); ++n) {
            const auto table = openWhole(t);
            ASSERT_TRUE(QFile::resize(fptPath, n));
            readEverything(*table);
        }
        // The first rounds go through every cut of the table; the 200 after them damage one to
        // eight bytes of the table or the memo file.
        for (int round = 0; round < t.dbf.size() + 200; ++round) {
            SCOPED_TRACE(round);
            QByteArray dbf = t.dbf, fpt = t.fpt;
            if (round < t.dbf.size()) {
                dbf.truncate(round);
            } else {
                QByteArray& target = round % 2 ? fpt : dbf;
                for (int c = 1 + int(random() % 8); c > 0; --c)
                    target[int(random() % std::uint32_t(target.size()))] = char(random() & 0xFF);
            }
            const auto table = openWhole(t);
            replaceWith(dbf, fpt);
            EXPECT_EQ(table->fileState(), XbaseFileState::Replaced);
            // Only the number of rows is compared: the table file is the old one, but its memo
            // reads may follow the damaged memo file and give other texts or errors.
            EXPECT_EQ(allRows(*table).size(), rows.size());
            readEverything(*table);
            // Opens the replacement by its path as well, so the damaged files are read fresh in
            // the same round.
            readEverything(dbfPath);
        }
    }
}

TEST_F(XbaseCorruptionTest, SurvivesAbsurdLengthsAndReferences)
{
    const Pair& t = m_tables[0];
    // The header length of the first table with its nine fields: 584.
    const int header = 32 + 32 * 9 + 1 + 263;
    // Six descriptors come before it, so it starts at byte 224. The cases change its offset at 12
    // and its length at 16 within the descriptor.
    const int memoField = 32 + 32 * 6; // descriptor of EVTBLOB
    // Byte 615: the flag byte and the six fields before EVTBLOB in the first record. These sums
    // have to follow any change to the fields in SetUp.
    const int firstMemoRef = header + 1 + 8 + 6 + 4 + 3 + 8 + 1;
    struct Case {
        const char* what;
        bool inMemo;
        int offset;
        QByteArray bytes;
    };
    // Each case overwrites a few bytes at a fixed offset. The memo cases rely on the first memo
    // starting at byte 512, with its length four bytes in. The two block sizes given with an
    // explicit length need it where they contain a zero, which would end a C string.
    const std::vector<Case> cases = {
        {"header length 0", false, 8, le16(0)},
        {"header length 32", false, 8, le16(32)},
        {"header length 33", false, 8, le16(33)},
        {"header length 65535", false, 8, le16(65535)},
        {"header length inside the field list", false, 8, le16(100)},
        {"record length 0", false, 10, le16(0)},
        {"record length 1", false, 10, le16(1)},
        {"record length 65535", false, 10, le16(65535)},
        {"record count 2^32-1", false, 4, le32(0xFFFFFFFF)},
        {"record count 2^31", false, 4, le32(0x80000000)},
        {"field offset past the record", false, memoField + 12, le32(0xFFFFFFF0)},
        {"field offset at the record's end", false, memoField + 12, le32(40)},
        {"field length 0", false, memoField + 16, QByteArray(1, '\0')},
        {"field length 255", false, memoField + 16, QByteArray(1, '\xff')},
        {"no end of the field list", false, 32 + 32 * 9, QByteArray(1, 'X')},
        {"memo block 2^32-1", false, firstMemoRef, le32(0xFFFFFFFF)},
        {"memo block inside the memo header", false, firstMemoRef, le32(1)},
        {"memo block at the end of the file", false, firstMemoRef,
         le32(std::uint32_t(t.fpt.size() / 64))},
        {"memo length 2^32-1", true, 512 + 4, be32(0xFFFFFFFF)},
        {"memo block size 0", true, 6, QByteArray(2, '\0')},
        {"memo block size 1", true, 6, QByteArray("\x00\x01", 2)},
        {"memo block size 65535", true, 6, QByteArray("\xff\xff", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies, so the damage of one case does not reach the next. The replacement keeps the
        // file's length, so only the named value changes.
        QByteArray dbf = t.dbf, fpt = t.fpt;
        (c.inMemo ? fpt : dbf).replace(c.offset, c.bytes.size(), c.bytes);
        readWith(dbf, fpt);
    }
    // The memo cases fail only the memo field's read, with the file named.
    writeFile(path("QUOR_LOG.DBF"), t.dbf);
    QByteArray fpt = t.fpt;
    // The length of the memo in block 8, which is at 512 / 64; this is the block and the length
    // that the message must name.
    fpt.replace(512 + 4, 4, be32(0xFFFFFFFF));
    writeFile(path("QUOR_LOG.FPT"), fpt);
    const auto table = openTable(path("QUOR_LOG.DBF"));
    ASSERT_TRUE(table->goRecord(RecordNumber(1)));
    // The text field of the same record reads as usual, so the damage stays with the memo.
    EXPECT_EQ(table->bytes(1), QByteArray("  id1 "));
    EXPECT_EQ(errorTextOf([&] { table->bytes(6); }),
              QStringLiteral(
                  "QUOR_LOG.FPT: memo block 8 of 4294967295 bytes runs past the end of the file"));
}

} // namespace
