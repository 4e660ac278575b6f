#pragma once

#include "platform/severity_band.h"

#include <QString>

// The severity and type words, fetched once from the string resources during
// start-up and kept for the component's life. Filled by LoadCodeWords.
struct CodeWords {
    QString severity0;    // string 100
    QString severity1to3; // string 101
    QString severity4to6; // string 104
    QString severity7to9; // string 107
    QString other;        // string 110: any other severity or type
    QString type0;        // string 200
    QString type1;        // string 201
    QString type2;        // string 202
};

// The word of a severity band (platform/severity_band.h); empty for no band.
inline QString severityBandWord(int band, const CodeWords& words)
{
    switch (band) {
    case int(SeverityBand::High):
        return words.severity7to9;
    case int(SeverityBand::Medium):
        return words.severity4to6;
    case int(SeverityBand::Low):
        return words.severity1to3;
    case int(SeverityBand::Information):
        return words.severity0;
    default:
        return QString();
    }
}
