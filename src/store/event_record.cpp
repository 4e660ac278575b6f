/*
 * Turns type and severity codes into their words and translates field names between the ODBC and
 * the local spelling. Both name lookups scan the same table, one in each direction, so a field
 * added there is known to both.
 */
#include "store/event_record.h"

QString TypeText(qint16 code, const CodeWords& words)
{
    // The parameter is 16-bit while EventRecord holds 32-bit codes, so a caller must check the
    // range before narrowing, as LocalLogStore does with toCode.
    switch (code) {
    case 0:
        return words.type0;
    case 1:
        return words.type1;
    case 2:
        return words.type2;
    default:
        return words.other;
    }
}

QString SeverityText(qint16 code, const CodeWords& words)
{
    const int band = severityBandOf(code);
    // A negative band must be caught here, since severityBandWord would return an empty text for
    // it and not the word for other values.
    return band < 0 ? words.other : severityBandWord(band, words);
}

const std::array<EventFieldName, 22>& eventFieldNames()
{
    static const std::array<EventFieldName, 22> names{{
        {"ID", nullptr},
        {"evtDate", LocalField::evtDate},
        {"evtID", LocalField::evtID},
        {"evtType", LocalField::evtType},
        {"evtCategory", LocalField::evtCat},
        {"evtDesc", LocalField::evtDesc},
        {"evtSeverity", LocalField::evtSev},
        {"evtSubj", LocalField::evtSubj},
        {"evtName", LocalField::evtName},
        {"evtRefID", LocalField::evtRefID},
        {"evtWkID", nullptr},
        {"evtWkDesc", nullptr},
        {"evtWkLoc", nullptr},
        {"evtOS", nullptr},
        {"evtAgentDLLVer", nullptr},
        {"evtSrcUser", nullptr},
        {"evtSrcIP", nullptr},
        {"evtSrcHost", nullptr},
        {"evtAgentDesc", LocalField::evtADesc},
        {"evtAgentID", nullptr},
        {"evtAgentVer", LocalField::evtAVer},
        {nullptr, LocalField::evtBlob},
    }};
    return names;
}

QByteArray localFieldName(const QString& odbcColumn)
{
    for (const EventFieldName& name : eventFieldNames()) {
        // Both names must be present: "evtCategory" gives "evtCat", while "evtOS" has no local
        // spelling and ends in the empty result. The test also keeps the null name of the evtBlob
        // row out of the comparison.
        if (name.odbcColumn && name.localField &&
            odbcColumn.compare(QLatin1String(name.odbcColumn), Qt::CaseInsensitive) == 0)
            return QByteArray(name.localField);
    }
    return QByteArray();
}

QString odbcColumnName(const QByteArray& localField)
{
    for (const EventFieldName& name : eventFieldNames()) {
        if (name.odbcColumn && name.localField &&
            localField.compare(name.localField, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(name.odbcColumn);
    }
    return QString();
}
