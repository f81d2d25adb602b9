/*
 * Splits an XML document held in memory into a stream of events whose names and contents are views
 * into the input. Each call of next() skips whitespace, then either cuts out a run of text or
 * picks a read function by the byte after '<'; that function fills the fields of the event and
 * moves pos_ past the markup. Start tags push onto the stacks of open elements and namespace
 * bindings, and end tags pop both back to the mark stored with the element. Errors in the markup
 * go through fail(), which ends the stream for good. Attributes and decoded text are not prepared
 * in advance: the tag is scanned again, or the text decoded, when the caller asks.
 */
#include "parser/xml/xml_pull_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "model/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace km {
namespace {

constexpr std::string_view kXmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespaceUri = "http://www.w3.org/2000/xmlns/";
constexpr std::string_view kXmlnsAttribute = "xmlns";
constexpr std::string_view kXmlnsPrefixed = "xmlns:";
constexpr std::string_view kXmlPrefix = "xml";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";
constexpr std::string_view kDocTypeOpen = "<!DOCTYPE";
constexpr std::string_view kProcessingClose = "?>";

// Element namespace references kept on the open-element stack; a value of 0 or more is an
// index into the bindings.
constexpr std::int32_t kRefNone = -1;
// The special references are negative so that they cannot collide with an index into the bindings.
// An open element keeps its reference, so its end tag gets the same namespace without a second
// lookup.
constexpr std::int32_t kRefUnknownPrefix = -2;
constexpr std::int32_t kRefXml = -3;

// Up to this many bindings in scope a backward scan beats hashing the prefix.
constexpr std::size_t kLinearLookupLimit = 8;

// Error texts quote names and references; a hostile one must not make the message huge.
constexpr std::size_t kQuotedBytesLimit = 64;

// Single bits, so that one table entry can hold several classes and one load and mask answers a
// test.
enum ByteClass : unsigned char { kSpace = 1, kNameStart = 2, kNameChar = 4 };

constexpr std::array<unsigned char, 256> make_byte_classes() {
  std::array<unsigned char, 256> t{};
  for (unsigned c : {' ', '\t', '\r', '\n'}) t[c] = kSpace;
  for (unsigned c = 0; c < 256; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Bytes from 0x80 up count as name characters, so a name in multi-byte UTF-8 is scanned
    // without decoding it. The colon counts too, which keeps a qualified name in one piece.
    if (letter || c == '_' || c == ':' || c >= 0x80) t[c] |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') t[c] |= kNameChar;
  }
  return t;
}

constexpr std::array<unsigned char, 256> kByteClasses = make_byte_classes();

// The cast matters where char is signed: a byte from 0x80 up would otherwise become a negative
// index.
bool is_space(char c) { return kByteClasses[static_cast<unsigned char>(c)] & kSpace; }
bool is_name_start(char c) { return kByteClasses[static_cast<unsigned char>(c)] & kNameStart; }
bool is_name_char(char c) { return kByteClasses[static_cast<unsigned char>(c)] & kNameChar; }

// The first offset from `p` that holds no XML whitespace, or in.size(). Indentation between
// tags is most of a pretty-printed file, so it is skipped sixteen bytes at a time where the
// processor allows.
std::size_t skip_space(std::string_view in, std::size_t p) {
  const std::size_t n = in.size();
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  // Needs p <= n, as the difference is unsigned. With at least 16 bytes left the unaligned load
  // stays inside the input; a shorter tail is left to the byte loop below.
  while (n - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + p));
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, line_feed)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, carriage_return)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(blank));
    // Bit k of the mask is set when byte k is blank, so the lowest clear bit marks the first other
    // byte. With three blanks and then '<' the low bits are 0111, the inverted mask has its lowest
    // set bit at 3, and the result is p + 3.
    if (mask != 0xFFFF) return p + static_cast<std::size_t>(__builtin_ctz(~mask));
    p += 16;
  }
#endif
  while (p < n && is_space(in[p])) ++p;
  return p;
}

std::size_t scan_name(std::string_view in, std::size_t p) {
  while (p < in.size() && is_name_char(in[p])) ++p;
  return p;
}

