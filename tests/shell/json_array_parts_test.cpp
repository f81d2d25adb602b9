#include "shell/webext/json_array_parts.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace km::shell {
namespace {

// The runs of `text`, in order; nothing when it is not a whole array.
std::optional<std::vector<ArrayPart>> json_array_parts(const std::string& text, std::size_t target) {
  std::vector<ArrayPart> parts;
  if (!scan_array_parts(text, target, [&parts](ArrayPart p) { parts.push_back(p); })) return std::nullopt;
  return parts;
}

// The runs of `text`, each as its text; {"<none>"} when there are none.
std::vector<std::string> runs(const std::string& text, std::size_t target) {
  auto parts = json_array_parts(text, target);
  if (!parts) return {"<none>"};
  std::vector<std::string> out;
  for (const ArrayPart& p : *parts) out.push_back(text.substr(p.begin, p.end - p.begin));
  return out;
}

// The same, as the stream that looks for them on its thread hands them out.
std::vector<std::string> streamed_runs(const std::string& text, std::size_t target) {
  ArrayPartStream stream(text, target);
  std::vector<std::string> out;
  while (auto p = stream.next()) out.push_back(text.substr(p->begin, p->end - p->begin));
  if (!stream.complete()) return {"<none>"};
  return out;
}

TEST(JsonArrayParts, CutsOnlyBetweenTopLevelElements) {
  struct Case {
    std::string text;
    std::size_t target;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"[1,2,3,4]", 1, {"1", "2", "3", "4"}},
      {"[1,2,3,4]", 3, {"1,2", "3,4"}},
      {"[1,2,3,4]", 100, {"1,2,3,4"}},
      {" [] \n", 1, {""}},
      // Commas, brackets and escaped quotes inside strings and nested values never cut.
      {R"([{"a":[1,2],"b":"x,]\"}"},[3,[4,5]],"\\",6])", 1, {R"({"a":[1,2],"b":"x,]\"}"})", "[3,[4,5]]", R"("\\")", "6"}},
      {R"([{"lat":1.5,"name":"Fahrt über den Pass"},{"lat":2}])", 10, {R"({"lat":1.5,"name":"Fahrt über den Pass"})", R"({"lat":2})"}},
      // Not an array, or one that does not close: nothing to cut.
      {R"({"a":[1,2]})", 1, {"<none>"}},
      {"", 1, {"<none>"}},
      {"[1,2", 1, {"<none>"}},
      {R"(["a,b])", 1, {"<none>"}},
      {"[1],[2]", 1, {"<none>"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runs(c.text, c.target), c.expected) << c.text;
    EXPECT_EQ(streamed_runs(c.text, c.target), c.expected) << c.text;
  }
}

TEST(JsonArrayParts, RunsJoinBackToTheWholeArray) {
  std::string text = "[";
  for (int i = 0; i < 5000; ++i) text += (i ? "," : "") + std::string(R"({"i":)") + std::to_string(i) + R"(,"s":"[,]"})";
  text += "]";
  auto parts = json_array_parts(text, 4096);
  ASSERT_TRUE(parts);
  ASSERT_GT(parts->size(), 10u);
  std::string joined;
  for (const ArrayPart& p : *parts) {
    EXPECT_GE(p.end - p.begin, parts->back().begin == p.begin ? 0u : 4096u);
    joined += (joined.empty() ? "" : ",") + text.substr(p.begin, p.end - p.begin);
  }
  EXPECT_EQ("[" + joined + "]", text);
  std::vector<std::string> whole;
  for (const ArrayPart& p : *parts) whole.push_back(text.substr(p.begin, p.end - p.begin));
  EXPECT_EQ(streamed_runs(text, 4096), whole);
}

}  // namespace
}  // namespace km::shell
