/*
 * Feeds small GPX documents to the reader and compares the resulting track, or the error, with an
 * exact expectation. Most tests are tables run through one loop, and helpers wrap a fragment into
 * a whole document so that a case states only the part it is about. Documents that should read go
 * through read_ok, while those that should fail call read_gpx directly, because read_ok reports a
 * failure as a test failure. The stretch test instead takes the reader's own result for a single
 * stretch as its reference and demands the same result, or the same error, from every other split
 * tried. The helpers keep no state, so the tests do not depend on their order.
 */
#include "parser/gpx/gpx_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/track_builders.h"

namespace km {
namespace {

using test::utc;

// Extension elements are told apart by these namespace names and not by their prefix: the same v2
// name is bound to gpxtpx in one test and to tpx in another. The text must match exactly, since an
// element in any other namespace, such as urn:other, feeds no channel.
constexpr const char* kGpx11 = "http://www.topografix.com/GPX/1/1";
constexpr const char* kTpxV2 = "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";
constexpr const char* kTpxV1 = "http://www.garmin.com/xmlschemas/TrackPointExtension/v1";
constexpr const char* kGpxData = "http://www.cluetrust.com/XML/GPXDATA/1/0";
constexpr const char* kPowerExt = "http://www.garmin.com/xmlschemas/PowerExtension/v1";

// EXPECT is used because ASSERT cannot return from a function with a return value. After a failure
// the caller gets an empty track and goes on, with the document and the error message already
// printed.
Track read_ok(std::string_view doc) {
  auto r = read_gpx(doc);
  EXPECT_TRUE(r.ok()) << doc << "\n gave " << (r.ok() ? "" : r.error().message());
  return r.ok() ? std::move(r).value() : Track{};
}

// An empty segment shows up as 0, so {1, 0, 2} checks the number of segments, their order and the
// points of each in one comparison.
std::vector<std::size_t> segment_sizes(const Track& t) {
  std::vector<std::size_t> sizes;
  for (const auto& s : t.segments) sizes.push_back(s.points.size());
  return sizes;
}

// A document without a default namespace whose single point holds `inside`; the extension
// prefixes tpx (v2), tpx1 (v1), gd (GPXDATA) and pw (PowerExtension) are declared.
std::string point_document(std::string_view inside, std::string_view point_attributes = "lat=\"1\" lon=\"2\"") {
  // The leading std::string turns each + that follows into string concatenation, as two character
  // pointers cannot be added. The root itself has no namespace, so the unprefixed elements inside
  // count as GPX, and so do unprefixed ones a caller puts into the point.
  return std::string("<gpx xmlns:tpx=\"") + kTpxV2 + "\" xmlns:tpx1=\"" + kTpxV1 + "\" xmlns:gd=\"" + kGpxData +
         "\" xmlns:pw=\"" + kPowerExt + "\"><trk><trkseg><trkpt " + std::string(point_attributes) + ">" +
         std::string(inside) + "</trkpt></trkseg></trk></gpx>";
}

// Checks that exactly one segment with one point came out, then returns that point. When the check
// fails, the default TrackPoint avoids indexing an empty vector and the caller's comparison still
// runs.
TrackPoint read_point(std::string_view inside, std::string_view point_attributes = "lat=\"1\" lon=\"2\"") {
  const Track t = read_ok(point_document(inside, point_attributes));
  EXPECT_EQ(segment_sizes(t), std::vector<std::size_t>{1}) << inside;
  return t.segments.empty() || t.segments[0].points.empty() ? TrackPoint{} : t.segments[0].points[0];
}

TEST(GpxReaderTest, ReadsADeviceExport) {
  // The text mixes what must be read with what must be passed over: a byte-order mark, a name in
  // metadata and one in a waypoint, spaces around the track name, an entity in the description,
  // namespaced channels beside an unprefixed power, a self-closing point and an empty segment.
  const std::string doc = std::string(
                              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<gpx version=\"1.1\" creator=\"Edge 530\" xmlns=\"") +
                          kGpx11 + "\" xmlns:gpxtpx=\"" + kTpxV2 +
                          "\">\n"
                          "  <metadata><name>ignored</name><time>2024-05-04T06:30:00Z</time></metadata>\n"
                          "  <wpt lat=\"9\" lon=\"9\"><name>ignored too</name></wpt>\n"
                          "  <trk>\n"
                          "    <name> Morning ride </name>\n"
                          "    <type>cycling</type>\n"
                          "    <desc>Lake &amp; hills</desc>\n"
                          "    <trkseg>\n"
                          "      <trkpt lat=\"46.5191417\" lon=\"6.6323686\">\n"
                          "        <ele>420.5</ele>\n"
                          "        <time>2024-05-04T06:30:00.250Z</time>\n"
                          "        <extensions>\n"
                          "          <gpxtpx:TrackPointExtension>\n"
                          "            <gpxtpx:atemp>14.0</gpxtpx:atemp>\n"
                          "            <gpxtpx:hr>94</gpxtpx:hr>\n"
                          "            <gpxtpx:cad>83</gpxtpx:cad>\n"
                          "            <gpxtpx:speed>7.25</gpxtpx:speed>\n"
                          "          </gpxtpx:TrackPointExtension>\n"
                          "          <power>175</power>\n"
                          "        </extensions>\n"
                          "      </trkpt>\n"
                          "      <trkpt lat=\"-46.5\" lon=\"-6.25\"/>\n"
                          "    </trkseg>\n"
                          "    <trkseg></trkseg>\n"
                          "  </trk>\n"
                          "</gpx>\n";
  // The .250 in the point's time becomes 250000000 nanoseconds, whereas the metadata time below
  // has no fraction.
  TrackPoint first = test::point(46.5191417, 6.6323686, utc(2024, 5, 4, 6, 30, 0, 250000000));
  first.elevation = 420.5;
  first.temperature = 14.0;
  first.heart_rate = 94;
  first.cadence = 83;
  first.speed = 7.25;
  first.power = 175;
  // The second point carries no channel, which shows that nothing of the first point leaks into
  // it. The empty trkseg must appear as a segment without points.
  Track expected = test::track({test::segment({first, test::point(-46.5, -6.25)}), test::segment({})});
  expected.metadata.name = "Morning ride";
  expected.metadata.activity_type = "cycling";
  expected.metadata.description = "Lake & hills";
  // The time is taken from the metadata element although the name beside it is ignored; the
  // track's name comes from trk.
  expected.metadata.time = utc(2024, 5, 4, 6, 30);
  expected.metadata.creator = "Edge 530";
  EXPECT_EQ(read_ok(doc), expected);
}

struct FailureCase {
  const char* what;
  std::string_view doc;
  std::string_view message;  // exact, or the start when it ends in ": "
};

// The first group never gets a root element, the next has the wrong one, and the rest break in the
// markup or in text that a field reads. An error wins over what was read before it: the complete
// segment ahead of the bad markup is not returned. A wrong root is named without its prefix, so
// k:kml is reported as kml, and an invalid byte in it appears as U+FFFD.
TEST(GpxReaderTest, MalformedFilesFailWithTheirMessageAndNoTrack) {
  const FailureCase cases[] = {
      {"empty", "", "Empty input"},
      {"declaration only", "<?xml version=\"1.0\"?>\n", "Not a valid GPX file: missing <gpx> root element"},
      {"comments and a doctype only", "<!-- a --><!DOCTYPE gpx>\n<!-- b -->",
       "Not a valid GPX file: missing <gpx> root element"},
      {"byte-order mark only", "\xEF\xBB\xBF", "Not a valid GPX file: missing <gpx> root element"},
      {"text only", "gpx", "Not a valid GPX file: missing <gpx> root element"},
      {"gpx never closed", "<gpx><trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk>",
       "Not a valid GPX file: unexpected end of file before </gpx>"},
      {"kml", "<kml xmlns='http://www.opengis.net/kml/2.2'><Document/></kml>",
       "Not a valid GPX file: document element is <kml>, expected <gpx>"},
      {"prefixed kml", "<k:kml xmlns:k='x'/>", "Not a valid GPX file: document element is <kml>, expected <gpx>"},
      {"GPX in another case", "<GPX/>", "Not a valid GPX file: document element is <GPX>, expected <gpx>"},
      {"a second top-level element", "<gpx/><trk/>", "Not a valid GPX file: document element is <trk>, expected <gpx>"},
      {"invalid UTF-8 in the root name", "<k\xFFl/>",
       "Not a valid GPX file: document element is <k\xEF\xBF\xBDl>, expected <gpx>"},
      {"mismatched end tag", "<gpx><trk></trkseg></gpx>", "XML error: "},
      {"unmatched end tag", "<gpx/></gpx>", "XML error: "},
      {"bad markup after a complete segment", "<gpx><trk><trkseg><trkpt lat='1' lon='2'/></trkseg><</trk></gpx>",
       "XML error: "},
      {"malformed namespace declaration", "<gpx xmlns:g=''/>", "XML error: "},
      {"unknown entity in a track name", "<gpx><trk><name>A&nbsp;B</name></trk></gpx>", "UTF-8 error: "},
      {"invalid UTF-8 in a track name", "<gpx><trk><name>A\xFF</name></trk></gpx>", "UTF-8 error: "},
      {"reference to NUL in a type", "<gpx><trk><type>&#0;</type></trk></gpx>", "UTF-8 error: "},
      {"reference to a surrogate in a desc", "<gpx><trk><desc>&#xD800;</desc></trk></gpx>", "UTF-8 error: "},
      {"reference beyond Unicode in a name", "<gpx><trk><name>&#x110000;</name></trk></gpx>", "UTF-8 error: "},
      {"reference to a C0 control in an elevation",
       "<gpx><trk><trkseg><trkpt lat='1' lon='2'><ele>&#x1;</ele></trkpt></trkseg></trk></gpx>", "UTF-8 error: "},
      {"reference to U+FFFF in a point time",
       "<gpx><trk><trkseg><trkpt lat='1' lon='2'><time>&#xFFFF;</time></trkpt></trkseg></trk></gpx>",
       "UTF-8 error: "},
      {"reference to U+FFFE in the metadata time", "<gpx><metadata><time>&#xFFFE;</time></metadata></gpx>",
       "UTF-8 error: "},
  };
  for (const auto& c : cases) {
    const auto r = read_gpx(c.doc);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().kind(), AppError::Kind::ParseError) << c.what;
    // A trailing colon and space marks an expectation that is only the start of the message. "XML
    // error: " has 11 characters, so the size check demands at least one more, which proves that a
    // detail follows.
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(r.error().message().starts_with(c.message)) << c.what << " gave: " << r.error().message();
      EXPECT_GT(r.error().message().size(), c.message.size()) << "the reader's text follows: " << c.what;
    } else {
      EXPECT_EQ(r.error().message(), c.message) << c.what;
    }
  }
}