// As scan_name; `colon` becomes the offset of the first ':' or stays npos.
std::size_t scan_qualified_name(std::string_view in, std::size_t p, std::size_t& colon) {
  colon = std::string_view::npos;
  while (p < in.size() && is_name_char(in[p])) {
    // Later colons stay in the local part: "a:b:c" has the prefix "a" and the local name "b:c".
    if (in[p] == ':' && colon == std::string_view::npos) colon = p;
    ++p;
  }
  return p;
}

// The bare key "xmlns:" passes here as well, so that declare_namespace can refuse its empty prefix
// instead of it being taken for an ordinary attribute.
bool is_namespace_key(std::string_view key) {
  return key == kXmlnsAttribute || key.starts_with(kXmlnsPrefixed);
}

// A name or reference for an error text: capped and made valid UTF-8.
std::string quoted(std::string_view bytes) {
  // The cut comes before the conversion because it may fall inside a multi-byte character.
  if (bytes.size() > kQuotedBytesLimit) return to_valid_utf8(bytes.substr(0, kQuotedBytesLimit)) + "...";
  return to_valid_utf8(bytes);
}

enum class AttributeStep { Attribute, End, Malformed };

// Reads one attribute of a start tag from `i`, which stands right after the element name or
// after the closing quote of the previous attribute. On End, `i` is at the '>' or at the '/' of
// "/>". On Malformed, `i` is where reading stopped and `out.key` is set when the key was read.
// Both the reader and the attribute cursor use this, so they agree on what an attribute is.
AttributeStep scan_attribute(std::string_view in, std::size_t& i, XmlAttribute& out) {
  const std::size_t n = in.size();
  std::size_t p = i;
  out.key = {};
  // Remembers whether whitespace came before the key. In a="1"b="2" the second attribute has none
  // and is malformed.
  bool spaced = false;
  while (p < n && is_space(in[p])) {
    ++p;
    spaced = true;
  }
  // From here on `i` is past the whitespace, so at End the caller can look at in[i] to tell '>'
  // from "/>".
  i = p;
  if (p >= n) return AttributeStep::Malformed;
  const char c = in[p];
  if (c == '>') return AttributeStep::End;
  if (c == '/') return p + 1 < n && in[p + 1] == '>' ? AttributeStep::End : AttributeStep::Malformed;
  if (!spaced || !is_name_start(c)) return AttributeStep::Malformed;
  const std::size_t key_begin = p;
  p = scan_name(in, p);
  out.key = in.substr(key_begin, p - key_begin);
  while (p < n && is_space(in[p])) ++p;
  if (p >= n || in[p] != '=') {
    i = p;
    return AttributeStep::Malformed;
  }
  ++p;
  while (p < n && is_space(in[p])) ++p;
  if (p >= n || (in[p] != '"' && in[p] != '\'')) {
    i = p;
    return AttributeStep::Malformed;
  }
  const char quote = in[p++];
  // The value runs to the next quote of the same kind, so '>', '<' and the other quote may stand
  // inside it. In a="x>y" the '>' does not end the tag.
  const void* close = std::memchr(in.data() + p, quote, n - p);
  if (close == nullptr) {
    // Without a closing quote everything up to the end is used up, which read_start_tag then
    // reports as an unexpected end of input, or as a malformed declaration for a namespace key.
    i = n;
    return AttributeStep::Malformed;
  }
  const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(close) - in.data());
  out.raw_value = in.substr(p, end - p);
  i = end + 1;
  return AttributeStep::Attribute;
}

// Leaves out NUL, the control characters other than tab, line feed and carriage return, the
// surrogates, and U+FFFE and U+FFFF. Values above U+10FFFF fail too, which is how a saturated
// reference gets refused.
bool is_xml_char(std::uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The code point of the numeric reference body after "&#" ("65" or "x41"), or empty when it
// is not one. Values past U+10FFFF saturate so that a long digit string cannot overflow.
std::optional<std::uint32_t> numeric_reference_value(std::string_view body) {
  constexpr std::uint32_t kSaturated = 0x110000;
  // Only a lower-case 'x' marks a hexadecimal reference; with "X41" the 'X' is then met as a digit
  // and refused.
  const bool hex = !body.empty() && body[0] == 'x';
  if (hex) body.remove_prefix(1);
  if (body.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : body) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + digit;
    // Capping after each digit keeps the next step in range: the largest product is 0x110000 * 16
    // + 15 = 0x110000F, far below 32 bits.
    if (value >= kSaturated) value = kSaturated;
  }
  return value;
}

