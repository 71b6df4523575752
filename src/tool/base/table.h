// Looking things up in a constant table.
#pragma once

#include <algorithm>
#include <iterator>

namespace vornik {

// The first row whose `column` equals `key`, or null: findRow(kCardWords, status, &StatusWordRow::status).
template <class Table, class Key, class Column>
constexpr auto* findRow(const Table& table, const Key& key, Column column) {
  const auto row = std::ranges::find(table, key, column);
  return row != std::end(table) ? &*row : nullptr;
}

template <class Table, class Key>
constexpr bool contains(const Table& table, const Key& key) {
  return std::ranges::find(table, key) != std::end(table);
}

}  // namespace vornik
