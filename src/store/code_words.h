#pragma once

#include "platform/severity_band.h"

#include <QString>

#include <functional>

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

// The words as text gives the string resources of the numbers above.
inline CodeWords codeWordsFrom(const std::function<QString(long)>& text)
{
    CodeWords words;
    words.severity0 = text(100);
    words.severity1to3 = text(101);
    words.severity4to6 = text(104);
    words.severity7to9 = text(107);
    words.other = text(110);
    words.type0 = text(200);
    words.type1 = text(201);
    words.type2 = text(202);
    return words;
}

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