TEST(GpxReaderTest, ReaderErrorTextIsEmbedded) {
  const auto r = read_gpx("<gpx>\n<trk></trkseg></gpx>");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "XML error: end tag </trkseg> does not match the start tag <trk> at line 2, column 6");
  const auto u = read_gpx("<gpx><trk><name>&nbsp;</name></trk></gpx>");
  ASSERT_FALSE(u.ok());
  // The start tags of gpx, trk and name take 5 + 5 + 6 = 16 characters, which puts the entity at
  // column 17.
  EXPECT_EQ(u.error().message(), "UTF-8 error: unknown entity &nbsp; at line 1, column 17");
}

struct StructureCase {
  const char* what;
  std::string_view doc;
  std::vector<std::size_t> segments;  // point count of each segment, in order
};

// A segment enters the track when its end tag arrives, and only one can be open. With nested
// trksegs the inner start drops the outer segment and its point, the inner end stores one point,
// and the outer end finds nothing open and adds nothing, hence {1}. Nested trkpts follow the same
// pattern: only the inner point is kept.
TEST(GpxReaderTest, SegmentsComeFromClosedTrksegsInEndTagOrder) {
  // The namespace of the latest root decides which elements count as GPX. In the case with two
  // roots, the first accepts trkseg in urn:a; the second has no namespace, so its a:trkseg is
  // foreign and the unprefixed trkseg counts, giving {0, 0}. An element whose prefix is undeclared
  // is ignored, yet a root with such a prefix is taken as having no namespace.
  const StructureCase cases[] = {
      {"self-closing gpx", "<gpx/>", {}},
      {"gpx with a namespace and nothing inside", "<gpx xmlns='http://www.topografix.com/GPX/1/0'></gpx>", {}},
      {"empty trkseg, both forms", "<gpx><trk><trkseg></trkseg><trkseg/></trk></gpx>", {0, 0}},
      {"trkpt outside any trkseg is discarded",
       "<gpx><trk><trkpt lat='1' lon='1'/><trkseg><trkpt lat='2' lon='2'></trkpt></trkseg></trk></gpx>", {1}},
      {"trkpt after its trkseg closed is discarded",
       "<gpx><trk><trkseg/><trkpt lat='1' lon='1'/></trk></gpx>", {0}},
      {"trkpt outside trk still joins an open trkseg",
       "<gpx><trkseg><trkpt lat='1' lon='1'/></trkseg></gpx>", {1}},
      {"a new trkseg discards an open one",
       "<gpx><trk><trkseg><trkpt lat='1' lon='1'/><trkseg><trkpt lat='2' lon='2'/></trkseg></trkseg></trk></gpx>",
       {1}},
      {"an open segment at end of input is discarded",
       "<gpx><trk><trkseg><trkpt lat='1' lon='1'/></trkseg></trk></gpx><gpx><trk><trkseg><trkpt lat='2' lon='2'/>",
       {1}},
      {"two trks feed one list", "<gpx><trk><trkseg><trkpt lat='1' lon='1'/></trkseg></trk>"
                                  "<trk><trkseg/><trkseg><trkpt lat='1' lon='1'/><trkpt lat='1' lon='1'/></trkseg></trk></gpx>",
       {1, 0, 2}},
      {"two top-level gpx elements give one track",
       "<gpx><trk><trkseg><trkpt lat='1' lon='1'/></trkseg></trk></gpx>\n"
       "<gpx><trk><trkseg><trkpt lat='1' lon='1'/><trkpt lat='1' lon='1'/></trkseg></trk></gpx>",
       {1, 2}},
      {"routes and waypoints are passed over",
       "<gpx><wpt lat='1' lon='1'/><rte><rtept lat='1' lon='1'/></rte><trk><trkseg/></trk></gpx>", {0}},
      {"a trkseg in an unknown prefix is ignored", "<gpx><trk><x:trkseg><trkpt lat='1' lon='1'/></x:trkseg></trk></gpx>",
       {}},
      {"a trkseg in a foreign namespace is ignored",
       "<gpx xmlns='http://www.topografix.com/GPX/1/1'><trk><trkseg xmlns='urn:other'/></trk></gpx>", {}},
      {"unprefixed elements under a prefixed root are not GPX",
       "<g:gpx xmlns:g='http://www.topografix.com/GPX/1/1'><trk><trkseg/></trk></g:gpx>", {}},
      {"prefixed GPX elements under a prefixed root",
       "<g:gpx xmlns:g='http://www.topografix.com/GPX/1/1'><g:trk><g:trkseg><g:trkpt lat='1' lon='1'/>"
       "</g:trkseg></g:trk></g:gpx>",
       {1}},
      {"a root with an unknown prefix has no namespace",
       "<u:gpx><trk><trkseg><trkpt lat='1' lon='1'/></trkseg></trk></u:gpx>", {1}},
      {"the root's namespace decides, whatever it is",
       "<gpx xmlns='urn:mine'><trk><trkseg><trkpt lat='1' lon='1'/></trkseg></trk></gpx>", {1}},
      {"a nested trkpt replaces the open one, which is then lost",
       "<gpx><trkseg><trkpt lat='1' lon='1'><trkpt lat='2' lon='2'/></trkpt></trkseg></gpx>", {1}},
      {"a later root's namespace replaces the earlier one",
       "<gpx xmlns='urn:a'><trk><trkseg/></trk></gpx><gpx xmlns:a='urn:a'><a:trk><a:trkseg/></a:trk><trkseg/></gpx>",
       {0, 0}},
      {"doctype, comments, processing instructions and CDATA change nothing",
       "<!DOCTYPE gpx [<!ENTITY x 'y'>]><gpx><!-- c --><?pi?><trk><![CDATA[<trkseg>]]><trkseg/></trk></gpx>", {0}},
  };
  for (const auto& c : cases) EXPECT_EQ(segment_sizes(read_ok(c.doc)), c.segments) << c.what;
}

