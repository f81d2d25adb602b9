/*
 * Writes tracks built in memory to GPX and compares the resulting text exactly. Successful exports
 * pass through one helper, which checks the document against the schemas, checks the fixed header
 * and closing tag, and hands back only what lies between them. The cases can then spell out just
 * the track's own markup. Refused exports skip the helper and are compared by their error.
 */
#include "parser/gpx/gpx_writer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/gpx_schema.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::point;
using test::segment;
using test::track;
using test::utc;

// The expected opening of a successful document, byte for byte. It ends with the closing bracket
// of the gpx start tag, so what follows is the first child element.
constexpr std::string_view kHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><gpx version="1.1" creator="Kestrimondal Desktop" )"
    R"(xmlns="http://www.topografix.com/GPX/1/1" xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v2" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://www.topografix.com/GPX/1/1 )"
    R"(https://www.topografix.com/GPX/1/1/gpx.xsd http://www.garmin.com/xmlschemas/TrackPointExtension/v2 )"
    R"(https://www8.garmin.com/xmlschemas/TrackPointExtensionv2.xsd">)";

// Every document is checked against the schemas it names; one holding what those schemas do not
// admit says so, and the schemas must then refuse it.
std::string body_of(const Track& t, bool schema_valid = true) {
  // The result is kept in a local because doc below is a reference obtained from it.
  const auto r = write_gpx(t);
  EXPECT_TRUE(r.ok());
  const std::string& doc = r.value();
  const std::string schema_errors = test::gpx_schema_errors(doc);
  if (schema_valid) {
    // The schema errors are compared as text, so a failure shows both what the schemas reported
    // and the document.
    EXPECT_EQ(schema_errors, "") << doc;
  } else {
    EXPECT_NE(schema_errors, "") << doc;
  }
  EXPECT_EQ(doc.substr(0, kHead.size()), kHead);
  EXPECT_EQ(doc.substr(doc.size() - 6), "</gpx>");
  // The 6 is the length of the closing gpx tag, checked just above. Both ends are cut off by
  // length, so the returned text is the body only if those two checks held.
  return doc.substr(kHead.size(), doc.size() - kHead.size() - 6);
}

// The creator, track extensions, source path and skipped-records property are all set, yet none
// reaches the output. The header keeps its fixed creator whatever the track says.
TEST(GpxWriterTest, EmptyTrackIsTheHeaderAndAnEmptyTrk) {
  Track t;
  t.metadata.creator = "Some Device";
  t.extensions = {"<ignored/>"};
  t.source_path = "/x/y.gpx";
  t.metadata.properties[kFitSkippedRecordsProperty] = "3";
  EXPECT_EQ(body_of(t), "<trk></trk>");
}

TEST(GpxWriterTest, SchemaLocationHasFourTokens) {
  const std::string_view head = kHead;
  // The 16 is the length of the attribute name, equals sign and opening quote, which moves start
  // to the first character of the value.
  const auto start = head.find("schemaLocation=\"") + 16;
  // The 2 drops the closing quote and bracket at the end of the header. Three spaces in what
  // remains mean four tokens, two pairs of namespace and schema address.
  const std::string_view value = head.substr(start, head.size() - start - 2);
  EXPECT_EQ(value.size(), 193u);
  EXPECT_EQ(std::count(value.begin(), value.end(), ' '), 3);
}

