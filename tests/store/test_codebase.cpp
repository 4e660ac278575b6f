/*
 * Checks how stored field bytes become texts, numbers and positions in the table. The tests of
 * plain conversion and field lookup run on an in-memory table, so the bytes are given directly.
 * The fixture further down writes a two-record table file and opens it through the FoxPro library;
 * its tests move to a record with GoRecord before reading a field, since the field readers work on
 * the current record. Record 1 carries awkward values, record 2 a blank date and no memo.
 */
#include "store/codebase.h"

#include "event_table_fixture.h"
#include "fake_xbase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

using namespace Codebase;

TEST(CodebaseText, CopiesAtMost255BytesUpToTheTerminatingZero)
{
    const FakeXbaseTable table(fakeEventFields());
    // Longer than the 255-byte limit by 45, so a missing cut would show in the result's length.
    const QByteArray long300(300, 'x');
    // The explicit length keeps the zero and the bytes after it in the array; without it the array
    // would end at "ab" and the case would prove nothing.
    const QByteArray withZero("ab\0cd", 5);

    EXPECT_TRUE(CodebaseText(table, nullptr).isNull());
    EXPECT_EQ(CodebaseText(table, ""), QString());
    EXPECT_EQ(CodebaseText(table, "  abc  "), QStringLiteral("  abc  "));
    EXPECT_EQ(CodebaseText(table, withZero.constData()), QStringLiteral("ab"));
    EXPECT_EQ(CodebaseText(table, long300.constData()), QString(255, QLatin1Char('x')));
    EXPECT_EQ(CodebaseText(table, "caf\xe9"), QStringLiteral("caf\u00e9"))
        << "decoded by the table";
}

// The copy that bulk passes make of stored bytes, as a table without a
// reader of its own gives it: no memo type's block number passes for a
// value.
TEST(XbaseCopyFieldBytes, RefusesEveryMemoTypeAndCopiesOtherFields)
{
    FakeXbaseTable table(
        {{"EVTID", 'C'}, {"EVTBLOB", 'M'}, {"PICTURE", 'P'}, {"GENERAL", 'G'}, {"BLOB", 'W'}});
    table.addRecord({"abcd", "0001", "0001", "0001", "0001"});
    ASSERT_TRUE(table.goRecord(RecordNumber(1)));
    // Filled beforehand so that a refused copy can be seen to leave the caller's buffer untouched.
    char out[4] = {'x', 'x', 'x', 'x'};
    for (int field = 1; field <= 4; ++field) {
        SCOPED_TRACE(table.fieldName(field).toStdString());
        EXPECT_FALSE(table.copyFieldBytes(field, out, sizeof out));
        EXPECT_EQ(QByteArray(out, 4), QByteArray("xxxx"));
    }
    EXPECT_TRUE(table.copyFieldBytes(0, out, sizeof out));
    EXPECT_EQ(QByteArray(out, 4), QByteArray("abcd"));
    char wide[5] = {};
    EXPECT_FALSE(table.copyFieldBytes(0, wide, sizeof wide)) << "narrower than asked";
}

TEST(CodebaseField, FindsAFieldWithoutRegardToCaseAndFailsOnAMissingOne)
{
    const FakeXbaseTable table(fakeEventFields());
    // Field positions count from 0, and evtSev is the sixth entry of the layout.
    EXPECT_EQ(Field(table, "EVTSEV"), 5);
    try {
        Field(table, "evtCategory");
        ADD_FAILURE() << "a field the table lacks";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), RuntimeError::ObjectNotSet);
        EXPECT_TRUE(e.description().contains(QLatin1String("evtCategory")));
    }
}

// Conversions over a table file, read by the FoxPro reader.
class CodebaseOverFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        FixtureEvent full = numberedEvent(1);
        full.evtDesc = "  abc  ";
        full.evtCat = "\x80 caf\xe9"; // Windows-1252: euro sign, e acute
        full.evtBlob = QByteArray("  <evt>\r\n  <a/>\0</evt>  ", 24);
        FixtureEvent bare = numberedEvent(2);
        bare.evtDate = QDateTime();
        bare.evtBlob = std::nullopt;
        const QString path = dir.filePath(QStringLiteral("QUOR_LOG.DBF"));
        ASSERT_TRUE(writeEventTable(path, {full, bare}));
        library = makeFoxProLibrary();
        table = library->open(path);
        ASSERT_TRUE(table);
    }

    QString memo(int recno, const char* field)
    {
        // A non-fatal check, because the fatal kind cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(GoRecord(*table, RecordNumber(recno)));
        return FieldMemoText(*table, Field(*table, field));
    }

    // Members are destroyed in reverse order: the table goes first, then its library, and the
    // folder with the files last.
    QTemporaryDir dir;
    std::unique_ptr<XbaseLibrary> library;
    std::unique_ptr<XbaseTable> table;
};

TEST_F(CodebaseOverFile, FieldMemoTextGivesTheExactBytesOfMemoAndCharacterFields)
{
    EXPECT_EQ(memo(1, "evtBlob"), QString::fromLatin1("  <evt>\r\n  <a/>\0</evt>  ", 24));
    // The field is 60 wide: 5 characters and 55 blanks, with the two trailing blanks of the
    // written value merged into the padding.
    EXPECT_EQ(memo(1, "evtDesc"), QStringLiteral("  abc") + QString(55, QLatin1Char(' ')))
        << "a character field keeps its padding";
    EXPECT_EQ(memo(1, "evtCat").left(6), QStringLiteral("\u20ac caf\u00e9"));
    EXPECT_EQ(memo(2, "evtBlob"), QString()) << "no memo";
}

TEST_F(CodebaseOverFile, FieldDateTimeTextGivesSixteenCharactersOrNothingForABlankValue)
{
    ASSERT_TRUE(GoRecord(*table, RecordNumber(1)));
    EXPECT_EQ(FieldDateTimeText(*table, Field(*table, "evtDate")),
              QStringLiteral("2003011513:45:01"));
    ASSERT_TRUE(GoRecord(*table, RecordNumber(2)));
    EXPECT_EQ(FieldDateTimeText(*table, Field(*table, "evtDate")), QString());
}

TEST_F(CodebaseOverFile, GoRecordAnswersTrueOnlyWhenOnTheRecord)
{
    EXPECT_TRUE(GoRecord(*table, RecordNumber(2)));
    EXPECT_EQ(table->currentRecord(), 2);
    // With two records, 3 is the first number past the end; a failed move must leave the table on
    // record 2.
    for (std::int32_t outside : {0, -1, 3, 100000}) {
        EXPECT_FALSE(GoRecord(*table, RecordNumber(outside))) << outside;
        EXPECT_EQ(table->currentRecord(), 2) << "unchanged after " << outside;
    }
    EXPECT_TRUE(GoRecord(*table, RecordNumber(1)));
    EXPECT_EQ(FieldInt(*table, Field(*table, "evtSev")), 5);
}

} // namespace