// A bad or missing coordinate does not drop the point; it becomes 0. Attribute values are neither
// trimmed nor decoded, so " 47.1" and "&#52;7" both fail, unlike the text of an elevation. There
// is no range check, as 95 and -720 pass, and of two lat attributes the first counts. After the
// unquoted lat the lon is lost as well.
TEST(GpxReaderTest, PositionsReadByTheNumberSyntaxElseZero) {
  struct Case {
    std::string_view attributes;
    double lat;
    double lon;
  } const cases[] = {
      {"lat='47.1' lon='-8.5'", 47.1, -8.5},
      {"lon='8.5'", 0.0, 8.5},
      {"lat='north' lon='8.5'", 0.0, 8.5},
      {"lat=' 47.1' lon='8.5 '", 0.0, 0.0},
      {"lat='&#52;7' lon='8.5'", 0.0, 8.5},
      {"lat='95' lon='-720'", 95.0, -720.0},
      {"lat='4.7e1' lon='+8'", 47.0, 8.0},
      {"lat='1' lat='2' lon='3'", 1.0, 3.0},
      {"lat=47 lon='8.5'", 0.0, 0.0},
  };
  for (const auto& c : cases) {
    const TrackPoint p = read_point("", c.attributes);
    // The comparison covers the whole point, so it also shows that no time or channel was set.
    EXPECT_EQ(p, test::point(c.lat, c.lon)) << c.attributes;
  }
}

