/*
 * Appends XML bytes to one growing buffer. Attributes go straight into the start tag still open,
 * so they must follow open_start before any other event, whereas text closes that tag first. Both
 * hand their content to one scanner, which copies harmless stretches whole and stops only at bytes
 * that need a decision.
 */
#include "parser/xml/xml_writer.h"

#include "model/utf8.h"

namespace km {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool needs_care(unsigned char c) {
  return c == '&' || c == '<' || c == '>' || c == '\'' || c == '"' || c >= 0x80 ||
         (c < 0x20 && c != '\t' && c != '\n' && c != '\r');
}

}  // namespace

void XmlWriter::attribute(std::string_view name, std::string_view value) {
  out_.push_back(' ');
  out_.append(name);
  out_.append("=\"");
  append_escaped(value);
  out_.push_back('"');
}

void XmlWriter::attribute_raw(std::string_view name, std::string_view value) {
  out_.push_back(' ');
  out_.append(name);
  out_.append("=\"");
  out_.append(value);
  out_.push_back('"');
}

void XmlWriter::text(std::string_view text) {
  close_pending();
  append_escaped(text);
}

// Bytes from run up to i are harmless but not yet written. For "a<b", the '<' at 1 flushes "a",
// appends "&lt;" and moves both to 2; the last append writes "b".
void XmlWriter::append_escaped(std::string_view s) {
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!needs_care(c)) {
      ++i;
      continue;
    }
    out_.append(s.substr(run, i - run));
    std::size_t consumed = 1;
    switch (c) {
      case '&': out_.append("&amp;"); break;
      case '<': out_.append("&lt;"); break;
      case '>': out_.append("&gt;"); break;
      case '\'': out_.append("&apos;"); break;
      case '"': out_.append("&quot;"); break;
      default:
        if (c < 0x80) {
          out_.append(kReplacement);
        } else if (const std::size_t n = utf8_sequence_length(s, i); n == 0) {
          // consumed stays 1, so scanning resumes at the very next byte and valid text after a
          // broken sequence is kept.
          out_.append(kReplacement);
        } else {
          const std::string_view seq = s.substr(i, n);
          // U+FFFE and U+FFFF are not XML characters.
          if (seq == "\xEF\xBF\xBE" || seq == "\xEF\xBF\xBF") out_.append(kReplacement);
          else out_.append(seq);
          consumed = n;
        }
    }
    i += consumed;
    run = i;
  }
  out_.append(s.substr(run));
}

}  // namespace km