std::optional<char> predefined_entity(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "apos") return '\'';
  if (name == "quot") return '"';
  return std::nullopt;
}

void append_decimal(std::string& out, std::size_t value) {
  // A 64-bit value has at most 20 decimal digits, so the conversion cannot run out of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

// Keeps no list of the keys seen: for each candidate it scans the tag again from begin_. For a="1"
// b="2" a="3" it yields the first two and passes over the third. `out` is written only when true
// is returned.
bool XmlAttributeCursor::next(XmlAttribute& out) {
  while (!done_) {
    const std::size_t start = pos_;
    XmlAttribute candidate;
    if (scan_attribute(input_, pos_, candidate) != AttributeStep::Attribute) {
      done_ = true;
      return false;
    }
    bool repeated = false;
    std::size_t j = begin_;
    XmlAttribute earlier;
    // `start` is where the previous attribute ended, so the scan stops before it reaches the
    // candidate itself and would find it equal.
    while (j < start && scan_attribute(input_, j, earlier) == AttributeStep::Attribute) {
      if (earlier.key == candidate.key) {
        repeated = true;
        break;
      }
    }
    if (!repeated) {
      out = candidate;
      return true;
    }
  }
  return false;
}

XmlPullReader::XmlPullReader(std::string_view input) : input_(input) {
  if (input_.starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
}

// The copied views point into the input, not into `scope`, so the new reader does not depend on
// `scope` staying alive. The event, error and finished state start afresh, and an offset past the
// end is clamped, which makes the first event EndOfInput.
XmlPullReader::XmlPullReader(const XmlPullReader& scope, std::size_t offset)
    : input_(scope.input_),
      pos_(std::min(offset, scope.input_.size())),
      open_(scope.open_),
      bindings_(scope.bindings_),
      latest_binding_(scope.latest_binding_),
      default_binding_(scope.default_binding_) {
  // An element that was empty is closed before anything after it is read.
  if (scope.pop_after_empty_) pop_bindings(scope.empty_mark_);
}

// Answers no while either reader stands on an empty element, because the declarations of that
// element may still be on its binding stack. The open elements are compared with their offsets, so
// two elements that merely share a name do not count as the same.
bool XmlPullReader::same_scope(const XmlPullReader& other) const {
  if (input_.data() != other.input_.data() || open_ != other.open_ || default_binding_ != other.default_binding_ ||
      bindings_.size() != other.bindings_.size() || pop_after_empty_ || other.pop_after_empty_) {
    return false;
  }
  // A binding is the same when it is the same declaration: the same bytes of the input.
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    const Binding& a = bindings_[i];
    const Binding& b = other.bindings_[i];
    // Compares addresses and sizes, not characters, so each binding costs the same however long
    // its URI is.
    if (a.prefix.data() != b.prefix.data() || a.prefix.size() != b.prefix.size() || a.uri.data() != b.uri.data() ||
        a.uri.size() != b.uri.size() || a.shadowed != b.shadowed) {
      return false;
    }
  }
  return true;
}

XmlAttributeCursor XmlPullReader::attributes() const {
  XmlAttributeCursor cursor(input_, attributes_begin_);
  cursor.done_ = !has_attributes_;
  return cursor;
}

// Needs no check for repeated keys: returning at the first match already gives the occurrence that
// the cursor would yield.
std::optional<std::string_view> XmlPullReader::attribute(std::string_view key) const {
  if (!has_attributes_) return std::nullopt;
  std::size_t i = attributes_begin_;
  XmlAttribute a;
  while (scan_attribute(input_, i, a) == AttributeStep::Attribute) {
    if (a.key == key) return a.raw_value;
  }
  return std::nullopt;
}

XmlEvent XmlPullReader::next() {
  if (finished_) return event_;
  // The declarations of an empty element stay on the stack until the following call. Without this
  // step they would leak to its siblings.
  if (pop_after_empty_) {
    pop_bindings(empty_mark_);
    pop_after_empty_ = false;
  }
  has_attributes_ = false;
  name_ = {};
  local_name_ = {};
  namespace_ = {};
  content_ = {};
  const std::size_t n = input_.size();
  while (pos_ < n) {
    if (input_[pos_] != '<') {
      // Most character data between tags is indentation: skip it without searching.
      const std::size_t b = skip_space(input_, pos_);
      pos_ = b;
      if (b == n) break;
      // Whitespace alone gives no event; the loop goes round again with pos_ on the '<'.
      if (input_[b] == '<') continue;
      const void* lt = std::memchr(input_.data() + b, '<', n - b);
      std::size_t e = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - input_.data()) : n;
      // Set before the end is trimmed, so the next call starts at the '<' and not in the trailing
      // blanks. For "\n 12.5 \n<" the content is "12.5" and pos_ is at the '<'.
      pos_ = e;
      while (e > b && is_space(input_[e - 1])) --e;
      content_ = input_.substr(b, e - b);
      return event_ = XmlEvent::Text;
    }
    // The read functions rely on this check: they look at the byte after '<' without testing the
    // bounds again.
    if (pos_ + 1 >= n) return fail(pos_, "unexpected end of input after '<'");
    switch (input_[pos_ + 1]) {
      case '/':
        return read_end_tag();
      case '?':
        return read_processing_instruction();
      case '!':
        return read_bang_markup();
      default:
        return read_start_tag();
    }
  }
  // The open elements are left on their stack, so a caller can tell by depth() that the document
  // stopped early.
  finished_ = true;
  return event_ = XmlEvent::EndOfInput;
}