struct PointCase {
  std::string_view inside;  // the content of the point's trkpt element
  TrackPoint expected;      // at lat 1, lon 2
};

// Takes a plain function pointer, to which a lambda without captures converts. The base point lies
// at 1, 2 because point_document uses those attributes by default; change both together.
TrackPoint with(void (*set)(TrackPoint&)) {
  TrackPoint p = test::point(1, 2);
  set(p);
  return p;
}

// Each run of text is read on its own and replaces the value before it. So 10 followed by "high"
// leaves no elevation, and "1", a comment and "2" give 2, not 12. Surrounding white space,
// including U+00A0 and U+3000, is trimmed after references are decoded. Character data in a CDATA
// section feeds no value.
TEST(GpxReaderTest, PointValuesAndTheirElements) {
  const TrackPoint none = test::point(1, 2);
  // Heart rates must be whole numbers that fit 16 bits: 65535 passes, while 65536, 72.0 and -5
  // leave the value absent and the point in place. A time without an offset is read as UTC, and
  // one with +02:00 is shifted, so 08:00 becomes 06:00. Names are case-sensitive, and ele or time
  // inside extensions does not count.
  const PointCase cases[] = {
      {"<ele>420.5</ele>", with([](TrackPoint& p) { p.elevation = 420.5; })},
      {"<ele>\n 12 \n</ele>", with([](TrackPoint& p) { p.elevation = 12; })},
      {"<ele>&#160;12&#x2003;&#x3000;</ele>", with([](TrackPoint& p) { p.elevation = 12; })},
      {"<ele>&#49;2</ele>", with([](TrackPoint& p) { p.elevation = 12; })},
      {"<ele>12 m</ele>", none},
      {"<ele>10</ele><ele>high</ele>", none},
      {"<ele>10</ele><ele>20</ele>", with([](TrackPoint& p) { p.elevation = 20; })},
      {"<ele>1<!-- c -->2</ele>", with([](TrackPoint& p) { p.elevation = 2; })},
      {"<ele><b>12</b></ele>", with([](TrackPoint& p) { p.elevation = 12; })},
      {"<ele><![CDATA[5]]></ele>", none},
      {"<ele/>", none},
      {"<time>2024-05-01T08:00:00+02:00</time>", with([](TrackPoint& p) { p.time = utc(2024, 5, 1, 6); })},
      {"<time>2024-05-01T08:00:00</time>", with([](TrackPoint& p) { p.time = utc(2024, 5, 1, 8); })},
      {"<time>2024-05-01T08:00:00.250</time>", with([](TrackPoint& p) { p.time = utc(2024, 5, 1, 8, 0, 0, 250000000); })},
      {"<time>2024-05-01 08:00:00</time>", none},
      {"<time>2016-12-31T23:59:60Z</time>", with([](TrackPoint& p) { p.time = utc(2016, 12, 31, 23, 59, 60); })},
      {"<time>yesterday</time>", none},
      {"<extensions><hr>72</hr></extensions>", with([](TrackPoint& p) { p.heart_rate = 72; })},
      {"<extensions><hr>72.0</hr></extensions>", none},
      {"<extensions><hr>-5</hr></extensions>", none},
      {"<extensions><hr>+72</hr></extensions>", with([](TrackPoint& p) { p.heart_rate = 72; })},
      {"<extensions><hr>65535</hr></extensions>", with([](TrackPoint& p) { p.heart_rate = 65535; })},
      {"<extensions><hr>65536</hr></extensions>", none},
      {"<extensions><heartrate>60</heartrate><cadence>90</cadence><temp>-3.5</temp><speed>4</speed></extensions>",
       with([](TrackPoint& p) {
         p.heart_rate = 60;
         p.cadence = 90;
         p.temperature = -3.5;
         p.speed = 4;
       })},
      {"<extensions><cad>80</cad><atemp>21</atemp><power>250</power></extensions>", with([](TrackPoint& p) {
         p.cadence = 80;
         p.temperature = 21;
         p.power = 250;
       })},
      {"<extensions><ele>5</ele><time>2024-05-01T08:00:00Z</time><Power>5</Power></extensions>", none},
      {"<extensions><tpx:TrackPointExtension><tpx:hr>100</tpx:hr><tpx:cad>70</tpx:cad><tpx:atemp>9.5</tpx:atemp>"
       "<tpx:speed>3.25</tpx:speed><tpx:power>300</tpx:power><tpx:temp>1</tpx:temp></tpx:TrackPointExtension>"
       "</extensions>",
       with([](TrackPoint& p) {
         p.heart_rate = 100;
         p.cadence = 70;
         // The temp element follows atemp in the document, so if this namespace accepted it, the
         // temperature would end as 1 instead of 9.5.
         p.temperature = 9.5;
         p.speed = 3.25;
         p.power = 300;
       })},
      {"<tpx1:hr>101</tpx1:hr><tpx1:heartrate>5</tpx1:heartrate>", with([](TrackPoint& p) { p.heart_rate = 101; })},
      {"<gd:hr>1</gd:hr><gd:heartrate>2</gd:heartrate><gd:cadence>3</gd:cadence><gd:temp>4</gd:temp>"
       "<gd:speed>5</gd:speed><gd:power>6</gd:power><gd:cad>7</gd:cad><gd:atemp>8</gd:atemp>",
       with([](TrackPoint& p) {
         p.heart_rate = 2;
         // GPXDATA uses the long names. The cad and atemp elements come last in the document, so
         // if they were accepted they would replace 3 and 4 with 7 and 8.
         p.cadence = 3;
         p.temperature = 4;
         p.speed = 5;
         p.power = 6;
       })},
      {"<extensions><pw:PowerInWatts>310</pw:PowerInWatts></extensions>", with([](TrackPoint& p) { p.power = 310; })},
      {"<pw:power>311</pw:power>", with([](TrackPoint& p) { p.power = 311; })},
      {"<extensions><o:hr xmlns:o='urn:other'>5</o:hr><zz:hr>6</zz:hr></extensions>", none},
      {"<extensions><hr><![CDATA[5]]></hr></extensions>", none},
  };
  for (const auto& c : cases) EXPECT_EQ(read_point(c.inside), c.expected) << c.inside;
}

