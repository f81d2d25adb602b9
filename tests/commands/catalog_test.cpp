/*
 * Holds the command catalogue, the type descriptions and the JSON writers against each other, so
 * that the bindings made from the descriptions fit what is really sent and read. The first tests
 * compare the catalogue and the collected types with tables written out here, using render to turn
 * a description into short text. The next ones write values as JSON, parse them again and walk
 * them beside their description with check. The last ones build arguments from the catalogue and
 * call the commands, once complete and once with each required key left out.
 */
#include "commands/catalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "commands/point_json.h"
#include "wire/record_json.h"
#include "commands/records.h"
#include "wire/type_describer.h"
#include "support/command_fixture.h"
#include "support/track_builders.h"

namespace km {
namespace {

// A described type as a short text: "text", "nullable u32", "list of TrackSummary", ...
std::string render(const DescribedType& t) {
  // One overload for each alternative of DescribedType::form; std::visit does not compile if a
  // newly added alternative has none.
  struct Visit {
    std::string operator()(Primitive p) const {
      switch (p) {
        case Primitive::Text: return "text";
        case Primitive::Boolean: return "bool";
        case Primitive::UnsignedSize: return "usize";
        case Primitive::Unsigned16: return "u16";
        case Primitive::Unsigned32: return "u32";
        case Primitive::Signed64: return "i64";
        case Primitive::Float64: return "f64";
      }
      // Reached only by a value outside the enumerators, since each of them returns above.
      return "?";
    }
    std::string operator()(const NullableType& n) const { return "nullable " + render(*n.item); }
    std::string operator()(const ListType& l) const { return "list of " + render(*l.item); }
    // Gives the bare name without looking up the definition, so rendering needs no collection and
    // ends even for a type that refers to itself.
    std::string operator()(const TypeReference& r) const { return std::string(r.identity.name); }
    std::string operator()(const NothingType&) const { return "nothing"; }
  };
  return std::visit(Visit{}, t.form);
}

// One row of the expected table. Argument keys are in the page's camel case, while the catalogue
// holds them with underscores; the test converts before it compares.
struct Expected {
  const char* name;
  std::vector<std::string> args;  // "IPC key: type"
  const char* result;
};

// The whole table of commands as the page calls them.
const std::vector<Expected> kTable = {
    {"claim_analytics_launch", {}, "bool"},
    {"self_updates_enabled", {}, "bool"},
    {"migrate_direct_data", {}, "nullable u32"},
    {"import_file", {"path: text"}, "TrackSummary"},
    {"export_file", {"trackId: text", "outputPath: text"}, "ExportResult"},
    {"list_files", {}, "list of TrackSummary"},
    {"close_file", {"trackId: text"}, "nothing"},
    {"get_track_data", {"trackId: text"}, "list of TrackPointData"},
    {"trim_track", {"trackId: text", "cutIndex: usize", "fromStart: bool"}, "EditResult"},
    {"crop_track", {"trackId: text", "startIndex: usize", "endIndex: usize"}, "EditResult"},
    {"split_track", {"trackId: text", "splitIndex: usize"}, "SplitResult"},
    {"detect_spikes", {"trackId: text", "maxSpeedMs: f64"}, "list of SpikeCandidate"},
    {"remove_points", {"trackId: text", "indices: list of usize"}, "EditResult"},
    {"update_metadata", {"trackId: text", "field: text", "value: nullable text"}, "EditResult"},
    {"shift_timestamps", {"trackId: text", "offsetSeconds: i64"}, "EditResult"},
    {"undo_edit", {"trackId: text"}, "EditResult"},
    {"redo_edit", {"trackId: text"}, "EditResult"},
    {"get_undo_redo_state", {"trackId: text"}, "UndoRedoState"},
    {"undo_split", {"part1Id: text", "part2Id: text"}, "EditResult"},
    {"preview_merge", {"primaryId: text", "secondaryId: text"}, "MergePreviewResult"},
    {"merge_tracks", {"primaryId: text", "secondaryId: text", "mergeType: MergeType"}, "MergeResult"},
    {"undo_merge", {}, "list of TrackSummary"},
};

// In byte order of the names, because that is how the collection sorts its entries; a new type
// must be inserted at its sorted place, not appended.
const std::vector<std::string> kElevenTypes = {
    "AppError",    "EditResult",    "ExportResult",   "MergePreviewResult", "MergeResult",  "MergeType",
    "SpikeCandidate", "SplitResult", "TrackPointData", "TrackSummary",       "UndoRedoState",
};

std::vector<std::string> type_names(const TypeCollection& types) {
  std::vector<std::string> out;
  for (const NamedType* t : types.types()) out.emplace_back(t->identity.name);
  return out;
}

TEST(CommandCatalog, DescribesTheTwentyTwoCommandsInOrder) {
  TypeCollection types;
  const auto catalog = command_catalog(types);
  // A fatal assertion, since the loop below indexes both tables with the same counter.
  ASSERT_EQ(catalog.size(), kTable.size());
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    const CommandDescription& c = catalog[i];
    const Expected& e = kTable[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(c.name, e.name);
    EXPECT_TRUE(CommandDispatcher::is_command(c.name));
    // The first two rows are the synchronous commands. The rule rests on position, so a further
    // synchronous command has to go in front and this number has to change with it.
    EXPECT_EQ(c.is_async, i >= 2);
    EXPECT_FALSE(c.deprecation.has_value());
    std::vector<std::string> args;
    for (const auto& a : c.arguments) args.push_back(camel_case(a.name) + ": " + render(a.type));
    EXPECT_EQ(args, e.args);
    EXPECT_EQ(render(c.result), e.result);
    // An asynchronous command declares AppError as its error type; a synchronous one declares
    // none.
    if (c.is_async) {
      ASSERT_TRUE(c.error.has_value());
      EXPECT_EQ(render(*c.error), "AppError");
    } else {
      EXPECT_FALSE(c.error.has_value());
    }
    // Lines of a doc comment: each begins with one space, a paragraph break is an empty line.
    ASSERT_FALSE(c.doc.empty());
    std::size_t start = 0;
    // Less-or-equal lets the empty line after a final newline be visited as well. With a text of 6
    // characters and newlines at 2 and 3, the lines start at 0, 3 and 4; the last one ends at 6,
    // so start becomes 7 and the loop stops.
    while (start <= c.doc.size()) {
      // Without a further newline find returns npos, which the minimum turns into the end of the
      // text.
      const std::size_t end = std::min(c.doc.find('\n', start), c.doc.size());
      const std::string_view line = c.doc.substr(start, end - start);
      if (!line.empty()) {
        // Exactly one leading space: a second one fails, while a line that is a single space
        // passes.
        EXPECT_TRUE(line[0] == ' ' && (line.size() == 1 || line[1] != ' ')) << line;
      }
      start = end + 1;
    }
  }
  // Row 13 is update_metadata and row 3 below is import_file, counted from zero; inserting a
  // command before them shifts both numbers.
  EXPECT_EQ(catalog[13].doc,
            " Update a metadata field on a track.\n"
            " Field values: \"name\", \"activity_type\", \"description\", \"start_time\".");
  EXPECT_EQ(catalog[3].doc,
            " Import a GPX or FIT file from the given path.\n\n"
            " Reads the file, parses track data, stores the track in AppState,\n"
            " and returns a TrackSummary for the frontend to display.");
  // Checked after the whole catalogue is built, because building it is what registers the types,
  // including those reached only through the fields of others.
  EXPECT_EQ(type_names(types), kElevenTypes);
}

TEST(TypeCollection, RegistersEachTypeOnceWithTheTypesItRefersTo) {
  TypeCollection types;
  const DescribedType first = describe<EditResult>(types);
  // Only EditResult was asked for; the other two were registered while its fields were being
  // described.
  EXPECT_EQ(type_names(types), (std::vector<std::string>{"EditResult", "TrackSummary", "UndoRedoState"}));
  EXPECT_EQ(describe<EditResult>(types), first);
  EXPECT_EQ(types.size(), 3u);
  // Lists and nullables are unnamed wrappers and take no entry, so the size stays at 3 even for a
  // combination not seen before.
  EXPECT_EQ(render(describe<std::vector<std::optional<TrackSummary>>>(types)), "list of nullable TrackSummary");
  EXPECT_EQ(types.size(), 3u);

  const NamedType* summary = types.find("TrackSummary");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->doc,
            " Lightweight track summary sent to the frontend via IPC.\n"
            " Contains only metadata needed for display, not full trackpoint data.");
  // rfind with position 0 can match only at the start, which makes this a prefix test. The line
  // number after it is left open, so records.h may shift without breaking the test.
  EXPECT_EQ(summary->site.rfind("commands/records.h:", 0), 0u) << summary->site;
  const auto& fields = std::get<RecordDefinition>(summary->definition).fields;
  ASSERT_EQ(fields.size(), 17u);
  EXPECT_EQ(fields[3].name, "start_time");
  EXPECT_EQ(fields[3].doc, " ISO 8601 string representation of the start time");
  EXPECT_EQ(render(fields[3].type), "nullable text");
  EXPECT_EQ(render(fields[6].type), "usize");
  EXPECT_EQ(fields[16].name, "own_start_time");
  EXPECT_EQ(render(fields[16].type), "nullable text");
}

TEST(TypeCollection, EnumerationsListTheirVariantsWithPayloads) {
  TypeCollection types;
  // Called for its effect on the collection; the reference it returns is not needed, as the types
  // are looked up by name below.
  describe<MergeType>(types);
  describe<AppError>(types);
  const auto& merge = std::get<EnumDefinition>(types.find("MergeType")->definition).variants;
  ASSERT_EQ(merge.size(), 2u);
  EXPECT_EQ(merge[0].name, "Sequential");
  EXPECT_EQ(merge[0].doc, " Tracks cover different time periods -- concatenate end-to-end with bridge points.");
  EXPECT_EQ(merge[1].name, "Overlay");
  EXPECT_EQ(merge[1].doc, " Tracks cover the same time period -- overlay unique data channels from secondary onto primary.");
  EXPECT_TRUE(merge[0].payload.empty());
  EXPECT_EQ(types.find("MergeType")->doc, " Classification of how two tracks should be merged.");

  const auto& errors = std::get<EnumDefinition>(types.find("AppError")->definition).variants;
  std::vector<std::string> names;
  for (const auto& v : errors) {
    names.emplace_back(v.name);
    // Fatal, because the next line reads the first payload entry.
    ASSERT_EQ(v.payload.size(), 1u);
    EXPECT_EQ(render(v.payload[0]), "text");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ParseError", "IoError", "TrackNotFound", "ExportError",
                                             "ValidationError", "EditError"}));
}