// Reads the whole tag before it resolves the element's namespace, since the declaration that the
// name needs may stand among the attributes, as in <a:b xmlns:a="u">. An element that is not empty
// is pushed with the binding mark that its end tag will restore.
XmlEvent XmlPullReader::read_start_tag() {
  const std::string_view in = input_;
  const std::size_t n = in.size();
  const std::size_t tag = pos_;
  const std::size_t name_begin = tag + 1;
  if (!is_name_start(in[name_begin])) return fail(tag, "'<' is not followed by a name");
  std::size_t colon = 0;
  std::size_t p = scan_qualified_name(in, name_begin, colon);
  name_ = in.substr(name_begin, p - name_begin);
  // For "gpx:ele" the colon is 3 bytes into the name, so the local part starts at 4. The offset is
  // relative to the name because read_end_tag applies it to the name as written in the end tag.
  const std::size_t local_offset = colon == std::string_view::npos ? 0 : colon + 1 - name_begin;
  local_name_ = name_.substr(local_offset);
  if (p >= n) return fail(tag, "unexpected end of input inside the start tag <" + quoted(name_) + ">");
  // OpenElement stores the sizes in 32 bits; a longer name would be cut short there.
  if (name_.size() > UINT32_MAX) return fail(tag, "the element name is too long");
  if (!is_space(in[p]) && in[p] != '>' && in[p] != '/') return fail(p, "malformed start tag <" + quoted(name_) + ">");

  // Taken before any declaration of this tag is added, so popping back to it removes exactly the
  // declarations of this element.
  const auto mark = static_cast<std::uint32_t>(bindings_.size());
  tag_mark_ = mark;
  attributes_begin_ = p;
  bool empty = false;
  std::size_t after = 0;
  XmlAttribute a;
  for (;;) {
    std::size_t i = p;
    const AttributeStep step = scan_attribute(in, i, a);
    if (step == AttributeStep::Attribute) {
      // The key is a view into the input, so the difference of the pointers is its offset. On
      // failure declare_namespace has already recorded the error and the Error event.
      if (is_namespace_key(a.key) && !declare_namespace(a, static_cast<std::size_t>(a.key.data() - in.data()))) {
        return XmlEvent::Error;
      }
      p = i;
      continue;
    }
    if (step == AttributeStep::End) {
      empty = in[i] == '/';
      after = i + (empty ? 2 : 1);
      break;
    }
    // Other malformed attributes are tolerated, but a broken declaration ends the reading, because
    // the names that depend on it could no longer be resolved.
    if (is_namespace_key(a.key)) {
      return fail(static_cast<std::size_t>(a.key.data() - in.data()), "malformed namespace declaration " + quoted(a.key));
    }
    // The rest of a tag with a malformed attribute is skipped up to its '>', honouring quotes
    // so that a quoted '>' does not end it.
    for (;;) {
      while (i < n && in[i] != '>' && in[i] != '"' && in[i] != '\'' && in[i] != '<') ++i;
      if (i >= n) return fail(tag, "unexpected end of input inside the start tag <" + quoted(name_) + ">");
      // A '<' outside quotes suggests that the tag was never closed; going on would swallow the
      // next tag.
      if (in[i] == '<') return fail(i, "malformed start tag <" + quoted(name_) + ">");
      if (in[i] == '>') break;
      const void* close = std::memchr(in.data() + i + 1, in[i], n - i - 1);
      if (close == nullptr) return fail(tag, "unexpected end of input inside the start tag <" + quoted(name_) + ">");
      i = static_cast<std::size_t>(static_cast<const char*>(close) - in.data()) + 1;
    }
    // The scan stopped before it could recognise "/>", so the byte before '>' decides. In <a b/>
    // the key b lacks its '=', the skip ends at '>', and the '/' before it makes the element
    // empty.
    empty = in[i - 1] == '/';
    after = i + 1;
    break;
  }

  const std::int32_t ref =
      resolve_element_name(name_, colon == std::string_view::npos ? colon : colon - name_begin);
  namespace_ = resolve_ref(ref);
  has_attributes_ = true;
  pos_ = after;
  // An empty element is not pushed onto open_, so depth() does not count it and no end tag is
  // expected.
  if (empty) {
    pop_after_empty_ = true;
    empty_mark_ = mark;
    return event_ = XmlEvent::EmptyElement;
  }
  open_.push_back(OpenElement{name_begin, static_cast<std::uint32_t>(name_.size()),
                              static_cast<std::uint32_t>(local_offset), mark, ref});
  return event_ = XmlEvent::StartElement;
}

