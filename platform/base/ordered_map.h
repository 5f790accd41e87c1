#pragma once
// OrderedMap: hash lookup, iteration in insertion order, exact or
// ASCII-case-insensitive keys. Element references stay valid until erased.
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tolvex {

struct ExactKey {
  template <class K>
  size_t operator()(const K& k) const {
    return std::hash<K>{}(k);
  }
  template <class K>
  bool operator()(const K& a, const K& b) const {
    return a == b;
  }
};

struct NoCaseKey {
  size_t operator()(const std::string& k) const {
    size_t h = 1469598103934665603ull;
    for (unsigned char c : k) {
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
      h = (h ^ c) * 1099511628211ull;
    }
    return h;
  }
  bool operator()(const std::string& a, const std::string& b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
      if (x != y) return false;
    }
    return true;
  }
};

template <class K, class V, class KeyRule = ExactKey>
class OrderedMap {
 public:
  using value_type = std::pair<const K, V>;
  using List = std::list<value_type>;
  using iterator = typename List::iterator;
  using const_iterator = typename List::const_iterator;

  OrderedMap() = default;
  OrderedMap(const OrderedMap& o) {
    for (auto& e : o) Insert(e.first, e.second);
  }
  OrderedMap& operator=(const OrderedMap& o) {
    if (this != &o) {
      Clear();
      for (auto& e : o) Insert(e.first, e.second);
    }
    return *this;
  }
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(OrderedMap&&) noexcept = default;

  // Adds key → value at the end; an existing key is left alone (first wins).
  // Returns whether it was added.
  bool Insert(const K& key, V value) {
    if (index_.count(key)) return false;
    items_.emplace_back(key, std::move(value));
    index_.emplace(key, std::prev(items_.end()));
    return true;
  }
  // Adds or replaces; a replaced value keeps its place.
  V& Set(const K& key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      it->second->second = std::move(value);
      return it->second->second;
    }
    items_.emplace_back(key, std::move(value));
    index_.emplace(key, std::prev(items_.end()));
    return items_.back().second;
  }
  V& operator[](const K& key) {
    auto it = index_.find(key);
    if (it != index_.end()) return it->second->second;
    items_.emplace_back(key, V{});
    index_.emplace(key, std::prev(items_.end()));
    return items_.back().second;
  }
  V* Find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  const V* Find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  // The key as stored (its original case).
  const K* FindKey(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->first;
  }
  bool Contains(const K& key) const { return index_.count(key) != 0; }
  bool Erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    items_.erase(it->second);
    index_.erase(it);
    return true;
  }
  void Clear() {
    index_.clear();
    items_.clear();
  }
  size_t Size() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

 private:
  List items_;
  std::unordered_map<K, iterator, KeyRule, KeyRule> index_;
};

// Owning variant: the map owns its values.
template <class K, class T, class KeyRule = ExactKey>
using OwningOrderedMap = OrderedMap<K, std::unique_ptr<T>, KeyRule>;

// Order for maps keyed by decimal text ("1", "2", "10"; "01" … "99", "100"):
// numeric order, texts that are not all digits after them in byte order.
struct NumericKeyLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};

}  // namespace tolvex
