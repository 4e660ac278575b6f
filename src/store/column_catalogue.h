#pragma once

#include <QString>

#include <functional>
#include <vector>

// One column of an event list. Positions are fixed by the catalogue: the
// user moving a column on screen does not change them, and code that reads
// a selected row by position relies on that.
struct CatalogueColumn {
    int position;               // 1-based place in the catalogue
    const char* key;            // the column's key (grid2: the bound `evt` column)
    long captionId;             // string identifier of the localized caption, 0 for a fixed one
    const char* fixedCaption;   // fixed English caption when captionId is 0, else nullptr
    const char* field;          // the field or column the column shows
    int defaultWidth;           // twips; 0 leaves the grid's default width
    const char* optionsKey;     // key in the options file's "Columns" section, nullptr when none
    const char* optionsDefault; // value that applies when that key is missing, nullptr when none

    // Visible unless the layout or the "Columns" entry says otherwise: a
    // column without a "Columns" key is always visible by default.
    bool defaultVisible() const;

    // The caption: the fixed text, or resourceText(captionId).
    QString caption(const std::function<QString(long)>& resourceText) const;
};

// The columns of one of the two event lists: `grid` over the local store
// (9 columns) and `grid2` over the ODBC store (21 columns). Positions 1 to 9
// hold the same kind of value in both. Immutable; the two catalogues live
// for the program's life.
class ColumnCatalogue
{
public:
    static const ColumnCatalogue& local(); // `grid`
    static const ColumnCatalogue& odbc();  // `grid2`

    // "grid" or "grid2".
    const QString& gridName() const { return m_gridName; }
    int count() const { return static_cast<int>(m_columns.size()); }
    const std::vector<CatalogueColumn>& columns() const { return m_columns; }

    // The column at a 1-based position, nullptr outside 1..count().
    const CatalogueColumn* byPosition(int position) const;
    // The column of a key, compared exactly (letter case included); nullptr
    // when the list has no such key.
    const CatalogueColumn* byKey(const QString& key) const;
    // The 1-based position of a key, 0 when the list has no such key.
    int positionOf(const QString& key) const;

private:
    ColumnCatalogue(QString gridName, std::vector<CatalogueColumn> columns);

    QString m_gridName;
    std::vector<CatalogueColumn> m_columns;
};