XmlEvent XmlPullReader::read_end_tag() {
  const std::string_view in = input_;
  const std::size_t n = in.size();
  const std::size_t tag = pos_;
  std::size_t p = tag + 2;
  if (!open_.empty()) {
    const OpenElement top = open_.back();
    const std::size_t size = top.name_size;
    // The size test leaves at least one byte after the name, which the last condition reads. That
    // condition keeps "</tracks>" from matching an open "track" by its first five letters.
    if (n - p > size && std::memcmp(in.data() + p, in.data() + top.name_offset, size) == 0 &&
        !is_name_char(in[p + size])) {
      name_ = in.substr(p, size);
      local_name_ = name_.substr(top.local_offset);
      p += size;
      while (p < n && is_space(in[p])) ++p;
      if (p >= n) return fail(tag, "unexpected end of input inside the end tag </" + quoted(name_) + ">");
      if (in[p] != '>') return fail(p, "malformed end tag </" + quoted(name_) + ">");
      // Must come before pop_bindings: the reference may be the index of a binding that this very
      // element declared.
      namespace_ = resolve_ref(top.namespace_ref);
      pop_bindings(top.binding_mark);
      open_.pop_back();
      pos_ = p + 1;
      return event_ = XmlEvent::EndElement;
    }
  }
  // Not the end tag of the open element: find out what is wrong with it.
  if (p >= n || !is_name_start(in[p])) return fail(tag, "'</' is not followed by a name");
  const std::size_t name_begin = p;
  p = scan_name(in, p);
  const std::string_view name = in.substr(name_begin, p - name_begin);
  while (p < n && is_space(in[p])) ++p;
  if (p >= n) return fail(tag, "unexpected end of input inside the end tag </" + quoted(name) + ">");
  if (in[p] != '>') return fail(p, "malformed end tag </" + quoted(name) + ">");
  if (open_.empty()) return fail(tag, "end tag </" + quoted(name) + "> has no open start tag");
  const OpenElement& top = open_.back();
  const std::string_view open_name = in.substr(top.name_offset, top.name_size);
  // The names do differ here: an equal name followed by a further byte would have been taken by
  // the branch above.
  return fail(tag, "end tag </" + quoted(name) + "> does not match the start tag <" + quoted(open_name) + ">");
}