// ---- The JSON agrees with the description -------------------------------------------------------

// Checks `v` against `type`: every described field present, in order, and nothing else; a
// nullable value may be null, a float may be null (not finite), everything else has its form.
void check(const rapidjson::Value& v, const DescribedType& type, const TypeCollection& types, const std::string& at) {
  // Adds the path, such as $.track.name or $[2], to each failure message raised below this level
  // of the recursion.
  SCOPED_TRACE(at);
  if (const auto* p = std::get_if<Primitive>(&type.form)) {
    switch (*p) {
      case Primitive::Text: EXPECT_TRUE(v.IsString()); break;
      case Primitive::Boolean: EXPECT_TRUE(v.IsBool()); break;
      case Primitive::UnsignedSize:
      case Primitive::Unsigned32: EXPECT_TRUE(v.IsUint64()); break;
      // IsUint alone admits 32-bit values, so the 16-bit range is tested as well; GetUint is
      // called only once the type is known to fit.
      case Primitive::Unsigned16: EXPECT_TRUE(v.IsUint() && v.GetUint() <= 65535); break;
      case Primitive::Signed64: EXPECT_TRUE(v.IsInt64()); break;
      case Primitive::Float64: EXPECT_TRUE(v.IsNumber() || v.IsNull()); break;
    }
  } else if (const auto* n = std::get_if<NullableType>(&type.form)) {
    // Null satisfies the nullable itself, so its item is consulted only for a value that is
    // present.
    if (!v.IsNull()) check(v, *n->item, types, at);
  } else if (const auto* l = std::get_if<ListType>(&type.form)) {
    // A fatal failure leaves this call of check only; the callers go on with the remaining fields
    // or elements.
    ASSERT_TRUE(v.IsArray());
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) check(v[i], *l->item, types, at + "[" + std::to_string(i) + "]");
  } else if (const auto* r = std::get_if<TypeReference>(&type.form)) {
    const NamedType* named = types.find(r->identity.name);
    ASSERT_NE(named, nullptr);
    if (const auto* record = std::get_if<RecordDefinition>(&named->definition)) {
      ASSERT_TRUE(v.IsObject());
      // Equal counts rule out extra keys and keep the member iterator, which moves in step with
      // the fields, inside the object.
      ASSERT_EQ(v.MemberCount(), record->fields.size());
      auto member = v.MemberBegin();
      for (const FieldDefinition& f : record->fields) {
        EXPECT_EQ(std::string_view(member->name.GetString()), f.name);
        check(member->value, f.type, types, at + "." + std::string(f.name));
        ++member;
      }
    } else {
      const auto& variants = std::get<EnumDefinition>(named->definition).variants;
      // The first variant can speak for all, because describe_named gives a payload either to each
      // variant of a type or to none.
      const bool unit = variants[0].payload.empty();
      // Without payload the value must be a string such as "Overlay"; with one it must be an
      // object with a single member whose key is the variant's name.
      ASSERT_TRUE(unit ? v.IsString() : v.IsObject() && v.MemberCount() == 1);
      const std::string_view name = unit ? v.GetString() : v.MemberBegin()->name.GetString();
      bool known = false;
      for (const auto& variant : variants) known |= variant.name == name;
      EXPECT_TRUE(known) << name;
      if (!unit) {
        EXPECT_TRUE(v.MemberBegin()->value.IsString());
      }
    }
  } else {
    EXPECT_TRUE(v.IsNull());
  }
}

