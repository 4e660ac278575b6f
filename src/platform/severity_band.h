#pragma once

#include <QLatin1String>
#include <QStringView>

// Severity bands, in the filter bar's order: High (codes 7 to 9), Medium
// (4 to 6), Low (1 to 3), Information (0).
enum class SeverityBand { High = 0, Medium = 1, Low = 2, Information = 3 };
constexpr int severityBandCount = 4;

// The band of a severity code; codes outside 0 to 9 have none (-1).
constexpr int severityBandOf(int code)
{
    if (code == 0)
        return int(SeverityBand::Information);
    if (code >= 1 && code <= 3)
        return int(SeverityBand::Low);
    if (code >= 4 && code <= 6)
        return int(SeverityBand::Medium);
    if (code >= 7 && code <= 9)
        return int(SeverityBand::High);
    return -1;
}

// The name of a band where a console or the exporter's arguments give it:
// "high", "medium", "low", "information"; empty for no band.
inline QLatin1String severityBandName(int band)
{
    static constexpr const char* names[severityBandCount] = {"high", "medium", "low",
                                                             "information"};
    return band >= 0 && band < severityBandCount ? QLatin1String(names[band]) : QLatin1String();
}

// The band a name names, letter case ignored; -1 for none.
inline int severityBandOfName(QStringView name)
{
    for (int band = 0; band < severityBandCount; ++band) {
        if (name.compare(severityBandName(band), Qt::CaseInsensitive) == 0)
            return band;
    }
    return -1;
}