XmlEvent XmlPullReader::read_processing_instruction() {
  const std::string_view in = input_;
  const std::size_t tag = pos_;
  const std::size_t target_begin = tag + 2;
  if (target_begin >= in.size() || !is_name_start(in[target_begin])) {
    return fail(tag, "'<?' is not followed by a target name");
  }
  const std::size_t target_end = scan_name(in, target_begin);
  const std::size_t close = in.find(kProcessingClose, target_end);
  if (close == std::string_view::npos) return fail(tag, "unexpected end of input inside a processing instruction");
  // The whole target is compared, and '-' is a name character, so "xml-stylesheet" is an ordinary
  // processing instruction. The content of either event includes the target.
  const bool declaration = in.substr(target_begin, target_end - target_begin) == kXmlPrefix;
  content_ = in.substr(target_begin, close - target_begin);
  pos_ = close + kProcessingClose.size();
  return event_ = declaration ? XmlEvent::Declaration : XmlEvent::ProcessingInstruction;
}

XmlEvent XmlPullReader::read_bang_markup() {
  const std::string_view rest = input_.substr(pos_);
  const auto delimited = [this](std::string_view open, std::string_view close, XmlEvent kind,
                                const char* what) {
    // The search starts behind the opening delimiter, so the two hyphens of "<!-->" are not used a
    // second time to close the comment.
    const std::size_t begin = pos_ + open.size();
    const std::size_t end = input_.find(close, begin);
    if (end == std::string_view::npos) return fail(pos_, std::string("unexpected end of input inside ") + what);
    content_ = input_.substr(begin, end - begin);
    pos_ = end + close.size();
    return event_ = kind;
  };
  if (rest.starts_with(kCommentOpen)) return delimited(kCommentOpen, kCommentClose, XmlEvent::Comment, "a comment");
  if (rest.starts_with(kCDataOpen)) return delimited(kCDataOpen, kCDataClose, XmlEvent::CData, "a CDATA section");
  if (rest.starts_with(kDocTypeOpen)) return read_doctype();
  return fail(pos_, "'<!' starts no comment, CDATA section or document type declaration");
}

// The declaration is skipped, internal subset included; quoted literals, comments and
// processing instructions inside the subset may hold ']' and '>' without ending it.
XmlEvent XmlPullReader::read_doctype() {
  const std::string_view in = input_;
  const std::size_t n = in.size();
  const std::size_t begin = pos_ + kDocTypeOpen.size();
  const auto eof = [this] { return fail(pos_, "unexpected end of input inside the document type declaration"); };
  const auto skip_past = [&](std::size_t from, std::string_view close) {
    const std::size_t end = in.find(close, from);
    // Any value from n up ends the loop below, which leads to the end-of-input error.
    return end == std::string_view::npos ? n + 1 : end + close.size();
  };
  std::size_t p = begin;
  bool in_subset = false;
  while (p < n) {
    const char c = in[p];
    // Tested first, inside and outside the subset. In <!DOCTYPE a [<!ENTITY b "]>">]> the quoted
    // "]>" is skipped whole, the next '>' is still in the subset, and only the final "]>" closes
    // the subset and then the declaration.
    if (c == '"' || c == '\'') {
      p = skip_past(p + 1, std::string_view(&in[p], 1));
    } else if (in_subset && in.substr(p).starts_with(kCommentOpen)) {
      p = skip_past(p + kCommentOpen.size(), kCommentClose);
    } else if (in_subset && in.substr(p).starts_with("<?")) {
      p = skip_past(p + 2, kProcessingClose);
    } else if (!in_subset && c == '[') {
      in_subset = true;
      ++p;
    } else if (in_subset && c == ']') {
      in_subset = false;
      ++p;
    } else if (!in_subset && c == '>') {
      content_ = in.substr(begin, p - begin);
      pos_ = p + 1;
      return event_ = XmlEvent::DocType;
    } else {
      ++p;
    }
  }
  return eof();
}

