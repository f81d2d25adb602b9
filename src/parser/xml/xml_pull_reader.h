#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace km {

// A namespace-aware XML pull reader over a complete document held by the caller.
//
// It is deliberately more lenient than a conforming XML parser where a track file needs it:
// several top-level elements, end of input with elements still open (reported as EndOfInput,
// not as an error), unknown namespace prefixes (reported, not refused), attribute values handed
// out raw, and entity or encoding errors reported only when the caller asks for a text's decoded
// content. A DTD is skipped as one event and never acted on; no entity is ever expanded beyond
// the five predefined ones and numeric character references.
//
// Settings that are fixed: whitespace at both ends of character data is trimmed and character
// data that is empty after trimming produces no event; an end tag must close the open element
// of the same qualified name; a self-closing element is one EmptyElement event; comments are not
// checked; a UTF-8 byte-order mark at the very start is skipped; the input is taken as UTF-8
// whatever its declaration says.
//
// Lifetimes: the input must outlive the reader and every view it returns. Views returned for an
// event (names, namespace URIs, attribute keys and values, raw content) point into the input and
// stay valid as long as the input does; the view returned by decoded_text() points into the
// reader's own buffer and is valid until the next call to next() or decoded_text().
//
// Memory: one pass, no recursion; the open-element and namespace stacks grow with the nesting
// depth and the number of declarations in scope, both bounded by the input size.
enum class XmlEvent : std::uint8_t {
  StartElement,
  EndElement,
  EmptyElement,
  Text,
  CData,
  Comment,
  Declaration,  // <?xml ...?>
  ProcessingInstruction,
  DocType,
  EndOfInput,
  Error,
};

enum class XmlNamespaceKind : std::uint8_t { None, Uri, UnknownPrefix };

struct XmlNamespace {
  XmlNamespaceKind kind = XmlNamespaceKind::None;
  std::string_view uri;  // the declared bytes, only for Uri; never empty then
};

struct XmlAttribute {
  std::string_view key;        // qualified, as written
  std::string_view raw_value;  // the bytes between the quotes, references left as written
};

// The attributes of one start or empty element in document order. A key that repeats an
// earlier one of the same element is skipped. Iteration stops at the first attribute that is
// not well formed; that attribute and the ones after it are not returned. Each step looks back
// over the earlier attributes, so a whole walk is quadratic in their number; a reader that
// wants a few known keys uses XmlPullReader::attribute, which is linear.
class XmlAttributeCursor {
 public:
  // False when there are no more attributes.
  bool next(XmlAttribute& out);

 private:
  friend class XmlPullReader;
  XmlAttributeCursor(std::string_view input, std::size_t begin) : input_(input), begin_(begin), pos_(begin) {}

  std::string_view input_;
  std::size_t begin_ = 0;
  std::size_t pos_ = 0;
  bool done_ = false;
};

class XmlPullReader {
 public:
  explicit XmlPullReader(std::string_view input);

  // A reader that goes on at `offset` of the same input with the elements and declarations that
  // `scope` has open, as `scope` itself would go on there had it read up to `offset` and found
  // them open. What it reads is only right where that holds: same_scope() checks it afterwards.
  XmlPullReader(const XmlPullReader& scope, std::size_t offset);

  XmlPullReader(const XmlPullReader&) = delete;
  XmlPullReader& operator=(const XmlPullReader&) = delete;

  // The next event. After EndOfInput or Error every further call returns the same kind again.
  XmlEvent next();

  // Start, end and empty elements: the qualified name, its local part (after the first colon,
  // or the whole name) and the namespace resolved by the declarations in scope. The
  // declarations of an element apply to the element itself.
  std::string_view name() const { return name_; }
  std::string_view local_name() const { return local_name_; }
  const XmlNamespace& element_namespace() const { return namespace_; }

  // Start and empty elements only; empty for any other event.
  XmlAttributeCursor attributes() const;
  // The raw value of the first attribute whose qualified key is exactly `key`; empty when the
  // element has none (or it follows an attribute that is not well formed).
  std::optional<std::string_view> attribute(std::string_view key) const;

  // Text: the trimmed character data before decoding. CData, Comment, ProcessingInstruction,
  // Declaration, DocType: what stands between the delimiters.
  std::string_view raw_content() const { return content_; }

  // Text only: the content as UTF-8 with the five predefined entities and numeric character
  // references replaced. Empty when the bytes are not valid UTF-8, when the text holds any other
  // entity reference or a malformed one, or when a character reference names a code point
  // that is not a character XML allows; error_text() then says why.
  std::optional<std::string_view> decoded_text();

  // Why the last Error event or the last failed decoded_text() failed.
  const std::string& error_text() const { return error_; }

  // The number of elements open after the current event.
  std::size_t depth() const { return open_.size(); }

  // Where in the input the current event ends: the next one starts there.
  std::size_t offset() const { return pos_; }

  // Whether both readers, over the same input, have the very same elements and declarations
  // open: then what follows reads alike in both.
  bool same_scope(const XmlPullReader& other) const;

 private:
  // An element whose end tag has not been read: 24 bytes, its name found again in the input.
  struct OpenElement {
    std::uint64_t name_offset;
    std::uint32_t name_size;
    std::uint32_t local_offset;  // of the local name within the qualified name
    std::uint32_t binding_mark;  // bindings_.size() before the element's own declarations
    std::int32_t namespace_ref;  // see resolve_ref()

    friend bool operator==(const OpenElement&, const OpenElement&) = default;
  };
  static_assert(sizeof(OpenElement) == 24);
  struct Binding {
    std::string_view prefix;  // empty for the default namespace
    std::string_view uri;     // empty only for an undeclared default namespace (xmlns="")
    std::int32_t shadowed;    // index of the binding of the same prefix it hides, or -1
  };

  XmlEvent fail(std::size_t offset, std::string message);
  XmlEvent read_start_tag();
  XmlEvent read_end_tag();
  XmlEvent read_processing_instruction();
  XmlEvent read_bang_markup();
  XmlEvent read_doctype();
  bool declare_namespace(const XmlAttribute& attribute, std::size_t offset);
  std::int32_t lookup_prefix(std::string_view prefix) const;
  std::int32_t resolve_element_name(std::string_view qualified, std::size_t colon) const;
  XmlNamespace resolve_ref(std::int32_t ref) const;
  void pop_bindings(std::uint32_t mark);
  bool decode_into_buffer(std::string_view raw);
  std::string describe_offset(std::size_t offset) const;

  std::string_view input_;
  std::size_t pos_ = 0;
  XmlEvent event_ = XmlEvent::EndOfInput;
  bool finished_ = false;
  std::string_view name_;
  std::string_view local_name_;
  XmlNamespace namespace_;
  std::size_t attributes_begin_ = 0;
  bool has_attributes_ = false;
  std::string_view content_;
  bool pop_after_empty_ = false;
  std::uint32_t empty_mark_ = 0;
  std::uint32_t tag_mark_ = 0;  // bindings_.size() before the declarations of the tag being read

  std::vector<OpenElement> open_;
  std::vector<Binding> bindings_;
  // Innermost binding of each prefix; consulted when too many bindings are in scope for a
  // backward scan, and to skip a prefix declared twice on one element.
  std::unordered_map<std::string_view, std::int32_t> latest_binding_;
  std::int32_t default_binding_ = -1;  // innermost binding of the empty prefix, or -1
  std::string buffer_;
  std::string error_;
};

}  // namespace km
