/*
 * Tests a list of extension texts as a value: a copy is changed and compared with its source, then
 * lists emptied in different ways are compared with one never filled. The last test puts such a
 * list inside a track point, where it must take part in the point's equality.
 */
#include "model/extension_texts.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "model/track.h"

namespace km {
namespace {

std::vector<std::string> texts_of(const ExtensionTexts& e) { return {e.begin(), e.end()}; }

// A plain value: copies are independent, and lists compare by their texts alone, however they
// came to be empty.
TEST(ExtensionTexts, BehavesAsAListOfTextsByValue) {
  ExtensionTexts a = {"<a/>", "<b/>"};
  ExtensionTexts copy = a;
  copy.push_back("<c/>");
  EXPECT_EQ(texts_of(a), (std::vector<std::string>{"<a/>", "<b/>"}));
  EXPECT_EQ(texts_of(copy), (std::vector<std::string>{"<a/>", "<b/>", "<c/>"}));
  EXPECT_FALSE(a == copy);
  a = copy;
  EXPECT_TRUE(a == copy);
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(a[2], "<c/>");

  ExtensionTexts moved = std::move(a);
  EXPECT_EQ(moved.size(), 3u);

  ExtensionTexts none;
  ExtensionTexts emptied = {"<x/>"};
  emptied.clear();
  ExtensionTexts from_empty_list = {"<y/>"};
  // Assigning a list of zero texts over a filled value must drop the old text and leave a list
  // equal to one never filled.
  from_empty_list = std::initializer_list<std::string>{};
  const ExtensionTexts* const empties[] = {&none, &emptied, &from_empty_list};
  for (const ExtensionTexts* e : empties) {
    EXPECT_TRUE(e->empty());
    EXPECT_EQ(e->size(), 0u);
    EXPECT_EQ(e->begin(), e->end());
    EXPECT_TRUE(*e == none);
    EXPECT_FALSE(*e == moved);
  }
  copy = none;
  EXPECT_TRUE(copy.empty());
}

TEST(ExtensionTexts, PointsDifferingOnlyInTheirExtensionsDiffer) {
  TrackPoint p;
  TrackPoint q = p;
  EXPECT_EQ(p, q);
  q.unknown_extensions.push_back("<e/>");
  EXPECT_NE(p, q);
  p.unknown_extensions = {"<e/>"};
  EXPECT_EQ(p, q);
}

}  // namespace
}  // namespace km
