#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// The realistic security events that the simulated event service records:
// logons and failed logons, policy violations, malware detections, device
// changes, firewall blocks and service changes, each kind with its own
// hierarchical event identifier and its own name/value pairs.
//
// Everything here is a pure function of a seed and an event's sequence
// number: the same seed gives the same events on every machine and build
// (no std:: distributions, whose results differ between libraries).

struct NameValuePair {
    QString name;
    QString value;

    bool operator==(const NameValuePair& other) const
    {
        return name == other.name && value == other.value;
    }
};

// Widths, in characters, of the text fields of the log table. The generator
// keeps every text within its width, so the table stores it unchanged; all
// texts are representable in Windows-1252, and none ends in a blank.
namespace EventTextWidth
{
constexpr int Id = 20;
constexpr int Category = 40;
constexpr int Description = 120;
constexpr int Subject = 80;
constexpr int Name = 60;
constexpr int RefId = 40;
constexpr int AgentDescription = 60;
constexpr int AgentVersion = 20;
} // namespace EventTextWidth

// One event as the event service records it.
struct SecurityEvent {
    // When it happened, to the millisecond: a wall-clock time without zone,
    // carried in Qt::UTC so that arithmetic never meets a daylight-saving gap.
    QDateTime date;
    // Hierarchical identifier "family-group-variant", such as "1001-02-7".
    QString id;
    // 0 information, 1 warning, 2 error.
    int type = 0;
    QString category;
    QString description;
    // 0 (none) to 9 (critical).
    int severity = 0;
    QString subject;
    QString name;
    // The event's reference identifier; the pairs hold it too, as "RefID".
    QString refId;
    QString agentDescription;
    QString agentVersion;
    // The machine whose agent reported the event and the user it names, as
    // the ODBC store's evt columns hold them; the local table has no fields
    // for these. They belong to the machine, so they follow from the
    // machine and user an event picks and use none of its random numbers.
    QString sourceHost;             // evtSrcHost: the machine's name
    QString sourceIp;               // evtSrcIP: its address
    QString sourceUser;             // evtSrcUser: DOMAIN\login
    QString workstationId;          // evtWkID
    QString workstationDescription; // evtWkDesc
    QString workstationLocation;    // evtWkLoc
    QString operatingSystem;        // evtOS
    QString agentId;                // evtAgentID: the agent installation's GUID
    QString agentDllVersion;        // evtAgentDLLVer: the client library's version
    // In the order the memo lists them; names are unique.
    std::vector<NameValuePair> pairs;
};

// The event's name/value data as the memo of the log table holds it: an XML
// document whose root holds one <NVP> element per pair, the name in its first
// child element and the value in its second, in pair order, with &, < and >
// escaped. The declared encoding is the table's code page.
QString nameValueXml(const std::vector<NameValuePair>& pairs);

class EventGenerator
{
public:
    explicit EventGenerator(std::uint64_t seed);

    std::uint64_t seed() const { return m_seed; }

    // The share of events (0 to 1) stamped with a time from an earlier hour
    // or day than the one they are written at, as an agent that was offline
    // hands over its buffered events on reconnecting: which events, and by
    // how much, follows from the seed and the event number. 0, the default,
    // stamps every event with its own time.
    void setLateShare(double share) { m_lateShare = share; }
    double lateShare() const { return m_lateShare; }
    // Milliseconds by which event sequence is stamped before its time: 0 for
    // an event on time, else one to 23 hours or one to three days.
    std::int64_t lateBy(std::int64_t sequence) const;

    // Event number sequence (1-based) of this seed's series, stamped when
    // (which it keeps to the millisecond) less lateBy(sequence). Events of different numbers differ
    // in their reference identifier, so a table that grows by appending keeps
    // its reference identifiers unique.
    SecurityEvent event(std::int64_t sequence, const QDateTime& when) const;

    // Milliseconds from event sequence - 1 to event sequence; at least 1, so
    // the series' times increase. Mostly seconds to minutes, with bursts.
    std::int64_t gapBefore(std::int64_t sequence) const;
    // Milliseconds from event first to event last: the sum of the gaps
    // between them; 0 when last <= first.
    std::int64_t span(std::int64_t first, std::int64_t last) const;

private:
    std::uint64_t m_seed;
    double m_lateShare = 0;
};

// Walks a series of events: event first stamped start, each following one
// gapBefore() after its predecessor.
class EventSeries
{
public:
    EventSeries(EventGenerator generator, std::int64_t first, const QDateTime& start);

    SecurityEvent next();
    std::int64_t nextSequence() const { return m_sequence; }
    QDateTime nextTime() const { return m_time; }

private:
    EventGenerator m_generator;
    std::int64_t m_sequence;
    QDateTime m_time;
};