// The JSON of `value`, checked against T's description; returns the parsed JSON.
template <typename T>
rapidjson::Document checked_json(const T& value, TypeCollection& types) {
  // Has to come before the check, which resolves references by name and finds only types that are
  // registered by then.
  const DescribedType type = describe<T>(types);
  rapidjson::Document doc = test::parse_json(to_json(value));
  check(doc, type, types, "$");
  return doc;
}

// Fields whose value is absent in a default value are exactly the nullable ones, written as null.
template <typename T>
void expect_nullable_fields_null(TypeCollection& types) {
  // This call also registers T, so the lookup on the next line finds its definition.
  rapidjson::Document doc = checked_json(T{}, types);
  const auto& record = std::get<RecordDefinition>(types.find(WireSchema<T>::name)->definition);
  for (const FieldDefinition& f : record.fields) {
    const bool nullable = std::holds_alternative<NullableType>(f.type.form);
    // Compared in both directions: a null in a field that is not nullable fails here, although
    // check lets a null pass for any float. The name is handed on as a C string, which needs it to
    // be null-terminated, as a view of a whole string literal is.
    EXPECT_EQ(doc[f.name.data()].IsNull(), nullable) << WireSchema<T>::name << "." << f.name;
  }
}

TEST(RecordJson, EveryDescribedFieldIsWrittenInOrderNullableOnesAsNull) {
  TypeCollection types;
  expect_nullable_fields_null<TrackSummary>(types);
  expect_nullable_fields_null<TrackPointData>(types);
  expect_nullable_fields_null<UndoRedoState>(types);
  expect_nullable_fields_null<EditResult>(types);
  expect_nullable_fields_null<SplitResult>(types);
  expect_nullable_fields_null<ExportResult>(types);
  expect_nullable_fields_null<MergeResult>(types);
  expect_nullable_fields_null<MergePreviewResult>(types);
  expect_nullable_fields_null<SpikeCandidate>(types);

  // Values with everything present, nested lists filled, floats not finite.
  TrackPoint full = test::point(47.5, 8.25, test::utc(2024, 5, 1, 6, 30, 0, 500000000));
  full.elevation = 1.0;
  full.heart_rate = 65535;
  full.cadence = 90;
  full.power = 0;
  full.speed = std::numeric_limits<double>::infinity();
  full.temperature = -4.0;
  // The second point has a NaN coordinate and no readings set here, so the list mixes a filled
  // point with a sparse one.
  const Track track = test::track({test::segment({full, test::point(std::nan(""), 0)})});
  MergePreviewResult preview;
  preview.primary_points = to_track_point_data(track);
  preview.merged_points = preview.primary_points;
  preview.merge_type = MergeType::Overlay;
  preview.overlap_ratio = std::nan("");
  preview.primary_channels = {"elevation", "heart_rate"};
  checked_json(preview, types);
  TrackSummary summary = build_track_summary(track, "track_1");
  summary.source_path = "/r/a.gpx";
  checked_json(EditResult{summary, UndoRedoState{true, true, "Crop (2 points)", "Trim start (1 points)"}}, types);
  checked_json(std::vector<SpikeCandidate>{{1, 0, 1, 0.0, 0.001, 1.5, 2.0, std::numeric_limits<double>::infinity(), 1.0}},
               types);
  checked_json(ExportResult{"o.fit", {"No trackpoints found"}}, types);
  // Covers three of the six error variants, each of which must come out as an object around its
  // text.
  for (const AppError& e : {AppError::parse("p"), AppError::io("i"), AppError::edit("e")}) checked_json(e, types);
  // A filled and a default summary in one list, so that both forms of the nullable fields pass
  // through the list writer.
  checked_json(std::vector<TrackSummary>{summary, TrackSummary{}}, types);
}

