/*
 * Checks ArgReader, which takes a command's arguments by key from a JSON object and remembers a
 * refusal instead of throwing. A table drives each kind of argument through accepted and refused
 * values, and single tests cover exact values, the wording of refusals, malformed input and deep
 * nesting. The last group reads the same message once from its text and once from a parsed
 * document, and expects equal outcomes. Throughout, a read returns an optional, and refused()
 * gives the verdict on the reader as a whole.
 */
#include "commands/args.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "json/json_writer.h"

namespace km {
namespace {

enum class Kind { Text, Index, Boolean, Float, Int64, IndexList, OptionalText, MergeTypeKind };

// Reads "k" with the kind; true when accepted.
bool accepts(Kind kind, const std::string& args) {
  ArgReader r("cmd", args);
  switch (kind) {
    // The value read is dropped on purpose; the verdict comes from refused() after the switch. A
    // fresh reader for each call keeps an earlier refusal from colouring the result.
    case Kind::Text: (void)r.text("k"); break;
    case Kind::Index: (void)r.index("k"); break;
    case Kind::Boolean: (void)r.boolean("k"); break;
    case Kind::Float: (void)r.float64("k"); break;
    case Kind::Int64: (void)r.int64("k"); break;
    case Kind::IndexList: (void)r.index_list("k"); break;
    case Kind::OptionalText: (void)r.optional_text("k"); break;
    case Kind::MergeTypeKind: (void)r.merge_type("k"); break;
  }
  return !r.refused();
}

struct KindCase {
  Kind kind;
  const char* value;  // the JSON text of "k"; null leaves the key out
  bool accepted;
};

class ArgumentKinds : public testing::TestWithParam<KindCase> {};

TEST_P(ArgumentKinds, AcceptOnlyTheirOwnValues) {
  const KindCase& c = GetParam();
  // A null pointer and the text "null" are different cases: the first gives {} with the key
  // absent, the second gives {"k":null} with the key present.
  const std::string args = c.value ? std::string("{\"k\":") + c.value + "}" : "{}";
  EXPECT_EQ(accepts(c.kind, args), c.accepted) << args;
}

// The number rows sit on the limits: 18446744073709551615 is the largest unsigned 64-bit value and
// one more is refused as an index, yet accepted as a float. Integer kinds go by how the number is
// written, so 3.0 and 1e2 are refused although they are whole. A single bad element refuses an
// entire list, while an empty list and repeated indices pass. Only the optional text accepts a
// null or an absent key.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentKinds,
    testing::Values(
        KindCase{Kind::Text, "\"a\"", true}, KindCase{Kind::Text, "\"\"", true}, KindCase{Kind::Text, "null", false},
        KindCase{Kind::Text, "1", false}, KindCase{Kind::Text, "[\"a\"]", false}, KindCase{Kind::Text, nullptr, false},

        KindCase{Kind::Index, "0", true}, KindCase{Kind::Index, "18446744073709551615", true},
        KindCase{Kind::Index, "18446744073709551616", false}, KindCase{Kind::Index, "3.0", false},
        KindCase{Kind::Index, "1e2", false}, KindCase{Kind::Index, "1E2", false}, KindCase{Kind::Index, "-1", false},
        KindCase{Kind::Index, "0.5", false}, KindCase{Kind::Index, "\"3\"", false},
        KindCase{Kind::Index, "true", false}, KindCase{Kind::Index, "null", false},
        KindCase{Kind::Index, nullptr, false},

        KindCase{Kind::Boolean, "true", true}, KindCase{Kind::Boolean, "false", true},
        KindCase{Kind::Boolean, "1", false}, KindCase{Kind::Boolean, "\"true\"", false},
        KindCase{Kind::Boolean, "null", false},

        KindCase{Kind::Float, "30", true}, KindCase{Kind::Float, "30.5", true}, KindCase{Kind::Float, "-1e300", true},
        KindCase{Kind::Float, "18446744073709551616", true}, KindCase{Kind::Float, "\"30\"", false},
        KindCase{Kind::Float, "null", false}, KindCase{Kind::Float, nullptr, false},

        KindCase{Kind::Int64, "-9223372036854775808", true}, KindCase{Kind::Int64, "9223372036854775807", true},
        KindCase{Kind::Int64, "9223372036854775808", false}, KindCase{Kind::Int64, "-9223372036854775809", false},
        KindCase{Kind::Int64, "1.5", false}, KindCase{Kind::Int64, "30.0", false}, KindCase{Kind::Int64, "3e1", false},
        KindCase{Kind::Int64, "\"30\"", false},

        KindCase{Kind::IndexList, "[]", true}, KindCase{Kind::IndexList, "[0,18446744073709551615,0]", true},
        KindCase{Kind::IndexList, "[1,2.0]", false}, KindCase{Kind::IndexList, "[1,-1]", false},
        KindCase{Kind::IndexList, "[[1]]", false}, KindCase{Kind::IndexList, "1", false},
        KindCase{Kind::IndexList, "null", false},

        KindCase{Kind::OptionalText, "\"x\"", true}, KindCase{Kind::OptionalText, "null", true},
        KindCase{Kind::OptionalText, nullptr, true}, KindCase{Kind::OptionalText, "1", false},
        KindCase{Kind::OptionalText, "false", false},

        KindCase{Kind::MergeTypeKind, "\"Sequential\"", true}, KindCase{Kind::MergeTypeKind, "\"Overlay\"", true},
        KindCase{Kind::MergeTypeKind, "\"overlay\"", false}, KindCase{Kind::MergeTypeKind, "\" Overlay\"", false},
        KindCase{Kind::MergeTypeKind, "0", false}, KindCase{Kind::MergeTypeKind, "null", false}));

TEST(ArgReader, KeepsValuesExactly) {
  ArgReader r("cmd", R"({"i":18446744073709551615,"n":-9223372036854775808,"f":0.1,"t":"a\u00e9\"b","l":[3,1,3],"o":"","m":"Overlay"})");
  EXPECT_EQ(r.index("i"), 18446744073709551615ull);
  EXPECT_EQ(r.int64("n"), INT64_MIN);
  // Exact comparison on purpose: the parsed number must be the very double that the compiler makes
  // of 0.1.
  EXPECT_EQ(r.float64("f"), 0.1);
  EXPECT_EQ(r.text("t"), "a\xc3\xa9\"b");
  EXPECT_EQ(r.index_list("l"), (std::vector<std::uint64_t>{3, 1, 3}));
  EXPECT_EQ(r.optional_text("o"), std::optional<std::string>(""));  // present and empty is not absent
  EXPECT_EQ(r.merge_type("m"), MergeType::Overlay);
  EXPECT_FALSE(r.refused());
}

