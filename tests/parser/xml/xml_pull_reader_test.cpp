/*
 * Feeds small XML documents to a pull reader and compares the results with expected strings.
 * Table-driven tests either flatten a whole document into one line with trace() or step to a
 * single event and look at it. Calls to next() drive everything: names, namespaces, attributes and
 * content are read from the reader after an event and belong to that event. Text can come back as
 * a view into the input, so a test keeps its document string alive as long as the reader.
 */
#include "parser/xml/xml_pull_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace km {
namespace {

// The namespace that the xml prefix has even when no document declares it.
constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";

// The tags "-" and "?" keep apart two cases that both lack a URI: a name in no namespace, and a
// name whose prefix has no declaration in scope.
std::string namespace_tag(const XmlNamespace& ns) {
  switch (ns.kind) {
    case XmlNamespaceKind::None:
      return "-";
    case XmlNamespaceKind::UnknownPrefix:
      return "?";
    case XmlNamespaceKind::Uri:
      return std::string(ns.uri);
  }
  // Reached only if kind holds none of the three values. No expected string uses this tag, so such
  // a value makes the comparison fail.
  return "!";
}

// The events of a document, one word each: +start@ns, -end@ns, =empty@ns, T(text), C(cdata),
// !(comment), P(pi), D (declaration), DT (doctype), $ (end of input) or ERR(message).
std::string trace(std::string_view doc) {
  XmlPullReader r(doc);
  std::string out;
  for (;;) {
    const XmlEvent e = r.next();
    // The separator goes in front of an event, so the closing $ or ERR is set apart too, while an
    // empty document gives a bare "$".
    if (!out.empty()) out += ' ';
    // Built before the switch for text and comments as well, so name() and element_namespace() are
    // called after events that are not elements. Only the three element cases use the result.
    const std::string element = std::string(r.name()) + "@" + namespace_tag(r.element_namespace());
    switch (e) {
      case XmlEvent::StartElement:
        out += "+" + element;
        break;
      case XmlEvent::EndElement:
        out += "-" + element;
        break;
      case XmlEvent::EmptyElement:
        out += "=" + element;
        break;
      case XmlEvent::Text:
        out += "T(" + std::string(r.raw_content()) + ")";
        break;
      case XmlEvent::CData:
        out += "C(" + std::string(r.raw_content()) + ")";
        break;
      case XmlEvent::Comment:
        out += "!(" + std::string(r.raw_content()) + ")";
        break;
      case XmlEvent::ProcessingInstruction:
        // For this event the raw content includes the target: <?xml-stylesheet h?> is traced as
        // P(xml-stylesheet h).
        out += "P(" + std::string(r.raw_content()) + ")";
        break;
      case XmlEvent::Declaration:
        out += "D";
        break;
      case XmlEvent::DocType:
        out += "DT";
        break;
      case XmlEvent::EndOfInput:
        return out + "$";
      case XmlEvent::Error:
        return out + "ERR(" + r.error_text() + ")";
    }
  }
}

struct TraceCase {
  const char* what;
  std::string_view doc;
  std::string_view events;
};

// Documents that strict XML would refuse, such as several roots, text outside an element or
// elements left open, still end in $ here. Trimming works on the outer blanks of a text only: "\n
// x  y \t" becomes "x  y" with both inner spaces kept, and the newline after </a> yields no event.
TEST(XmlPullReaderTest, EventsOfWellFormedAndLenientDocuments) {
  const TraceCase cases[] = {
      {"several top-level elements", "<a/><b></b>", "=a@- +b@- -b@- $"},
      {"open elements at end of input", "<a><b>x", "+a@- +b@- T(x) $"},
      {"text trimmed, blank text dropped", "<a>\n  x  y \t</a>\n", "+a@- T(x  y) -a@- $"},
      {"text split by a comment, comment unchecked", "<a> x <!-- c -- d --> y </a>",
       "+a@- T(x) !( c -- d ) T(y) -a@- $"},
      {"byte-order mark", "\xEF\xBB\xBF<a/>", "=a@- $"},
      {"declaration and processing instruction", "<?xml version='1.0' encoding='latin1'?><?xml-stylesheet h?><a/>",
       "D P(xml-stylesheet h) =a@- $"},
      {"doctype with internal subset",
       "<!DOCTYPE a SYSTEM \"x>\" [ <!ENTITY e \"]>\"> <!-- ]> --> <?p ]>?> ]><a>&e;</a>", "DT +a@- T(&e;) -a@- $"},
      {"cdata", "<a><![CDATA[<b>&x;]]></a>", "+a@- C(<b>&x;) -a@- $"},
      {"space in end tag", "<a></a \n>", "+a@- -a@- $"},
      {"quoted > in attribute", "<a x=\"1>2\" y='\"'/>", "=a@- $"},
      {"raw > and ]]> in text", "<a>1 > 0 ]]></a>", "+a@- T(1 > 0 ]]>) -a@- $"},
      {"top-level text", "x<a/>y", "T(x) =a@- T(y) $"},
      {"malformed attribute skipped to the tag's end", "<a x=1 y/><b/>", "=a@- =b@- $"},
      {"nothing", "", "$"},
  };
  for (const auto& c : cases) EXPECT_EQ(trace(c.doc), c.events) << c.what;
}

// In the first document r sets the default to u1 and p to u2. Then xmlns='' takes b out of any
// namespace, c moves itself and d to u3, and e is back at u1 because c has ended. The prefix q was
// never declared, so q:f gets "?".
TEST(XmlPullReaderTest, NamespacesFollowDeclarationsInScope) {
  const TraceCase cases[] = {
      {"default, prefixed, undeclared, nested default, unknown and xml prefixes",
       "<r xmlns='u1' xmlns:p='u2'><p:a/><b xmlns=''/><c xmlns='u3'><d/></c><e/><q:f/><xml:g/></r>",
       "+r@u1 =p:a@u2 =b@- +c@u3 =d@u3 -c@u3 =e@u1 =q:f@? =xml:g@http://www.w3.org/XML/1998/namespace -r@u1 $"},
      {"a redeclared prefix is restored after the element",
       "<r xmlns:p='u1'><g xmlns:p='u2'><p:h/></g><p:i/></r>", "+r@- +g@- =p:h@u2 -g@- =p:i@u1 -r@- $"},
      {"an empty element's declarations end with it", "<r><p:a xmlns:p='u'/><p:b/></r>", "+r@- =p:a@u =p:b@? -r@- $"},
      {"the end tag keeps the start tag's namespace", "<p:a xmlns:p='u'></p:a><p:b/>", "+p:a@u -p:a@u =p:b@? $"},
      {"the first of two declarations of one prefix counts", "<a xmlns:p='1' xmlns:p='2'><p:b/></a>",
       "+a@- =p:b@1 -a@- $"},
      {"a name with an empty prefix is not in the default namespace", "<a xmlns='u'><:b/></a>",
       "+a@u =:b@? -a@u $"},
  };
  for (const auto& c : cases) EXPECT_EQ(trace(c.doc), c.events) << c.what;
}

TEST(XmlPullReaderTest, ManyBindingsInScopeResolveLikeFew) {
  // Past a handful of bindings the reader looks prefixes up by hash; shadowing and restoring
  // must give the same answers as the backward scan.
  std::string doc;
  // Two bindings a level put 40 in scope at the innermost element, 20 of them for the same prefix
  // p.
  constexpr int kLevels = 20;
  // Each level shadows p with its own value and adds one new prefix, so q0 is declared only on the
  // outermost element and has to be found through all the others.
  for (int i = 0; i < kLevels; ++i) doc += "<e xmlns:p='u" + std::to_string(i) + "' xmlns:q" + std::to_string(i) + "='v'>";
  // The three empty elements come just before each closing tag, so from the second round on p:x
  // shows whether the last </e> brought the outer p back. The declarations on p:z must be gone
  // again by then, and the first of its two, 'w', is the one that counts.
  for (int i = kLevels - 1; i >= 0; --i) doc += "<p:x/><q0:y/><p:z xmlns:p='w' xmlns:p='dup'/></e>";
  XmlPullReader r(doc);
  std::vector<std::string> resolved;
  // Stopping on Error as well keeps the loop finite. The size check after it then fails and prints
  // the reader's message.
  for (XmlEvent e = r.next(); e != XmlEvent::EndOfInput && e != XmlEvent::Error; e = r.next()) {
    if (e == XmlEvent::EmptyElement) resolved.push_back(namespace_tag(r.element_namespace()));
  }
  ASSERT_EQ(resolved.size(), 3u * kLevels) << r.error_text();
  // Results arrive from the inside out: entries 0 to 2 belong to level 19 and entries 57 to 59 to
  // level 0, so level counts down while k goes up in threes.
  for (int level = kLevels - 1, k = 0; level >= 0; --level, k += 3) {
    EXPECT_EQ(resolved[k], "u" + std::to_string(level));
    EXPECT_EQ(resolved[k + 1], "v");
    EXPECT_EQ(resolved[k + 2], "w");
  }
}

struct ErrorCase {
  std::string_view doc;
  std::string_view message;  // the start of the error text
};

// Lines and columns count from 1: in <a></b> the end tag begins at column 4. Quotes hide markup,
// so the "]>" inside the quoted entity value does not close the internal subset, and that document
// runs off its end.
TEST(XmlPullReaderTest, MalformedMarkupIsAnErrorWithItsPlace) {
  const ErrorCase cases[] = {
      {"<a></b>", "end tag </b> does not match the start tag <a> at line 1, column 4"},
      {"<a>\n  </a><b>\n</a>", "end tag </a> does not match the start tag <b> at line 3, column 1"},
      {"</a>", "end tag </a> has no open start tag"},
      {"<a/></a>", "end tag </a> has no open start tag"},
      {"<a></a x>", "malformed end tag </a>"},
      {"<a></a", "unexpected end of input inside the end tag </a>"},
      {"</>", "'</' is not followed by a name"},
      {"<>", "'<' is not followed by a name"},
      {"< a/>", "'<' is not followed by a name"},
      {"<1a/>", "'<' is not followed by a name"},
      {"<a", "unexpected end of input inside the start tag <a>"},
      {"<a x='1", "unexpected end of input inside the start tag <a>"},
      {"<a x=1 '", "unexpected end of input inside the start tag <a>"},
      {"<a x <b/>", "malformed start tag <a>"},
      {"<a\"b\"/>", "malformed start tag <a>"},
      {"<", "unexpected end of input after '<'"},
      {"<!-- x", "unexpected end of input inside a comment"},
      {"<![CDATA[ x", "unexpected end of input inside a CDATA section"},
      {"<?pi x", "unexpected end of input inside a processing instruction"},
      {"<? x?>", "'<?' is not followed by a target name"},
      {"<!DOCTYPE a [ <!ENTITY e ']>'>", "unexpected end of input inside the document type declaration"},
      {"<!ELEMENT a>", "'<!' starts no comment"},
      {"<a xmlns:p=''/>", "the prefix p is bound to an empty namespace name"},
      {"<a xmlns:='u'/>", "malformed namespace declaration xmlns:"},
      {"<a xmlns:p:q='u'/>", "malformed namespace declaration xmlns:p:q"},
      {"<a xmlns=u/>", "malformed namespace declaration xmlns"},
      {"<a xmlns:p/>", "malformed namespace declaration xmlns:p"},
      {"<a xmlns:xmlns='u'/>", "the prefix xmlns cannot be declared"},
      {"<a xmlns:xml='u'/>", "the reserved namespace u or prefix xml is misused"},
      {"<a xmlns:p='http://www.w3.org/XML/1998/namespace'/>", "the reserved namespace"},
      {"<a xmlns='http://www.w3.org/2000/xmlns/'/>", "the reserved namespace"},
  };
  for (const auto& c : cases) {
    XmlPullReader r(c.doc);
    // An error may come after valid events, as in <a/></a>, so the reader is advanced until it
    // stops for one reason or the other.
    XmlEvent e = r.next();
    while (e != XmlEvent::Error && e != XmlEvent::EndOfInput) e = r.next();
    ASSERT_EQ(e, XmlEvent::Error) << c.doc;
    // Comparing only the start lets a row leave out the position or the rest of a long message.
    EXPECT_TRUE(r.error_text().starts_with(c.message)) << c.doc << " gave: " << r.error_text();
    EXPECT_EQ(r.next(), XmlEvent::Error) << "errors are final: " << c.doc;
  }
}

// Binding xml to another URI, or another prefix to this URI, is an error in the table above. This
// one pairing is accepted and changes nothing for xml:b.
TEST(XmlPullReaderTest, TheXmlPrefixMayBeDeclaredWithItsOwnNamespace) {
  EXPECT_EQ(trace("<a xmlns:xml='http://www.w3.org/XML/1998/namespace'><xml:b/></a>"),
            "+a@- =xml:b@" + std::string(kXmlUri) + " -a@- $");
}

// The second x is dropped and the first value, 1, stays. References in y are left unexpanded, and
// blanks and a newline around the = of z do no harm. The unquoted w=3 ends the reading, so v is
// not found, yet the tag still counts as a start tag.
TEST(XmlPullReaderTest, AttributesAreRawInDocumentOrderWithoutRepeats) {
  const std::string_view doc = "<a x=\"1\" y='&amp;&#65;' x=\"2\"\n z = '' w=3 v='4'>t</a>";
  XmlPullReader r(doc);
  ASSERT_EQ(r.next(), XmlEvent::StartElement);
  std::vector<std::pair<std::string, std::string>> seen;
  XmlAttributeCursor cursor = r.attributes();
  for (XmlAttribute a; cursor.next(a);) seen.emplace_back(a.key, a.raw_value);
  const std::vector<std::pair<std::string, std::string>> expected = {{"x", "1"}, {"y", "&amp;&#65;"}, {"z", ""}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(r.attribute("x"), "1");
  EXPECT_EQ(r.attribute("z"), "");
  EXPECT_EQ(r.attribute("v"), std::nullopt) << "attributes after a malformed one are not read";
  // Names are compared with their letter case.
  EXPECT_EQ(r.attribute("X"), std::nullopt);

  // Attributes belong to the start tag's event: one step further, x is no longer found.
  ASSERT_EQ(r.next(), XmlEvent::Text);
  EXPECT_EQ(r.attribute("x"), std::nullopt);
  ASSERT_EQ(r.next(), XmlEvent::EndElement);
  XmlAttribute a;
  // After an end tag the cursor has nothing to give from its first call on.
  EXPECT_FALSE(r.attributes().next(a));
}

// An empty error means that decoding must succeed and decoded is compared. Otherwise decoded is
// ignored.
struct DecodeCase {
  std::string_view text;  // the content of one element
  std::string_view decoded;
  std::string_view error;  // the start of the error text, when decoding fails
};

// Both sides of the limits are covered: U+D7FF and U+E000 decode while the surrogates D800 and
// DFFF between them fail, and 10FFFF decodes while 110000 fails. Of the control characters, the
// references to 9, A and D are accepted and those to 0, 1 and 1F refused.
TEST(XmlPullReaderTest, DecodedTextReplacesReferencesAndRefusesWhatXmlForbids) {
  const DecodeCase cases[] = {
      {"a &lt;&gt;&amp;&apos;&quot; b", "a <>&'\" b", ""},
      {"&#65;&#x42;&#x6a;&#x10FFFF;&#128512;", "ABj\xF4\x8F\xBF\xBF\xF0\x9F\x98\x80", ""},
      {"&#9;x&#xA;&#13;", "\tx\n\r", ""},
      {"&#xD7FF;&#xE000;&#xFFFD;&#x10000;", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9", ""},
      {"&nbsp;", "", "unknown entity &nbsp; at line 1, column 4"},
      {"&;", "", "unknown entity &;"},
      {"&AMP;", "", "unknown entity &AMP;"},
      {"a & b", "", "'&' without a closing ';' at line 1, column 6"},
      {"&#0;", "", "character reference &#0; names no character that XML allows"},
      {"&#x0;", "", "character reference &#x0; names"},
      {"&#1;", "", "character reference &#1; names"},
      {"&#x1F;", "", "character reference &#x1F; names"},
      {"&#xD800;", "", "character reference &#xD800; names"},
      {"&#xDFFF;", "", "character reference &#xDFFF; names"},
      {"&#xFFFE;", "", "character reference &#xFFFE; names"},
      {"&#xFFFF;", "", "character reference &#xFFFF; names"},
      {"&#x110000;", "", "character reference &#x110000; names"},
      {"&#99999999999999999999999;", "", "character reference &#99999999999999999999999; names"},
      {"&#;", "", "malformed character reference &#;"},
      {"&#x;", "", "malformed character reference &#x;"},
      {"&#X41;", "", "malformed character reference &#X41;"},
      {"&#12a;", "", "malformed character reference &#12a;"},
      {"&#-1;", "", "malformed character reference &#-1;"},
      {"ok\xC3(", "", "invalid UTF-8 at line 1, column 6"},
      {"\xED\xA0\x80", "", "invalid UTF-8"},
      {"\xC0\xAF", "", "invalid UTF-8"},
  };
  for (const auto& c : cases) {
    // The wrapping puts the text at column 4, which the expected positions count on: in "a & b"
    // the & is the third character, so it is reported at column 6.
    const std::string doc = "<a>" + std::string(c.text) + "</a>";
    XmlPullReader r(doc);
    ASSERT_EQ(r.next(), XmlEvent::StartElement);
    ASSERT_EQ(r.next(), XmlEvent::Text) << c.text;
    // The raw bytes are handed out unchecked, even invalid UTF-8. Those faults show up only when
    // decoded_text() is called.
    EXPECT_EQ(r.raw_content(), c.text);
    const auto decoded = r.decoded_text();
    if (c.error.empty()) {
      ASSERT_TRUE(decoded) << c.text << ": " << r.error_text();
      EXPECT_EQ(*decoded, c.decoded);
    } else {
      ASSERT_FALSE(decoded) << c.text;
      EXPECT_TRUE(r.error_text().starts_with(c.error)) << c.text << " gave: " << r.error_text();
    }
    EXPECT_EQ(r.next(), XmlEvent::EndElement) << "a decoding failure does not stop the reader";
  }
}

TEST(XmlPullReaderTest, UnreferencedTextIsAViewIntoTheInput) {
  const std::string doc = "<a> plain </a>";
  XmlPullReader r(doc);
  r.next();
  ASSERT_EQ(r.next(), XmlEvent::Text);
  const auto decoded = r.decoded_text();
  ASSERT_TRUE(decoded);
  // Offset 4 skips the three bytes of <a> and the trimmed space. Comparing addresses proves that
  // nothing was copied, which equal text alone would not.
  EXPECT_EQ(decoded->data(), doc.data() + 4);
  EXPECT_EQ(*decoded, "plain");
}

TEST(XmlPullReaderTest, DeepNestingNeedsNoRecursion) {
  // A reader that called itself for each open element would need 200000 nested calls here and
  // could exhaust the stack.
  constexpr std::size_t kDepth = 200000;
  std::string doc;
  for (std::size_t i = 0; i < kDepth; ++i) doc += "<a>";
  // The empty element at the bottom must not count as a level, since the greatest depth is
  // expected to be exactly kDepth.
  doc += "<b/>";
  for (std::size_t i = 0; i < kDepth; ++i) doc += "</a>";
  XmlPullReader r(doc);
  std::size_t deepest = 0;
  std::size_t ends = 0;
  XmlEvent e;
  while ((e = r.next()) != XmlEvent::EndOfInput) {
    // This also ends the loop on a failure: errors repeat for good, so waiting for EndOfInput
    // alone would never finish.
    ASSERT_NE(e, XmlEvent::Error) << r.error_text();
    deepest = std::max(deepest, r.depth());
    if (e == XmlEvent::EndElement) ++ends;
  }
  EXPECT_EQ(deepest, kDepth);
  EXPECT_EQ(ends, kDepth);
  EXPECT_EQ(r.depth(), 0u);
}

}  // namespace
}  // namespace km