// Unprefixed power has no namespace in the first and third documents and the GPX namespace in the
// second, yet it must count in all three. This exception belongs to extensions: an unprefixed
// trkseg under a prefixed root is ignored.
TEST(GpxReaderTest, UnprefixedPowerInExtensionsInEveryNamespaceSetting) {
  const std::string_view docs[] = {
      "<gpx><trk><trkseg><trkpt lat='1' lon='2'><extensions><power>250</power></extensions></trkpt></trkseg></trk></gpx>",
      "<gpx xmlns='http://www.topografix.com/GPX/1/1'><trk><trkseg><trkpt lat='1' lon='2'><extensions>"
      "<power>250</power></extensions></trkpt></trkseg></trk></gpx>",
      "<g:gpx xmlns:g='http://www.topografix.com/GPX/1/1'><g:trk><g:trkseg><g:trkpt lat='1' lon='2'><g:extensions>"
      "<power>250</power></g:extensions></g:trkpt></g:trkseg></g:trk></g:gpx>",
  };
  for (const auto doc : docs) {
    const Track t = read_ok(doc);
    // An ASSERT, since the next line indexes the first segment and its first point.
    ASSERT_EQ(segment_sizes(t), std::vector<std::size_t>{1}) << doc;
    EXPECT_EQ(t.segments[0].points[0].power, 250) << doc;
  }
}