TEST(ArgReader, ReportsTheFirstBadKeyAndNamesCommandAndKey) {
  // Both keys are bad, a number where text is wanted and a negative index, so the second read
  // tries to refuse again and must leave the first message in place.
  ArgReader r("trim_track", R"({"trackId":1,"cutIndex":-1})");
  (void)r.text("trackId");
  (void)r.index("cutIndex");
  ASSERT_TRUE(r.refused());
  EXPECT_NE(r.refusal().find("trim_track"), std::string::npos) << r.refusal();
  EXPECT_NE(r.refusal().find("`trackId`"), std::string::npos) << r.refusal();
  EXPECT_EQ(r.refusal().find("cutIndex"), std::string::npos) << r.refusal();
}

TEST(ArgReader, ArgumentsThatAreNoObjectRefuseTheFirstKey) {
  // In turn: an array, a bare null, an unclosed object, text after a complete object, and a bare
  // string.
  for (const char* args : {"[1]", "null", "{", "{\"a\":1} x", "\"s\""}) {
    ArgReader r("close_file", args);
    EXPECT_FALSE(r.text("trackId").has_value()) << args;
    ASSERT_TRUE(r.refused()) << args;
    EXPECT_NE(r.refusal().find("trackId"), std::string::npos);
  }
  // Empty argument text counts as an object without keys. The outer optional says that the read
  // was accepted, the inner one that no value was given.
  ArgReader empty("list_files", "");
  EXPECT_FALSE(empty.optional_text("x").value().has_value());
  EXPECT_FALSE(empty.refused());
}

TEST(ArgReader, InvalidUtf8AndLoneSurrogatesAreRefused) {
  // The first holds a raw byte that cannot occur in UTF-8; the second is valid ASCII whose escape
  // names half of a surrogate pair.
  for (const char* args : {"{\"k\":\"\xff\"}", R"({"k":"\ud800"})"}) {
    ArgReader r("cmd", args);
    EXPECT_FALSE(r.text("k").has_value()) << args;
    EXPECT_TRUE(r.refused());
  }
}

