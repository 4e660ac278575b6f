#pragma once

#include "store/code_words.h"

// The English severity and type words, as the filter's tests use them.
inline CodeWords filterTestWords()
{
    CodeWords w;
    w.severity0 = QStringLiteral("Information");
    w.severity1to3 = QStringLiteral("Low");
    w.severity4to6 = QStringLiteral("Medium");
    w.severity7to9 = QStringLiteral("High");
    w.other = QStringLiteral("Unknown");
    w.type0 = QStringLiteral("Audit");
    w.type1 = QStringLiteral("Alert");
    w.type2 = QStringLiteral("System");
    return w;
}
