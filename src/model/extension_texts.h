#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace km {

// A point's list of extension texts: a plain value like std::vector<std::string>, in one word.
// Almost every point has none, and a million points of a long track are mapped in fresh when
// they are read; the two words an empty vector would take on each cost more than the rare
// list's extra allocation. An empty list allocates nothing.
class ExtensionTexts {
 public:
  using value_type = std::string;
  using const_iterator = std::vector<std::string>::const_iterator;
  using iterator = const_iterator;

  ExtensionTexts() = default;
  ExtensionTexts(std::initializer_list<std::string> texts) { assign(std::vector<std::string>(texts)); }
  ExtensionTexts(const ExtensionTexts& other) { *this = other; }
  ExtensionTexts(ExtensionTexts&&) noexcept = default;
  ExtensionTexts& operator=(const ExtensionTexts& other) {
    if (this != &other) texts_ = other.empty() ? nullptr : std::make_unique<std::vector<std::string>>(*other.texts_);
    return *this;
  }
  ExtensionTexts& operator=(ExtensionTexts&&) noexcept = default;
  ExtensionTexts& operator=(std::initializer_list<std::string> texts) {
    assign(std::vector<std::string>(texts));
    return *this;
  }

  bool empty() const { return !texts_ || texts_->empty(); }
  std::size_t size() const { return texts_ ? texts_->size() : 0; }
  const_iterator begin() const { return texts_ ? texts_->cbegin() : const_iterator(); }
  const_iterator end() const { return texts_ ? texts_->cend() : const_iterator(); }
  const std::string& operator[](std::size_t i) const { return (*texts_)[i]; }

  void push_back(std::string text) {
    if (!texts_) texts_ = std::make_unique<std::vector<std::string>>();
    texts_->push_back(std::move(text));
  }
  void clear() { texts_.reset(); }

  friend bool operator==(const ExtensionTexts& a, const ExtensionTexts& b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty();
    return *a.texts_ == *b.texts_;
  }

 private:
  void assign(std::vector<std::string> texts) {
    texts_ = texts.empty() ? nullptr : std::make_unique<std::vector<std::string>>(std::move(texts));
  }

  std::unique_ptr<std::vector<std::string>> texts_;  // null while empty
};

}  // namespace km
