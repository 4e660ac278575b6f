#include "detail/local_event_source.h"

#include "platform/component_error.h"
#include "store/event_record.h"
#include "store/local_log_store.h"

LocalEventSource::LocalEventSource(LocalLogStore& store, XmlDocumentFactory xmlFactory)
    : m_store(store), m_xmlFactory(std::move(xmlFactory))
{
}

void LocalEventSource::goToRow(std::int32_t dataPosition)
{
    // Reading on after a failed positioning would read whichever record
    // the table happened to be on: another event's data.
    if (m_store.GoToRow(dataPosition) != 0)
        RuntimeError::raise(RuntimeError::ObjectNotSet,
                            QStringLiteral("No record at data position %1").arg(dataPosition));
}

QString LocalEventSource::fieldText(std::int32_t dataPosition, const QString& column)
{
    const QByteArray field = localFieldName(column);
    if (field.isEmpty())
        RuntimeError::raise(5, QStringLiteral("Invalid procedure call or argument"));
    goToRow(dataPosition);
    return trimBlanks(m_store.currentField(field));
}

void LocalEventSource::readPairs(std::int32_t dataPosition, const PairSink& add, FailureTrap& trap)
{
    std::unique_ptr<XmlDocument> parser;
    if (!trap([&] {
            parser = m_xmlFactory ? m_xmlFactory() : nullptr;
            if (!parser)
                RuntimeError::raise(429, QStringLiteral("ActiveX component can't create object"));
        }))
        return;
    QString blob;
    if (!trap([&] {
            goToRow(dataPosition);
            blob = m_store.currentField(QByteArray(LocalField::evtBlob));
        }))
        return;
    readBlobPairs(*parser, blob, add, trap);
}

void readBlobPairs(XmlDocument& parser, const QString& blob, const PairSink& add, FailureTrap& trap)
{
    int incomplete = 0;      // NVP elements with fewer than two children
    int firstIncomplete = 0; // the child count of the first of them
    bool overLimit = false;
    trap([&] {
        const QString text = trimBlanks(blob);
        // A refusal of the parser is no failure: the event simply has no pairs.
        if (!parser.loadXML(text))
            return;
        const qsizetype limit = text.size() + kNestedBlobTextAllowance;
        qsizetype handedOver = 0;
        parser.forEachElement(QStringLiteral("NVP"), [&](const XmlElement& element) {
            if (element.childCount() < 2) {
                if (incomplete++ == 0)
                    firstIncomplete = element.childCount();
                return true;
            }
            const QString name = element.childText(0);
            const QString value = element.childText(1);
            handedOver += name.size() + value.size();
            if (handedOver > limit) {
                overLimit = true;
                return false;
            }
            trap([&] { add(name, value); });
            return true;
        });
    });
    // One line for the memo, however many of its elements fail.
    if (incomplete > 0) {
        trap([&] {
            RuntimeError::raise(
                RuntimeError::ObjectNotSet,
                incomplete == 1
                    ? QStringLiteral("Object variable not set: NVP element with %1 child node(s)")
                          .arg(firstIncomplete)
                    : QStringLiteral("Object variable not set: %1 NVP elements with fewer than "
                                     "two child nodes")
                          .arg(incomplete));
        });
    }
    if (overLimit) {
        trap([&] {
            RuntimeError::raise(
                14, QStringLiteral("Out of string space: the pairs nested in this memo hold %1 "
                                   "characters more than the memo; the pairs after those are "
                                   "not read")
                        .arg(kNestedBlobTextAllowance));
        });
    }
}

QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    if (first == 0 && last == text.size())
        return text;
    return text.mid(first, last - first);
}
