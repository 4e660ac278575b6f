#pragma once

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