// What one read of "k" gives: the value written out, or the refusal.
std::string outcome(ArgReader& r, Kind kind) {
  std::string value;
  // to_chars writes the shortest digits that read back as the same double, so two different
  // doubles cannot give equal text here. The 32 characters are enough for a 64-bit integer or such
  // a double.
  const auto number = [&value](auto v) {
    char digits[32];
    value = std::string(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
  };
  switch (kind) {
    case Kind::Text: value = r.text("k").value_or(""); break;
    case Kind::Index: number(r.index("k").value_or(0)); break;
    case Kind::Boolean: value = r.boolean("k").value_or(false) ? "true" : "false"; break;
    case Kind::Float: number(r.float64("k").value_or(0)); break;
    case Kind::Int64: number(r.int64("k").value_or(0)); break;
    case Kind::IndexList:
      for (std::uint64_t i : r.index_list("k").value_or(std::vector<std::uint64_t>{})) value += std::to_string(i) + ",";
      break;
    // The outer fallback covers a refused read, the inner one an absent or null value; "(none)"
    // keeps the latter apart from an empty string.
    case Kind::OptionalText: value = r.optional_text("k").value_or(std::nullopt).value_or("(none)"); break;
    case Kind::MergeTypeKind: value = r.merge_type("k").value_or(MergeType::Sequential) == MergeType::Overlay ? "O" : "S"; break;
  }
  // The fallback values above are dropped when the reader has refused. The refusal's wording is
  // part of the outcome, so comparing two outcomes compares the messages too.
  return r.refused() ? "refused: " + r.refusal() : "value: " + value;
}

// The shell's router hands on the object it parsed from the page's message; read in place, it
// gives what its text gave when the router wrote it out for the commands to parse again.
TEST(ArgReader, ReadsAnObjectParsedAlreadyAsItsText) {
  const char* const messages[] = {
      R"({"k":"a\u00e9\"b"})", R"({"k":18446744073709551615})", R"({"k":-9223372036854775808})",
      R"({"k":0.1})", R"({"k":3.0})", R"({"k":1e2})", R"({"k":-0})", R"({"k":[3,1,3]})", R"({"k":[1,2.5]})",
      R"({"k":null})", R"({"k":true})", R"({"k":"Overlay"})", R"({"k":"\u0000x"})", R"({"k":1,"k":"last"})",
      R"({})", R"([1])", R"("s")", "{\"k\":\"\xff\"}", "{\"\xc3\":1,\"k\":\"x\"}",
      "{\"k\":\"x\",\"n\":[[\"\xe2\x82\"]]}", "{\"k\":\"\xed\xa0\x80\"}"};
  const Kind kinds[] = {Kind::Text,  Kind::Index,     Kind::Boolean,      Kind::Float,
                        Kind::Int64, Kind::IndexList, Kind::OptionalText, Kind::MergeTypeKind};
  for (const char* message : messages) {
    JsonDocument parsed;
    // Encoding validation is not among the flags, so the messages with broken UTF-8 get through
    // this parse and it is left to the reader to judge them. Full precision keeps 0.1 and the like
    // exact before they are written out again.
    parsed.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(message);
    ASSERT_FALSE(parsed.HasParseError()) << message;
    JsonBuffer buffer;
    JsonWriter writer(buffer);
    parsed.Accept(writer);
    const std::string text = json_text(buffer);
    // Each message is read as all eight kinds, so most pairs are mismatches and test that both
    // routes refuse alike.
    for (Kind kind : kinds) {
      ArgReader from_text("cmd", text);
      ArgReader in_place("cmd", parsed);
      EXPECT_EQ(outcome(in_place, kind), outcome(from_text, kind)) << message << " kind " << static_cast<int>(kind);
    }
  }
}

TEST(ArgReader, DeepNestingDoesNotRecurse) {
  // The value of "k" is 200000 arrays deep. Handling it with one call per level could exhaust the
  // stack, and "t" behind it can only be read once the whole value has been passed.
  std::string deep = "{\"k\":" + std::string(200000, '[') + std::string(200000, ']') + ",\"t\":\"x\"}";
  ArgReader r("cmd", deep);
  EXPECT_EQ(r.text("t"), "x");
  // The outermost array holds another array where an index is wanted, so the list is refused.
  EXPECT_FALSE(r.index_list("k").has_value());
}

}  // namespace
}  // namespace km
