#pragma once

#include "detail/event_source.h"
#include "platform/component_error.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// An event source answering from memory. calls records every read as
// "fieldText(position,column)" or "readPairs(position)". A column in
// failingFields throws ComponentError 94 ("Invalid use of Null"); with
// failPairsAfter >= 0, readPairs fails one step after handing over that many
// pairs and goes on with the rest.
class FakeEventSource : public EventSource
{
public:
    QHash<QString, QString> fields;
    std::vector<std::pair<QString, QString>> pairs;
    QStringList failingFields;
    int failPairsAfter = -1;
    QStringList calls;

    QString fieldText(std::int32_t dataPosition, const QString& column) override
    {
        calls.append(QStringLiteral("fieldText(%1,%2)").arg(dataPosition).arg(column));
        if (failingFields.contains(column))
            RuntimeError::raise(94, QStringLiteral("Invalid use of Null"));
        return fields.value(column);
    }

    void readPairs(std::int32_t dataPosition, const PairSink& add, FailureTrap& trap) override
    {
        calls.append(QStringLiteral("readPairs(%1)").arg(dataPosition));
        int handed = 0;
        for (const auto& [name, value] : pairs) {
            if (handed == failPairsAfter)
                trap([] { RuntimeError::raise(94, QStringLiteral("Invalid use of Null")); });
            add(name, value);
            ++handed;
        }
    }
};

// A selection of an event row whose columns read "c1" ... "c9", with the
// identifier in column 2.
inline DetailSelection eventRow(const QString& identifier, EventSource* source,
                                std::int32_t position = 1)
{
    DetailSelection s;
    s.hasRow = true;
    for (int i = 0; i < 9; ++i)
        s.columns[std::size_t(i)] = QStringLiteral("c%1").arg(i + 1);
    s.columns[1] = identifier;
    s.dataPosition = position;
    s.source = source;
    return s;
}