// Checks one declaration and pushes it as the innermost binding of its prefix. The default
// declaration "xmlns" is stored under the empty prefix. False means that fail() has been called
// and the caller must return Error.
bool XmlPullReader::declare_namespace(const XmlAttribute& attribute, std::size_t offset) {
  const std::string_view uri = attribute.raw_value;
  std::string_view prefix;
  if (attribute.key != kXmlnsAttribute) {
    prefix = attribute.key.substr(kXmlnsPrefixed.size());
    if (prefix.empty() || prefix.find(':') != std::string_view::npos) {
      fail(offset, "malformed namespace declaration " + quoted(attribute.key));
      return false;
    }
    if (prefix == kXmlnsAttribute) {
      fail(offset, "the prefix xmlns cannot be declared");
      return false;
    }
    // Only the default namespace may be undeclared by an empty value, so a prefixed binding has a
    // non-empty URI.
    if (uri.empty()) {
      fail(offset, "the prefix " + quoted(prefix) + " is bound to an empty namespace name");
      return false;
    }
  }
  // The prefix xml and its URI may appear only together, hence the comparison of two tests; the
  // URI of xmlns may not be bound to anything.
  if ((prefix == kXmlPrefix) != (uri == kXmlNamespaceUri) || uri == kXmlnsNamespaceUri) {
    fail(offset, "the reserved namespace " + quoted(uri) + " or prefix " + quoted(prefix) + " is misused");
    return false;
  }
  const auto found = latest_binding_.find(prefix);
  const std::int32_t shadowed = found == latest_binding_.end() ? -1 : found->second;
  // A prefix declared twice on one element: the first declaration counts.
  if (shadowed >= 0 && static_cast<std::size_t>(shadowed) >= tag_mark_) return true;
  const auto index = static_cast<std::int32_t>(bindings_.size());
  bindings_.push_back(Binding{prefix, uri, shadowed});
  latest_binding_[prefix] = index;
  if (prefix.empty()) default_binding_ = index;
  return true;
}

std::int32_t XmlPullReader::lookup_prefix(std::string_view prefix) const {
  if (bindings_.size() <= kLinearLookupLimit) {
    // Goes from the newest binding down, so the innermost declaration wins. The map gives the same
    // answer, because declare_namespace and pop_bindings update it along with the stack.
    for (std::size_t i = bindings_.size(); i-- > 0;) {
      if (bindings_[i].prefix == prefix) return static_cast<std::int32_t>(i);
    }
    return -1;
  }
  const auto found = latest_binding_.find(prefix);
  return found == latest_binding_.end() ? -1 : found->second;
}

std::int32_t XmlPullReader::resolve_element_name(std::string_view qualified, std::size_t colon) const {
  if (colon == std::string_view::npos) {
    const std::int32_t ref = default_binding_;
    // An unprefixed name takes the default namespace; xmlns="" leaves a binding with an empty URI,
    // which counts as none.
    return ref < 0 || bindings_[static_cast<std::size_t>(ref)].uri.empty() ? kRefNone : ref;
  }
  if (colon == 0) return kRefUnknownPrefix;
  const std::string_view prefix = qualified.substr(0, colon);
  const std::int32_t ref = lookup_prefix(prefix);
  if (ref >= 0) return ref;
  // The prefix xml is known without a declaration. Where it is declared, declare_namespace has
  // made sure that the URI is the same one.
  return prefix == kXmlPrefix ? kRefXml : kRefUnknownPrefix;
}

XmlNamespace XmlPullReader::resolve_ref(std::int32_t ref) const {
  switch (ref) {
    case kRefNone:
      return {XmlNamespaceKind::None, {}};
    case kRefUnknownPrefix:
      return {XmlNamespaceKind::UnknownPrefix, {}};
    case kRefXml:
      return {XmlNamespaceKind::Uri, kXmlNamespaceUri};
    // The index must still be on the stack here. The URI returned views the input, so it stays
    // valid after the binding is popped.
    default:
      return {XmlNamespaceKind::Uri, bindings_[static_cast<std::size_t>(ref)].uri};
  }
}