// The point lists are written by the direct writer; its JSON means what the generic walk of the
// same statement would write, value for value.
TEST(RecordJson, DirectPointListMatchesTheGenericWalk) {
  TrackPoint full = test::point(-33.0, 151.0, test::utc(1999, 12, 31, 23, 59, 60));
  full.elevation = 0.1;
  full.heart_rate = 1;
  full.cadence = 65535;
  full.power = 7;
  // This value and its neighbours are where number writers tend to differ: an exponent form, a
  // negative zero and a fraction without an exact binary form. The odd point below adds the
  // smallest positive double, an infinity, a NaN and a time with a single nanosecond.
  full.speed = 1e21;
  full.temperature = -0.0;
  TrackPoint odd = test::point(5e-324, -std::numeric_limits<double>::infinity(), test::utc(2024, 1, 1, 0, 0, 0, 1));
  odd.elevation = std::nan("");
  const auto points = to_track_point_data(test::track({test::segment({full, odd, test::point(0, 0)})}));

  JsonBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartArray();
  for (const TrackPointData& p : points) write_json(writer, p);  // one record at a time: the generic walk
  writer.EndArray();
  const rapidjson::Document generic = test::parse_json(json_text(buffer));
  const rapidjson::Document direct = test::parse_json(track_point_data_to_json(points));
  ASSERT_TRUE(direct.IsArray());
  // Equal sizes are required first, because the loop uses one index for both arrays.
  ASSERT_EQ(direct.Size(), generic.Size());
  for (rapidjson::SizeType i = 0; i < direct.Size(); ++i) {
    auto g = generic[i].MemberBegin();
    // Members are compared by position, so a different key order fails even if the same keys are
    // present.
    for (auto d = direct[i].MemberBegin(); d != direct[i].MemberEnd(); ++d, ++g) {
      EXPECT_STREQ(d->name.GetString(), g->name.GetString());
      // Parsed numbers are compared by value, not by spelling: 1e21 and the same number written
      // out in digits are equal, and so are 0.0 and -0.0.
      EXPECT_TRUE(d->value == g->value) << i << " " << d->name.GetString();
    }
    // The generic record must be used up as well, or the direct writer has left out a trailing
    // field.
    EXPECT_EQ(g, generic[i].MemberEnd());
  }
}

