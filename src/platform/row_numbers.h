#pragma once

#include <cstdint>
#include <type_traits>

// The numbers that name a row, each a type of its own so that one is never
// passed where another is meant:
//
// - DataPosition: a row of a list's feed, 1-based, fixed while the rows
//   are sorted, grouped, expanded and grow (see grid.h);
// - StorePosition: a row of the local store, 1-based, what LocalLogStore
//   reads by; under the local list's filter the list's data positions are
//   places among the matching rows and differ from it (ListFilter converts);
// - DisplayRow: a row on screen, group rows included, 1-based; it changes
//   with every sort, grouping, expansion and growth;
// - RecordNumber: a record of the local table, 1-based, as the file numbers
//   it (data position + the store's first-record offset).
//
// For each, 0 means "none". A value is made from a number only by naming its
// kind (DisplayRow(3)); it reads as its number wherever a number is wanted
// (a loop bound, a text, a comparison with 0), so callers convert on the way
// in only. Two kinds never compare with each other, and one kind becomes
// another only by naming it: DataPosition(grid.currentRow()) is written, not
// slipped in.
template <typename Kind> class RowNumber
{
public:
    constexpr RowNumber() = default;
    constexpr explicit RowNumber(std::int32_t value) : m_value(value) {}

    constexpr std::int32_t value() const { return m_value; }
    constexpr operator std::int32_t() const { return m_value; }
    constexpr bool isNull() const { return m_value == 0; }

    // Two of one kind compare as their numbers (these win over the deleted
    // comparisons of two kinds below).
    friend constexpr bool operator==(RowNumber a, RowNumber b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(RowNumber a, RowNumber b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(RowNumber a, RowNumber b) { return a.m_value < b.m_value; }
    friend constexpr bool operator>(RowNumber a, RowNumber b) { return a.m_value > b.m_value; }
    friend constexpr bool operator<=(RowNumber a, RowNumber b) { return a.m_value <= b.m_value; }
    friend constexpr bool operator>=(RowNumber a, RowNumber b) { return a.m_value >= b.m_value; }

private:
    std::int32_t m_value = 0;
};

struct DataPositionKind;
struct DisplayRowKind;
struct RecordNumberKind;
struct StorePositionKind;
using DataPosition = RowNumber<DataPositionKind>;
using DisplayRow = RowNumber<DisplayRowKind>;
using RecordNumber = RowNumber<RecordNumberKind>;
using StorePosition = RowNumber<StorePositionKind>;

// A display row compared with a data position is a mix-up, never a question.
template <typename A, typename B> bool operator==(RowNumber<A>, RowNumber<B>) = delete;
template <typename A, typename B> bool operator!=(RowNumber<A>, RowNumber<B>) = delete;
template <typename A, typename B> bool operator<(RowNumber<A>, RowNumber<B>) = delete;
template <typename A, typename B> bool operator>(RowNumber<A>, RowNumber<B>) = delete;
template <typename A, typename B> bool operator<=(RowNumber<A>, RowNumber<B>) = delete;
template <typename A, typename B> bool operator>=(RowNumber<A>, RowNumber<B>) = delete;

namespace row_numbers_detail
{
template <typename A, typename B, typename = void> struct Comparable : std::false_type {
};
template <typename A, typename B>
struct Comparable<A, B, std::void_t<decltype(std::declval<A>() == std::declval<B>())>>
    : std::true_type {
};
} // namespace row_numbers_detail

static_assert(!std::is_convertible_v<std::int32_t, DisplayRow>, "a number becomes a row by name");
static_assert(!std::is_convertible_v<DisplayRow, DataPosition>, "a row is no data position");
static_assert(!std::is_convertible_v<DataPosition, RecordNumber>, "a position is no record");
static_assert(!std::is_convertible_v<DataPosition, StorePosition> &&
                  !std::is_convertible_v<StorePosition, DataPosition>,
              "a list's position is no store position, nor the other way");
static_assert(!row_numbers_detail::Comparable<DisplayRow, DataPosition>::value,
              "a row and a data position do not compare");
static_assert(!row_numbers_detail::Comparable<DataPosition, StorePosition>::value,
              "a list's position and a store position do not compare");
static_assert(row_numbers_detail::Comparable<DisplayRow, DisplayRow>::value &&
                  row_numbers_detail::Comparable<DisplayRow, std::int32_t>::value,
              "rows compare with rows and with numbers");
