// An open-addressing hash table from texts to values. It holds no lock.
#pragma once

#include <array>
#include <string_view>

#include "tool/base/assertion.h"
#include "tool/base/buffer.h"
#include "tool/base/vector.h"

namespace vornik {

// The sizes of a table, by its power.
inline constexpr std::array<uint32_t, 23> htPrimes = {
    0,     53,     97,     193,    389,     769,     1543,    3079,     6151,     12289,    24593,    49157,
    98317, 196613, 393241, 786433, 1572869, 3145739, 6291469, 12582917, 25165843, 50331653, 100663319};

enum HashItemState { HST_EMPTY, HST_USED, HST_DELETED };

template <class Value>
struct HASH_ITEM {
  HashItemState state = HST_EMPTY;
  uint32_t hash = 0;
  Buffer key;
  Value value{};
};

// Owns its keys, which are compared with regard to case, and its values. Items move when the table is resized.
template <class Value>
struct HASH_TABLE {
  Vector<HASH_ITEM<Value>> items;
  size_t power = 0;
  size_t count = 0;
};

constexpr uint32_t htHash(std::string_view key) {
  constexpr int kFactor = 613;
  uint32_t hash = 0;
  for (uint32_t i = 0; i < key.size(); ++i) hash += static_cast<uint32_t>(static_cast<int8_t>(key[i]) * kFactor) ^ i;
  return hash;
}

// The item that holds `key`, else the free one in which it belongs. Null when the probe meets no empty item.
template <class Value>
HASH_ITEM<Value>* htProbe(HASH_TABLE<Value>& table, std::string_view key, uint32_t hash) {
  const size_t size = table.items.size();
  HASH_ITEM<Value>* firstDeleted = nullptr;
  for (size_t round = 0, index = hash; round < size; index += ++round) {
    HASH_ITEM<Value>& item = table.items[index % size];
    if (item.state == HST_EMPTY) return firstDeleted ? firstDeleted : &item;
    if (item.state == HST_USED && item.hash == hash && asText(item.key) == key) return &item;
    if (item.state == HST_DELETED && !firstDeleted) firstDeleted = &item;
  }
  return nullptr;
}

// The used item behind `item` in slot order, or the first one for null. Null at the end.
template <class Value>
HASH_ITEM<Value>* htNext(HASH_TABLE<Value>& table, std::type_identity_t<HASH_ITEM<Value>>* item) {
  const auto end = table.items.end();
  const auto next = std::ranges::find(item ? item + 1 : table.items.begin(), end, HST_USED, &HASH_ITEM<Value>::state);
  return next == end ? nullptr : next;
}

// kErrNoMemory, also beyond the last size, leaves the table as it was.
template <class Value>
Status htResize(HASH_TABLE<Value>& table, size_t power) {
  if (power >= htPrimes.size()) return kErrNoMemory;
  HASH_TABLE<Value> resized{.items = {}, .power = power, .count = table.count};
  TRY(resized.items.allocate(htPrimes[power]));
  for (auto* old = htNext(table, nullptr); old; old = htNext(table, old)) {
    // A probe reaches half of the slots, and a table that has just been resized is less than half full.
    HASH_ITEM<Value>* const item = htProbe(resized, asText(old->key), old->hash);
    coreAssert(item != nullptr, "Tool", "item");
    coreAssert(item->state == HST_EMPTY, "Tool", "item->state==HST_EMPTY");
    *item = std::move(*old);
  }
  table = std::move(resized);
  return kOk;
}

// Null when the key is absent.
template <class Value>
Value* htFind(HASH_TABLE<Value>& table, std::string_view key) {
  HASH_ITEM<Value>* const item = htProbe(table, key, htHash(key));
  return item && item->state == HST_USED ? &item->value : nullptr;
}

// kErrAlreadyExists and kErrNoMemory leave the table's contents as they were.
template <class Value>
Status htInsert(HASH_TABLE<Value>& table, std::string_view key, std::type_identity_t<Value> value) {
  const uint32_t hash = htHash(key);
  HASH_ITEM<Value>* item = htProbe(table, key, hash);
  if (item && item->state == HST_USED) return kErrAlreadyExists;
  if (!item || table.count >= table.items.size() * 3 / 4) {
    TRY(htResize(table, table.power + 1));
    item = htProbe(table, key, hash);
    if (!item) return kErrNoMemory;
  }
  TRY(item->key.assign(asBytes(key)));
  item->state = HST_USED;
  item->hash = hash;
  item->value = std::move(value);
  ++table.count;
  return kOk;
}

// Nothing happens when the key is absent.
template <class Value>
void htDelete(HASH_TABLE<Value>& table, std::string_view key) {
  HASH_ITEM<Value>* const item = htProbe(table, key, htHash(key));
  if (!item || item->state != HST_USED) return;
  *item = {};
  item->state = HST_DELETED;
  --table.count;
  if (table.power > 1 && table.count < table.items.size() / 4) ignoreStatus(htResize(table, table.power - 1));
}

template <class Value>
void htFree(HASH_TABLE<Value>& table) {
  table = {};
}

}  // namespace vornik