// ---- The catalogue agrees with what the commands read -------------------------------------------

// A JSON value of the argument's kind that the command accepts.
std::string sample(const DescribedType& t) {
  if (const auto* p = std::get_if<Primitive>(&t.form)) {
    switch (*p) {
      case Primitive::Text: return "\"track_1\"";
      case Primitive::Boolean: return "true";
      case Primitive::Float64: return "30.5";
      // Zero fits each of the integer kinds and, as an index, points at the first element.
      default: return "0";
    }
  }
  if (std::holds_alternative<NullableType>(t.form)) return "null";
  if (std::holds_alternative<ListType>(t.form)) return "[0]";
  return "\"Sequential\"";  // the one named argument type, MergeType
}

// Writes the arguments as the page would send them, leaving out the one at index skip. An index
// equal to the number of arguments leaves out none. For trim_track, skipping 1 gives
// {"trackId":"track_1","fromStart":true}.
std::string args_object(const CommandDescription& c, std::size_t skip) {
  std::string out = "{";
  for (std::size_t i = 0; i < c.arguments.size(); ++i) {
    if (i == skip) continue;
    // Looks at the text written so far rather than at the index, so no stray comma appears when
    // the first argument is the one skipped.
    if (out.size() > 1) out += ",";
    out += "\"" + camel_case(c.arguments[i].name) + "\":" + sample(c.arguments[i].type);
  }
  return out + "}";
}