TEST(GpxReaderTest, ExtensionChannelsNeedAnOpenPoint) {
  // The field is set outside the point, and its text finds no point to feed.
  const std::string doc = std::string("<gpx xmlns:tpx='") + kTpxV2 +
                          "'><tpx:hr>90</tpx:hr><trk><tpx:hr>91</tpx:hr><trkseg><trkpt lat='1' lon='2'/>"
                          "</trkseg></trk></gpx>";
  const Track t = read_ok(doc);
  ASSERT_EQ(segment_sizes(t), std::vector<std::size_t>{1});
  // Had 90 or 91 been held back for the next point, its heart rate would be set and this
  // comparison would fail.
  EXPECT_EQ(t.segments[0].points[0], test::point(1, 2));
  EXPECT_EQ(t.metadata, TrackMetadata{});
}

// Each text overwrites the heart rate, so the final value tells which text was the last to reach
// it. A result of 70 means that the end of the x element stopped the channel, and 71 that reading
// went on. In the TrackPointExtension case the end of x lets 71 through, but after the cad element
// 72 no longer arrives.
TEST(GpxReaderTest, WhichEndTagsStopAChannel) {
  struct Case {
    const char* what;
    // An owning string, because point_document returns a temporary that a string_view would
    // outlive.
    std::string doc;
    std::optional<std::uint16_t> heart_rate;
  } const cases[] = {
      {"an unknown GPX element inside a channel does not stop it",
       point_document("<extensions><hr>70<x/>71</hr></extensions>"), 71},
      {"any unnamespaced end inside extensions of a namespaced document stops it",
       "<g:gpx xmlns:g='urn:g'><g:trk><g:trkseg><g:trkpt lat='1' lon='2'><g:extensions><hr>70<x/>71</hr>"
       "</g:extensions></g:trkpt></g:trkseg></g:trk></g:gpx>",
       70},
      {"any GPXDATA end stops it", point_document("<gd:hr>70<gd:x/>71</gd:hr>"), 70},
      {"a TrackPointExtension end stops it only for a channel name",
       point_document("<tpx:hr>70<tpx:x/>71<tpx:cad/>72</tpx:hr>"), 71},
      {"a foreign namespace end does not stop it", point_document("<tpx:hr>70<o:x xmlns:o='urn:o'/>71</tpx:hr>"), 71},
  };
  for (const auto& c : cases) {
    const Track t = read_ok(c.doc);
    ASSERT_EQ(segment_sizes(t), std::vector<std::size_t>{1}) << c.what;
    EXPECT_EQ(t.segments[0].points[0].heart_rate, c.heart_rate) << c.what;
  }
}

struct MetadataCase {
  const char* what;
  std::string_view doc;
  // Compared as a whole, so each case also demands that the fields it does not mention stay
  // absent.
  TrackMetadata expected;
};

// The order is name, type, description. Called with nullopt alone it equals a default
// TrackMetadata, which is how the cases say that nothing was picked up.
TrackMetadata named(std::optional<std::string> name, std::optional<std::string> type = std::nullopt,
                    std::optional<std::string> desc = std::nullopt) {
  TrackMetadata m;
  m.name = std::move(name);
  m.activity_type = std::move(type);
  m.description = std::move(desc);
  return m;
}

TrackMetadata created(std::string creator) {
  TrackMetadata m;
  m.creator = std::move(creator);
  return m;
}

TrackMetadata timed(std::optional<TimeValue> time) {
  TrackMetadata m;
  m.time = time;
  return m;
}

