#pragma once

#include "detail/event_source.h"
#include "platform/xml.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QStringView>

class LocalLogStore;
class XmlDocument;

// Which pairs the plain memo reader gives: those InitBlobData keeps in its
// dictionary (names upper-cased, the first pair of a name winning), or
// every pair with its name as the memo spells it, as readBlobPairs hands
// them over (for an export, which keeps what the event service wrote).
enum class PlainPairNames { AsDictionary, AsWritten };

// The event source of the local store: the record at a data position of
// the local list, read through LocalLogStore::GoToRow and currentField.
// Unlike the list's own reader it refuses to read when the table cannot be
// positioned on that record, so a failed positioning never shows another
// event's data.
class LocalEventSource final : public EventSource
{
public:
    // store must outlive the source. xmlFactory makes the parser for the
    // memo `evtBlob`.
    explicit LocalEventSource(LocalLogStore& store,
                              XmlDocumentFactory xmlFactory = &createXmlDocument);

    // "evtAgentVer" and "evtAgentDesc" read the local fields `evtAVer` and
    // `evtADesc`, trimmed of leading and trailing blanks. Throws
    // ComponentError for a column the local table does not have, or when the
    // record cannot be reached or read.
    QString fieldText(std::int32_t dataPosition, const QString& column) override;

    // The pairs of the record's XML memo `evtBlob` (readBlobPairs).
    void readPairs(std::int32_t dataPosition, const PairSink& add, FailureTrap& trap) override;

    // The pairs of the record's memo as InitBlobData leaves them in its
    // dictionary, or (AsWritten) every pair as the memo holds it, through
    // readPlainBlobPairs. False when that cannot say
    // (the record or its memo cannot be read, the memo is not of the plain
    // shape, the parser is not the standard one): readPairs is then the
    // reader, and fails the way it does.
    bool readPlainPairs(std::int32_t dataPosition, QList<QPair<QString, QString>>& pairs,
                        PlainPairNames names = PlainPairNames::AsDictionary);

private:
    void goToRow(std::int32_t dataPosition);

    LocalLogStore& m_store;
    XmlDocumentFactory m_xmlFactory;
    bool m_standardParser = false;
    QByteArray m_blobBytes; // the memo readPlainPairs read last
};

// Hands the pairs of an `evtBlob` text to add: the text is trimmed of
// leading and trailing blanks and parsed; every element named "NVP" at any
// depth, in document order, gives one pair, the text of its first child
// node as the name and that of its second as the value. Further children
// and attributes are ignored. Text that is empty or not XML hands over
// nothing and writes nothing. "NVP" elements with fewer than two child nodes
// are skipped, and fail one step for the whole memo (ComponentError 91
// through trap). The texts handed over may hold at most as many characters
// as the memo plus kNestedBlobTextAllowance: pairs nested inside other
// pairs' names or values hand their text over once more for each pair that
// holds them, so a memo built to nest deeply would otherwise cost the square
// of its size. The pairs past that limit are not read, and that fails one
// step (ComponentError 14). Takes time linear in the memo's length.
void readBlobPairs(XmlDocument& parser, const QString& blob, const PairSink& add,
                   FailureTrap& trap);

// The pairs of an `evtBlob` text the way readBlobPairs hands them to
// InitBlobData's dictionary: each name upper-cased, the first pair of a name
// kept, in document order; decoded straight from the text without a
// document. It reads only the plain shape the event service writes: an
// optional XML declaration, one root element holding white space and
// elements "NVP" without attributes, each holding exactly two elements with
// only text inside, the text using no references other than the five
// predefined entities. For anything else (comments, CDATA, processing
// instructions, a document type, character references, attributes, other
// nesting, control characters, lone surrogates, more than kPlainPairLimit
// pairs, markup it does not expect) it answers false, and readBlobPairs is
// the reader: where it answers true, the pairs are exactly those
// readBlobPairs gives, and that reads them without a failure. The texts of
// the pairs already in the list are written over, so that one list read
// into again and again takes no new memory; where it answers false the
// list holds anything. With AsWritten the names keep their case and every
// pair is kept, exactly as readBlobPairs hands them over.
bool readPlainBlobPairs(QStringView blob, QList<QPair<QString, QString>>& pairs,
                        PlainPairNames names = PlainPairNames::AsDictionary);
// The same for the memo's bytes where the table decodes them as
// Windows-1252 (foxpro::windows1252ToUnicode): as readPlainBlobPairs of
// their decoding, without decoding the markup.
bool readPlainWindows1252BlobPairs(QByteArrayView blob, QList<QPair<QString, QString>>& pairs,
                                   PlainPairNames names = PlainPairNames::AsDictionary);
constexpr qsizetype kPlainPairLimit = 64;

// Memos whose pairs do not lie inside other pairs' texts hand over at most
// their own length, whatever their size. Nested pairs may hand over this
// many characters (32 MB of text) more, which reads a thousand pairs nested
// in each other's values whole.
constexpr qsizetype kNestedBlobTextAllowance = 16 * 1024 * 1024;

// text without leading and trailing space characters (other white space
// stays).
QString trimBlanks(const QString& text);
