#pragma once

#include "detail/event_source.h"
#include "platform/xml.h"

class LocalLogStore;
class XmlDocument;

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

private:
    void goToRow(std::int32_t dataPosition);

    LocalLogStore& m_store;
    XmlDocumentFactory m_xmlFactory;
};

// Hands the pairs of an `evtBlob` text to add: the text is trimmed of
// leading and trailing blanks and parsed; every element named "NVP" at any
// depth, in document order, gives one pair, the text of its first child
// node as the name and that of its second as the value. Further children
// and attributes are ignored. Text that is empty or not XML hands over
// nothing and writes nothing. An "NVP" element with fewer than two child
// nodes fails its own step (ComponentError 91 through trap) and is skipped.
void readBlobPairs(XmlDocument& parser, const QString& blob, const PairSink& add,
                   FailureTrap& trap);

// text without leading and trailing space characters (other white space
// stays).
QString trimBlanks(const QString& text);
