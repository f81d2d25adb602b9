#pragma once

#include <string>
#include <string_view>

namespace km {

// A compact XML event writer into a growable in-memory buffer: no indentation and nothing between
// events. Texts and attribute values are escaped (& < > ' " as entity references) and made
// well-formed: ill-formed UTF-8 and characters XML 1.0 forbids (C0 controls other than tab, line
// feed and carriage return; U+FFFE, U+FFFF) are written as U+FFFD. Names are written as given.
// The caller keeps tags balanced. Running out of memory throws std::bad_alloc.
class XmlWriter {
 public:
  explicit XmlWriter(std::size_t reserve = 0) { out_.reserve(reserve); }

  void declaration() { out_.append(R"(<?xml version="1.0" encoding="UTF-8"?>)"); }
  // `<name`; attributes may follow until the tag is closed by the next event.
  void open_start(std::string_view name) {
    close_pending();
    out_.push_back('<');
    out_.append(name);
    pending_start_ = true;
  }
  void attribute(std::string_view name, std::string_view value);
  // An attribute whose value needs no escaping (numbers, fixed URIs).
  void attribute_raw(std::string_view name, std::string_view value);
  void text(std::string_view text);
  // Character data known to need no escaping (numbers, formatted times).
  void text_raw(std::string_view text) {
    close_pending();
    out_.append(text);
  }
  void end(std::string_view name) {
    close_pending();
    out_.append("</");
    out_.append(name);
    out_.push_back('>');
  }
  void start(std::string_view name) {
    open_start(name);
    close_pending();
  }

  std::string& buffer() {
    close_pending();
    return out_;
  }
  std::string take() {
    close_pending();
    return std::move(out_);
  }

 private:
  void close_pending() {
    if (pending_start_) {
      out_.push_back('>');
      pending_start_ = false;
    }
  }
  void append_escaped(std::string_view text);

  std::string out_;
  bool pending_start_ = false;
};

}  // namespace km