// Arguments that were refused answer with a bare JSON string, which starts with a quote. An
// AppError is an object such as {"EditError":"..."} and starts with a brace, so a command that
// took its arguments and failed later does not count.
bool is_refusal(const CommandReply& r) { return !r.ok && !r.json.empty() && r.json[0] == '"'; }

TEST(CommandCatalog, TheCommandsReadExactlyTheDescribedKeys) {
  TypeCollection types;
  for (const CommandDescription& c : command_catalog(types)) {
    // The synchronous commands take no arguments, so there are no keys to leave out.
    if (!c.is_async) continue;
    SCOPED_TRACE(std::string(c.name));
    // A new harness for each command keeps the edits of one from reaching the next; the calls for
    // a single command share it.
    test::CommandHarness h;
    h.open(test::track({test::segment({test::point(0, 0), test::point(0, 1), test::point(0, 2)})}));
    const CommandReply whole = h.call(std::string(c.name), args_object(c, c.arguments.size()));
    // Success is not demanded. The samples are generic, the same text standing for ids, paths and
    // field names, so the command may well answer with an AppError; it just must not refuse the
    // arguments.
    EXPECT_FALSE(is_refusal(whole)) << whole.json;
    for (std::size_t i = 0; i < c.arguments.size(); ++i) {
      if (std::holds_alternative<NullableType>(c.arguments[i].type.form)) continue;  // absent reads as null
      // The other keys are present with accepted values, so the refusal can only concern the
      // missing one and has to name it as the page spells it.
      const CommandReply missing = h.call(std::string(c.name), args_object(c, i));
      EXPECT_TRUE(is_refusal(missing)) << missing.json;
      EXPECT_NE(missing.json.find(camel_case(c.arguments[i].name)), std::string::npos) << missing.json;
    }
  }
}

TEST(CamelCase, DropsEachUnderscoreAndRaisesTheNextLetter) {
  EXPECT_EQ(camel_case("track_id"), "trackId");
  // The digit before the underscore stays as it is; only the letter after it is raised.
  EXPECT_EQ(camel_case("part1_id"), "part1Id");
  EXPECT_EQ(camel_case("max_speed_ms"), "maxSpeedMs");
  EXPECT_EQ(camel_case("get_undo_redo_state"), "getUndoRedoState");
  EXPECT_EQ(camel_case("path"), "path");
}

}  // namespace
}  // namespace km