// The time goes into a metadata element ahead of the track, while name, description and type go
// inside trk. An absent text writes no element, but an empty one writes an empty element.
TEST(GpxWriterTest, MetadataAndTrackTexts) {
  const struct {
    const char* name;
    // Filled by position: the second text is the type and the third the description, the reverse
    // of their order in the output.
    TrackMetadata metadata;
    std::string body;
  } cases[] = {
      {"time only", {std::nullopt, std::nullopt, std::nullopt, utc(2024, 5, 1, 6, 30, 0, 900000000), std::nullopt, {}},
       "<metadata><time>2024-05-01T06:30:00Z</time></metadata><trk></trk>"},
      {"name without time", {"Ride", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}}, "<trk><name>Ride</name></trk>"},
      {"escaped name, desc before type as GPX orders them, empty desc",
       {"A & B <1> 'q' \"d\"", "cycling", "", std::nullopt, std::nullopt, {}},
       "<trk><name>A &amp; B &lt;1&gt; &apos;q&apos; &quot;d&quot;</name><desc></desc><type>cycling</type></trk>"},
      {"line breaks and non-ASCII unchanged", {"a\nb\r\tc \xC3\xA9", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
       "<trk><name>a\nb\r\tc \xC3\xA9</name></trk>"},
      {"forbidden characters become U+FFFD",
       {std::string("a\x01" "b\x00" "c", 5) + "\xEF\xBF\xBF\xEF\xBF\xBE\xFF", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
       "<trk><name>a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD</name></trk>"},
      {"year outside four digits and leap second", {std::nullopt, std::nullopt, std::nullopt, utc(-12, 1, 2, 3, 4, 5), std::nullopt, {}},
       "<metadata><time>-0012-01-02T03:04:05Z</time></metadata><trk></trk>"},
  };
  for (const auto& c : cases) {
    Track t;
    t.metadata = c.metadata;
    EXPECT_EQ(body_of(t), c.body) << c.name;
  }
}

// Works on its own copy and returns it, so a table row can build a point in a single expression.
// The parameter is a plain function pointer, which means the lambdas passed in can't capture
// anything.
TrackPoint with(TrackPoint p, void (*set)(TrackPoint&)) {
  set(p);
  return p;
}

// Coordinates get seven decimals, elevation and temperature one, speed two. Rounding works on the
// stored binary value: 0.05 is held slightly above that figure and gives 0.1. The sign survives
// rounding to zero, so -0.00000001 is written as -0.0000000.
TEST(GpxWriterTest, Points) {
  // Values the schemas do not admit are still written as they are: custom extension texts (which
  // no reader fills) are character data among elements, the extension's heart rate is 1 to 255
  // beats, and the schema's time has no leap second.
  constexpr bool kOutsideTheSchemas = false;
  const struct {
    const char* name;
    TrackPoint point;
    std::string xml;
    // Rows that leave this out expect a document the schemas accept.
    bool schema_valid = true;
  } cases[] = {
      {"position rounding", point(47.123456789, -122.5), R"(<trkpt lat="47.1234568" lon="-122.5000000"></trkpt>)"},
      {"negative zero", point(-0.0, -0.00000001), R"(<trkpt lat="-0.0000000" lon="-0.0000000"></trkpt>)"},
      {"elevation 0.05", with(point(1, 2), [](TrackPoint& p) { p.elevation = 0.05; }),
       R"(<trkpt lat="1.0000000" lon="2.0000000"><ele>0.1</ele></trkpt>)"},
      {"non-finite elevation left out", with(point(1, 2), [](TrackPoint& p) { p.elevation = std::nan(""); }),
       R"(<trkpt lat="1.0000000" lon="2.0000000"></trkpt>)"},
      {"non-finite sensor values left out, with their elements when nothing else is in them",
       with(point(1, 2),
            [](TrackPoint& p) {
              // Both values would sit in the track point extension, so with neither written that
              // element and its parent disappear too.
              p.temperature = INFINITY;
              p.speed = std::nan("");
            }),
       R"(<trkpt lat="1.0000000" lon="2.0000000"></trkpt>)"},
      {"finite channels beside non-finite ones stay",
       with(point(1, 2),
            [](TrackPoint& p) {
              // The heart rate keeps the inner extension element alive, and power is written after
              // it, not inside it.
              p.elevation = -INFINITY;
              p.heart_rate = 140;
              p.temperature = std::nan("");
              p.speed = INFINITY;
              p.power = 200;
            }),
       R"(<trkpt lat="1.0000000" lon="2.0000000"><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>140</gpxtpx:hr>)"
       R"(</gpxtpx:TrackPointExtension><power>200</power></extensions></trkpt>)"},
      {"time truncated", with(point(1, 2), [](TrackPoint& p) { p.time = utc(2024, 5, 1, 6, 30, 0, 900000000); }),
       R"(<trkpt lat="1.0000000" lon="2.0000000"><time>2024-05-01T06:30:00Z</time></trkpt>)"},
      {"leap second", with(point(1, 2), [](TrackPoint& p) { p.time = utc(2016, 12, 31, 23, 59, 60, 500000000); }),
       R"(<trkpt lat="1.0000000" lon="2.0000000"><time>2016-12-31T23:59:60Z</time></trkpt>)", kOutsideTheSchemas},
      {"power only", with(point(1, 2), [](TrackPoint& p) { p.power = 250; }),
       R"(<trkpt lat="1.0000000" lon="2.0000000"><extensions><power>250</power></extensions></trkpt>)"},
      {"speed only", with(point(1, 2), [](TrackPoint& p) { p.speed = 3.14159; }),
       R"(<trkpt lat="1.0000000" lon="2.0000000"><extensions><gpxtpx:TrackPointExtension>)"
       R"(<gpxtpx:speed>3.14</gpxtpx:speed></gpxtpx:TrackPointExtension></extensions></trkpt>)"},
      {"every channel in order",
       with(point(1, 2),
            [](TrackPoint& p) {
              // 420.25 is exact in binary and so a true tie, which goes to the even digit and
              // gives 420.2.
              p.elevation = 420.25;
              p.time = utc(2024, 5, 1, 6, 30, 0);
              // Zero counts as a recorded value and is written; only an unset channel is left out.
              p.heart_rate = 0;
              p.cadence = 90;
              p.temperature = 21;
              // The double nearest 0.005 lies slightly above it, so this rounds up to 0.01.
              p.speed = 0.005;
              p.power = 65535;
              // The texts are escaped and joined with nothing between them, so markup inside them
              // comes out as characters, not elements.
              p.unknown_extensions = {"a<b", "<x>&</x>"};
            }),
       R"(<trkpt lat="1.0000000" lon="2.0000000"><ele>420.2</ele><time>2024-05-01T06:30:00Z</time><extensions>)"
       R"(<gpxtpx:TrackPointExtension><gpxtpx:atemp>21.0</gpxtpx:atemp><gpxtpx:hr>0</gpxtpx:hr><gpxtpx:cad>90</gpxtpx:cad>)"
       R"(<gpxtpx:speed>0.01</gpxtpx:speed></gpxtpx:TrackPointExtension><power>65535</power>a&lt;b&lt;x&gt;&amp;&lt;/x&gt;)"
       R"(</extensions></trkpt>)",
       kOutsideTheSchemas},
      {"every channel a device records, in the extension's order",
       with(point(-33.5, 151.25),
            [](TrackPoint& p) {
              p.elevation = -12.5;
              p.time = utc(2024, 5, 1, 6, 30, 0);
              p.heart_rate = 255;
              p.cadence = 254;
              // Another exact tie: -4.25 becomes -4.2.
              p.temperature = -4.25;
              p.speed = 12.5;
              p.power = 0;
            }),
       R"(<trkpt lat="-33.5000000" lon="151.2500000"><ele>-12.5</ele><time>2024-05-01T06:30:00Z</time><extensions>)"
       R"(<gpxtpx:TrackPointExtension><gpxtpx:atemp>-4.2</gpxtpx:atemp><gpxtpx:hr>255</gpxtpx:hr><gpxtpx:cad>254</gpxtpx:cad>)"
       R"(<gpxtpx:speed>12.50</gpxtpx:speed></gpxtpx:TrackPointExtension><power>0</power></extensions></trkpt>)"},
      {"temperature and heart rate", with(point(1, 2), [](TrackPoint& p) {
         // The output puts temperature ahead of heart rate, whichever is set first.
         p.heart_rate = 61;
         p.temperature = 30;
       }),
       R"(<trkpt lat="1.0000000" lon="2.0000000"><extensions><gpxtpx:TrackPointExtension><gpxtpx:atemp>30.0</gpxtpx:atemp>)"
       R"(<gpxtpx:hr>61</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>)"},
      {"extension text only", with(point(1, 2), [](TrackPoint& p) { p.unknown_extensions = {"a<b"}; }),
       R"(<trkpt lat="1.0000000" lon="2.0000000"><extensions>a&lt;b</extensions></trkpt>)", kOutsideTheSchemas},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(body_of(track({segment({c.point})}), c.schema_valid), "<trk><trkseg>" + c.xml + "</trkseg></trk>") << c.name;
  }
}

TEST(GpxWriterTest, APositionThatIsNotFiniteRefusesTheExport) {
  // The first element names the pair type, which lets the others be bare braces. The cases cover a
  // bad latitude, a bad longitude and both at once.
  for (const auto& [lat, lon] : {std::pair{std::nan(""), 2.0}, {1.0, INFINITY}, {-INFINITY, -std::nan("")}}) {
    // The bad point comes last in the second segment, so good points before it don't save the
    // export. Unlike a sensor value, a position can't just be left out.
    const Track t = track({segment({point(1, 2)}), segment({point(3, 4), point(lat, lon)})});
    const auto r = write_gpx(t);
    ASSERT_FALSE(r.ok()) << lat << " " << lon;
    EXPECT_EQ(r.error(),
              AppError::export_error("A track point has a latitude or longitude that is not a finite number"));
  }
}

// Empty segments at the start and end are kept as empty elements, so the number of segments and
// the breaks between them survive the export.
TEST(GpxWriterTest, SegmentsInOrderEmptyOnesIncluded) {
  const Track t = track({segment({}), segment({point(1, 2), point(3, 4)}), segment({})});
  EXPECT_EQ(body_of(t),
            R"(<trk><trkseg></trkseg><trkseg><trkpt lat="1.0000000" lon="2.0000000"></trkpt>)"
            R"(<trkpt lat="3.0000000" lon="4.0000000"></trkpt></trkseg><trkseg></trkseg></trk>)");
}

// The given detail follows a fixed prefix, and the error is of the same export kind as a refused
// position.
TEST(GpxWriterTest, WriteErrorText) {
  EXPECT_EQ(xml_write_error("out of memory"), AppError::export_error("XML write error: out of memory"));
}

}  // namespace
}  // namespace km