// A name holding only white space is present but empty, whereas a self-closing one has no text and
// stays absent. As with point values the last text wins, so "A" followed by a nested "B" gives
// "B". The first end tag of two nested trks already ends the track, so the name after it is
// ignored.
TEST(GpxReaderTest, MetadataComesFromTrkAndTheRoot) {
  // The creator keeps its references undecoded, unlike a name, and only has invalid bytes
  // replaced. Of three roots with the creators one, two and none, the second stays, as a missing
  // attribute does not clear it. A metadata time of 06:30 at -01:30 becomes 08:00 UTC, and a later
  // unreadable time does clear the earlier one.
  const MetadataCase cases[] = {
      {"name, type and desc of a trk", "<gpx><trk><name>A</name><type>run</type><desc>D</desc></trk></gpx>",
       named("A", "run", "D")},
      {"name inside trkseg", "<gpx><trk><trkseg><name>S</name></trkseg></trk></gpx>", named("S")},
      {"name in metadata, rte, wpt and trkpt is ignored",
       "<gpx><metadata><name>M</name></metadata><rte><name>R</name></rte><wpt lat='1' lon='1'><name>W</name></wpt>"
       "<trk><trkseg><trkpt lat='1' lon='1'><name>P</name><desc>Q</desc></trkpt></trkseg></trk></gpx>",
       named(std::nullopt)},
      {"the last name of two trks wins", "<gpx><trk><name>One</name></trk><trk><name>Two</name></trk></gpx>",
       named("Two")},
      {"a nested element feeds the name", "<gpx><trk><name>A<b>B</b></name></trk></gpx>", named("B")},
      {"an empty name is present", "<gpx><trk><name> &#x20; </name></trk></gpx>", named("")},
      {"a self-closing name gives nothing", "<gpx><trk><name/></trk></gpx>", named(std::nullopt)},
      {"a CDATA name gives nothing", "<gpx><trk><name><![CDATA[Ride]]></name></trk></gpx>", named(std::nullopt)},
      {"references in a name", "<gpx><trk><name>R&amp;D &#x263A;</name></trk></gpx>", named("R&D \xE2\x98\xBA")},
      {"a nested trk ends in_trk at its own end", "<gpx><trk><trk></trk><name>X</name></trk></gpx>",
       named(std::nullopt)},
      {"unknown entities where no field is read do not fail",
       "<gpx><wpt lat='1' lon='1'><desc>&nbsp;\xFF</desc></wpt><rte><name>&bogus;</name></rte></gpx>",
       named(std::nullopt)},
      {"creator is raw", "<gpx creator='Tom &amp; Jerry'/>", created("Tom &amp; Jerry")},
      {"creator with invalid UTF-8", "<gpx creator='a\xFF'/>", created("a\xEF\xBF\xBD")},
      {"a later gpx replaces the creator", "<gpx creator='one'/><gpx creator='two'/><gpx/>", created("two")},
      {"a creator attribute elsewhere is ignored", "<gpx><trk creator='x'/></gpx>", TrackMetadata{}},
      {"metadata time", "<gpx><metadata><time>2024-05-04T06:30:00-01:30</time></metadata></gpx>",
       timed(utc(2024, 5, 4, 8, 0))},
      {"an unreadable metadata time loses the earlier one",
       "<gpx><metadata><time>2024-05-04T06:30:00Z</time><time>soon</time></metadata></gpx>", timed(std::nullopt)},
      {"a time in trk outside metadata and points is ignored",
       "<gpx><trk><time>2024-05-04T06:30:00Z</time></trk></gpx>", timed(std::nullopt)},
  };
  for (const auto& c : cases) EXPECT_EQ(read_ok(c.doc).metadata, c.expected) << c.what;
}

// `count` points of one segment, each with an elevation of its index, written by `point`.
std::string points(int count, const char* point = "<trkpt lat='1' lon='2'><ele>%</ele></trkpt>\n") {
  std::string out;
  for (int i = 0; i < count; ++i) {
    std::string p = point;
    // The template must contain a %: without one, find returns npos and replace throws
    // std::out_of_range. The first % becomes the index, so for i = 12 the default template yields
    // an elevation of 12.
    p.replace(p.find('%'), 1, std::to_string(i));
    out += p;
  }
  return out;
}

// The root has no namespace, so unprefixed elements count as GPX. The argument is inserted
// unchanged, which lets a case put names, comments or broken markup among the points.
std::string segment_of(const std::string& inside) { return "<gpx><trk><trkseg>" + inside + "</trkseg></trk></gpx>"; }