// Removes the newest first, so that each prefix goes back step by step to what it hid. If binding
// 1 of a prefix shadows binding 0, popping to mark 1 makes the map point to 0 again; a prefix that
// hid nothing leaves the map.
void XmlPullReader::pop_bindings(std::uint32_t mark) {
  while (bindings_.size() > mark) {
    const Binding& b = bindings_.back();
    if (b.shadowed >= 0) {
      latest_binding_[b.prefix] = b.shadowed;
    } else {
      latest_binding_.erase(b.prefix);
    }
    if (b.prefix.empty()) default_binding_ = b.shadowed;
    bindings_.pop_back();
  }
}

// Copies only when it has to: text without '&' is returned as a view into the input, once any
// non-ASCII bytes have been checked. A failure sets the error text but does not end the stream, so
// next() can go on.
std::optional<std::string_view> XmlPullReader::decoded_text() {
  if (event_ != XmlEvent::Text) {
    error_ = "no text to decode";
    return std::nullopt;
  }
  const std::string_view raw = content_;
  bool plain = true;
  for (const char c : raw) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '&') {
      plain = false;
      break;
    }
  }
  if (plain) return raw;
  const std::size_t offset = static_cast<std::size_t>(raw.data() - input_.data());
  // The whole text is checked before any reference is replaced, so the decoder can copy the
  // stretches between references unexamined.
  const std::size_t bad = find_invalid_utf8(raw);
  if (bad != std::string_view::npos) {
    error_ = "invalid UTF-8 at " + describe_offset(offset + bad);
    return std::nullopt;
  }
  if (std::memchr(raw.data(), '&', raw.size()) == nullptr) return raw;
  if (!decode_into_buffer(raw)) return std::nullopt;
  return std::string_view(buffer_);
}

// Alternates between copying plain stretches and replacing references. "1 &lt; 2" appends "1 ",
// then '<', then " 2". On failure the buffer holds a partial result that decoded_text() does not
// hand out.
bool XmlPullReader::decode_into_buffer(std::string_view raw) {
  const std::size_t offset = static_cast<std::size_t>(raw.data() - input_.data());
  buffer_.clear();
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      buffer_.append(raw.substr(i));
      break;
    }
    buffer_.append(raw.substr(i, amp - i));
    // The next ';' is taken however far off it is: in "a & b; c" the name becomes " b", which is
    // refused as an unknown entity.
    const std::size_t semi = raw.find(';', amp + 1);
    if (semi == std::string_view::npos) {
      error_ = "'&' without a closing ';' at " + describe_offset(offset + amp);
      return false;
    }
    const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    const std::string_view written = raw.substr(amp, semi - amp + 1);
    if (!name.empty() && name[0] == '#') {
      const auto cp = numeric_reference_value(name.substr(1));
      if (!cp) {
        error_ = "malformed character reference " + quoted(written) + " at " + describe_offset(offset + amp);
        return false;
      }
      // Refuses well-formed references such as "&#0;" that stand for no allowed character, before
      // they reach append_utf8.
      if (!is_xml_char(*cp)) {
        error_ = "character reference " + quoted(written) + " names no character that XML allows, at " +
                 describe_offset(offset + amp);
        return false;
      }
      append_utf8(buffer_, static_cast<char32_t>(*cp));
    } else if (const auto c = predefined_entity(name)) {
      buffer_.push_back(*c);
    } else {
      error_ = "unknown entity " + quoted(written) + " at " + describe_offset(offset + amp);
      return false;
    }
    // Goes on behind the reference, so its replacement is not read again: "&amp;lt;" gives the
    // text "&lt;", not '<'.
    i = semi + 1;
  }
  return true;
}

XmlEvent XmlPullReader::fail(std::size_t offset, std::string message) {
  error_ = std::move(message);
  error_ += " at ";
  error_ += describe_offset(offset);
  // Makes every later call of next() return this Error again, so no read resumes from a half-read
  // construct.
  finished_ = true;
  return event_ = XmlEvent::Error;
}

std::string XmlPullReader::describe_offset(std::size_t offset) const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  const std::string_view before = input_.substr(0, offset);
  for (std::size_t i = before.find('\n'); i != std::string_view::npos; i = before.find('\n', i + 1)) {
    ++line;
    line_start = i + 1;
  }
  std::string out = "line ";
  append_decimal(out, line);
  out += ", column ";
  append_decimal(out, offset - line_start + 1);
  return out;
}

}  // namespace km