// Read in stretches side by side, a document reads as it does in one go, wherever the
// stretches begin: the cases put what a stretch must not begin in, or change, among the points.
TEST(GpxReaderTest, StretchesReadAsTheWholeDocumentDoes) {
  // Starts with a space so that it can be appended directly to an opening gpx tag.
  const std::string ns = std::string(" xmlns='") + kGpx11 + "' xmlns:t='" + kTpxV2 + "'";
  // Some cases must fail, so that errors are compared as well as tracks. The one cut short drops
  // 30 characters: the closing tags of trkseg, trk and gpx make up 21, and the other 9 are the
  // last point's end tag with its newline, so the document ends inside an open point.
  const struct {
    const char* what;
    std::string doc;
  } cases[] = {
      {"plain points", segment_of(points(40))},
      {"a point's end tag in a comment", segment_of(points(10) + "<!-- <trkpt lat='9' lon='9'></trkpt> -->\n" +
                                                   points(10) + "<!--</trkpt></trkpt></trkpt>-->" + points(10))},
      {"a point's end tag in character data",
       segment_of(points(10) + "<![CDATA[</trkpt><trkpt lat='5' lon='5'></trkpt>]]>" + points(10))},
      {"a point's end tag inside a point's text",
       segment_of(points(10) + "<trkpt lat='3' lon='3'><desc>&lt;/trkpt></desc><name></trkpt>" + points(10))},
      {"segments and tracks among the points",
       "<gpx><trk><trkseg>" + points(8) + "</trkseg><trkseg>" + points(8) + "</trkseg></trk><trk><trkseg>" +
           points(8) + "</trkseg><trkseg></trkseg><trkseg>" + points(8) + "</trkseg></trk></gpx>"},
      {"a track name among the points", segment_of(points(10) + "<name>late</name>" + points(10) + "<type>x</type>" +
                                                   points(10) + "<desc>d</desc>" + points(5))},
      {"metadata inside a point",
       segment_of(points(10) + "<trkpt lat='1' lon='1'><metadata><time>2024-05-04T06:30:00Z</time></metadata></trkpt>" +
                  points(10))},
      {"a track inside a point", segment_of(points(10) + "<trkpt lat='1' lon='1'><trk><name>n</name></trk></trkpt>" +
                                            points(10) + "<name>not the track's</name>" + points(10) +
                                            "<trkpt><trkseg></trkseg></trkpt>" + points(10))},
      {"points inside other elements, each in its own",
       segment_of("<a>" + points(10) + "</a><b>" + points(10) + "</b><a>" + points(10) + "</a>" + points(10))},
      {"self-closing points and points with spaced end tags",
       segment_of(points(10, "<trkpt lat='%' lon='1'/>") + points(10, "<trkpt lat='%' lon='2'></trkpt >") +
                  points(10))},
      {"namespaced points with their own declarations",
       "<gpx" + ns + "><trk><trkseg>" +
           points(20, "<trkpt lat='1' lon='%'><extensions><t:TrackPointExtension><t:hr>%0</t:hr>"
                      "</t:TrackPointExtension></extensions></trkpt>") +
           points(10, "<trkpt lat='1' lon='%' xmlns:t='other'><extensions><t:hr>7</t:hr></extensions></trkpt>") +
           points(10, "<trkpt lat='1' lon='%' xmlns=''><ele>1</ele></trkpt>") + points(10) + "</trkseg></trk></gpx>"},
      {"prefixed points", std::string("<g:gpx xmlns:g='") + kGpx11 + "'><g:trk><g:trkseg>" +
                              points(30, "<g:trkpt lat='%' lon='2'><g:ele>%</g:ele></g:trkpt>") +
                              "</g:trkseg></g:trk></g:gpx>"},
      {"the default namespace declared again on a wrapper",
       "<gpx" + ns + "><trk><trkseg>" + points(10) + "<w xmlns='" + kGpx11 + "'>" + points(10) + "</w>" + points(10) +
           "</trkseg></trk></gpx>"},
      {"an XML error late", segment_of(points(25) + "<trkpt lat='1' lon='1'></trkseg>" + points(5))},
      {"an unknown entity in a late elevation", segment_of(points(25) + "<trkpt><ele>&nbsp;</ele></trkpt>" + points(5))},
      {"the document cut short", segment_of(points(30)).substr(0, segment_of(points(30)).size() - 30)},
      {"the document ends after its last point", "<gpx><trk><trkseg>" + points(30)},
      {"a second document element after the points", segment_of(points(30)) + "<gpx/>"},
  };
  for (const auto& c : cases) {
    // One stretch is the reference, so this test says only that splitting changes nothing; the
    // other tests pin down what a document should give.
    const auto whole = read_gpx_in_stretches(c.doc, 1, 1);
    // Changing the count moves the places where a document is divided, so over 2 to 24 stretches
    // the boundaries come near different parts of the same text.
    for (std::size_t stretches = 2; stretches <= 24; ++stretches) {
      const auto split = read_gpx_in_stretches(c.doc, stretches, 1);
      // Both must succeed or both must fail before either is opened: below, the track is read only
      // on success and the error only on failure.
      ASSERT_EQ(split.ok(), whole.ok()) << c.what << " in " << stretches;
      if (whole.ok()) {
        EXPECT_TRUE(*split == *whole) << c.what << " in " << stretches;
      } else {
        // The messages carry a line and column, as the error test above shows, so a stretch that
        // counted positions from its own start would be caught here.
        EXPECT_EQ(split.error().message(), whole.error().message()) << c.what << " in " << stretches;
      }
    }
  }
  // The cases are read apart at all: a long plain document takes the same points from every stretch.
  const auto plain = read_gpx_in_stretches(segment_of(points(2000)), 8, 1);
  ASSERT_TRUE(plain.ok());
  ASSERT_EQ(segment_sizes(*plain), std::vector<std::size_t>{2000});
  // Elevation equals index, so a lost, repeated or misplaced point shows at its position. A
  // missing elevation turns into -1, which no index equals, and whole numbers this small are exact
  // in a double.
  for (std::size_t i = 0; i < 2000; ++i) ASSERT_EQ(plain->segments[0].points[i].elevation.value_or(-1), static_cast<double>(i));
}

// The function takes a bare local name, is case-sensitive and knows nothing of namespaces. That
// PowerInWatts gives None here although the PowerExtension element feeds power, and that temp
// gives Temperature although TrackPointExtension ignores it, shows that the reader settles such
// differences outside this mapping.
TEST(GpxReaderTest, ExtensionElementNames) {
  struct Case {
    std::string_view name;
    GpxTextField field;
  } const cases[] = {
      {"hr", GpxTextField::HeartRate},      {"heartrate", GpxTextField::HeartRate},
      {"cad", GpxTextField::Cadence},       {"cadence", GpxTextField::Cadence},
      {"temp", GpxTextField::Temperature},  {"atemp", GpxTextField::Temperature},
      {"speed", GpxTextField::Speed},       {"power", GpxTextField::Power},
      {"HR", GpxTextField::None},           {"Power", GpxTextField::None},
      {"PowerInWatts", GpxTextField::None}, {"wtemp", GpxTextField::None},
      {"", GpxTextField::None},             {"gpxtpx:hr", GpxTextField::None},
  };
  for (const auto& c : cases) EXPECT_EQ(map_extension_element(c.name), c.field) << c.name;
}

}  // namespace
}  // namespace km
