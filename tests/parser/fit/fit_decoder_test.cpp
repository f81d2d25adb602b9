/*
 * Builds small FIT files in memory and checks what FitDecoder makes of them, from framing and
 * checksums up to named and scaled values. The decoder is driven by repeated read_next() calls,
 * which consume the input view and report one object at a time; after a data message its raw form
 * can be inspected, edited or decoded. Definitions stay in the decoder between calls, so the order
 * of the records and the moment of a reset matter. Two faster routes, counting records by framing
 * and reading single fields, are held to the results of full decoding.
 */
#include "parser/fit/fit_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "parser/fit/fit_crc.h"
#include "parser/fit/fit_profile.h"
#include "support/fit_test_builder.h"

namespace km::fit {
namespace {

namespace b = test::fit;
using ::testing::StartsWith;

constexpr std::uint16_t kNoProfileMessage = 0xFF00;  // a manufacturer-range number the profile leaves unnamed

// Every object of `bytes` (one file, decoded without resets), with the decoded data messages.
struct Decoded {
  std::vector<FitObject> objects;
  std::vector<DecodedMessage> messages;
  // Text of the first failure; the objects and messages gathered before it are kept.
  std::optional<std::string> error;
};

// Each pass relies on read_next() to shorten the view, which ends the loop when nothing is left.
// One decoder serves the whole input and is not reset, so in chained files a later one can use the
// definitions of an earlier one.
Decoded decode_all(std::string_view bytes) {
  Decoded out;
  FitDecoder decoder;
  while (!bytes.empty()) {
    const auto object = decoder.read_next(bytes);
    if (!object) {
      out.error = object.error().message();
      return out;
    }
    out.objects.push_back(object.value());
    if (object.value() == FitObject::kDataMessage) {
      DecodedMessage m;
      EXPECT_TRUE(decoder.decode(decoder.raw_message(), m).ok());
      out.messages.push_back(std::move(m));
    }
  }
  return out;
}

// Wraps a definition and one data message in a file and returns the decoded message. If none was
// decoded it returns an empty message, so the caller's checks on the field count fail instead of
// front() being called on an empty vector.
DecodedMessage decode_one(const b::Msg& msg) {
  const Decoded d = decode_all(b::file(msg.both()));
  EXPECT_EQ(d.error, std::nullopt);
  return d.messages.empty() ? DecodedMessage{} : d.messages.front();
}

TEST(FitDecoderObjects, ReadsHeaderDefinitionDataAndCrcInOrder) {
  const std::string bytes = b::file(b::file_id().both() + b::record(1, 2, 3).both(), {.header_size = 12});
  FitDecoder decoder;
  std::string_view rest = bytes;
  std::vector<FitObject> objects;
  while (!rest.empty()) {
    const auto object = decoder.read_next(rest);
    ASSERT_TRUE(object.ok()) << object.error().message();
    objects.push_back(object.value());
    if (object.value() == FitObject::kFileHeader) {
      EXPECT_EQ(decoder.header().header_size, 12);
      EXPECT_EQ(decoder.header().protocol_version, 0x20);
      EXPECT_EQ(decoder.header().profile_version, 2100);
      // The declared size covers the records alone: the 14 bytes taken off are the 12-byte header
      // and the 2-byte file CRC.
      EXPECT_EQ(decoder.header().data_size, bytes.size() - 14);
    }
  }
  EXPECT_EQ(objects, (std::vector<FitObject>{FitObject::kFileHeader, FitObject::kDefinition, FitObject::kDataMessage,
                                             FitObject::kDefinition, FitObject::kDataMessage, FitObject::kFileCrc}));
}

TEST(FitDecoderObjects, DefinitionsCarryIntoTheNextFileUnlessReset) {
  const std::string first = b::file(b::record(1, 1, 100).both(2));
  // This file holds a data message for local type 2 without defining it, so it can be read only
  // with the definition left over from the first file.
  const std::string second = b::file(b::record(2, 2, 200).data(2));
  EXPECT_EQ(decode_all(first + second).messages.size(), 2u);

  FitDecoder decoder;
  std::string_view rest = first;
  while (!rest.empty()) ASSERT_TRUE(decoder.read_next(rest).ok());
  decoder.reset();
  rest = second;
  ASSERT_TRUE(decoder.read_next(rest).ok());
  const auto data = decoder.read_next(rest);
  ASSERT_FALSE(data.ok());
  // The offset runs on through the chain, and reset() does not set it back: the first file takes
  // 44 bytes and the second header 14, which puts the data message at byte 58.
  EXPECT_EQ(data.error().message(), "a data message uses local message type 2, which has no definition, at byte 58");
}

TEST(FitDecoderObjects, StandaloneFramingErrors) {
  // The cases damage one sound file in one place each. Changing a header byte also makes the
  // header CRC wrong, so the size and signature errors expected here show that those checks come
  // before the CRC check.
  const std::string sound = b::file(b::file_id().both());
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"short_header", sound.substr(0, 11), "the file header is cut short at byte 0"},
      {"cut_file", sound.substr(0, sound.size() - 1),
       "the file ends before the data and CRC that its header declares at byte 0"},
      {"bad_size", b::set_byte(sound, 0, 16), "the file header declares a size of 16 bytes, where FIT headers have 12 or 14, at byte 0"},
      {"no_signature", b::set_byte(sound, 9, 'f'), "the file header lacks the \".FIT\" signature at byte 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_all(c.bytes).error, c.error);
  }
}

TEST(FitDecoderObjects, CrcMismatchTextsNameBothValues) {
  std::string bytes = b::file(b::file_id().both());
  // Bytes 12 and 13 hold the header CRC with the low byte first, so 0x34 0x12 is reported as
  // 0x1234.
  bytes[12] = 0x34;
  bytes[13] = 0x12;
  const std::uint16_t computed = fit_crc16(std::string_view(bytes).substr(0, 12));
  const auto d = decode_all(bytes);
  ASSERT_TRUE(d.error);
  EXPECT_THAT(*d.error, StartsWith("header CRC mismatch (stored 0x1234, computed 0x"));
  // Only the length is compared, with ABCD standing in for any four digits, which pins the padding
  // of the computed value and the byte offset at the end.
  EXPECT_EQ(d.error->size(), std::string("header CRC mismatch (stored 0x1234, computed 0xABCD) at byte 0").size());
  // Makes sure that the planted value is not the right CRC by chance, in which case there would be
  // no mismatch to report.
  EXPECT_NE(computed, 0x1234);
}

struct ValueCase {
  const char* name;
  std::uint8_t base_type;
  std::string bytes;  // little-endian
  FitValue expected;
};

TEST(FitDecoderValues, BaseTypesAndTheirInvalidValues) {
  // Bytes that contain a zero are given with an explicit length, since a plain literal would end
  // at the first zero. Signed types reserve their largest value, so -32768 is valid for sint16
  // while 0x7FFF is not; the z types reserve zero, so 255 is valid for uint8z. Text ends at its
  // first zero byte, and a broken UTF-8 sequence becomes U+FFFD: in C3 28 the second byte does not
  // continue the first and survives as a parenthesis.
  const ValueCase cases[] = {
      {"enum", b::kEnum, "\x05", std::uint64_t{5}},
      {"enum_invalid", b::kEnum, "\xFF", FitInvalid{}},
      {"sint8", b::kSint8, "\xFE", std::int64_t{-2}},
      {"sint8_invalid", b::kSint8, "\x7F", FitInvalid{}},
      {"uint8_invalid", b::kUint8, "\xFF", FitInvalid{}},
      {"uint8z_zero_invalid", b::kUint8z, std::string("\x00", 1), FitInvalid{}},
      {"uint8z", b::kUint8z, "\xFF", std::uint64_t{255}},
      {"sint16", b::kSint16, std::string("\x00\x80", 2), std::int64_t{-32768}},
      {"sint16_invalid", b::kSint16, "\xFF\x7F", FitInvalid{}},
      {"uint16", b::kUint16, "\x34\x12", std::uint64_t{0x1234}},
      {"uint16_invalid", b::kUint16, "\xFF\xFF", FitInvalid{}},
      {"uint16z_invalid", 0x8B, std::string("\x00\x00", 2), FitInvalid{}},
      {"sint32", b::kSint32, "\xFF\xFF\xFF\xFF", std::int64_t{-1}},
      {"sint32_invalid", b::kSint32, "\xFF\xFF\xFF\x7F", FitInvalid{}},
      {"uint32_invalid", b::kUint32, "\xFF\xFF\xFF\xFF", FitInvalid{}},
      {"uint32z_invalid", 0x8C, std::string("\x00\x00\x00\x00", 4), FitInvalid{}},
      {"float32", b::kFloat32, std::string("\x00\x00\xC0\x3F", 4), 1.5},
      {"float32_invalid", b::kFloat32, "\xFF\xFF\xFF\xFF", FitInvalid{}},
      {"float64", b::kFloat64, std::string("\x00\x00\x00\x00\x00\x00\x04\xC0", 8), -2.5},
      {"sint64", 0x8E, "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", std::int64_t{-2}},
      {"sint64_invalid", 0x8E, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", FitInvalid{}},
      {"uint64_invalid", b::kUint64, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", FitInvalid{}},
      {"uint64z_invalid", 0x90, std::string(8, '\0'), FitInvalid{}},
      {"byte", b::kByte, "\x07", std::uint64_t{7}},
      {"byte_invalid", b::kByte, "\xFF", FitInvalid{}},
      {"size_not_a_multiple", b::kUint16, "\x01\x02\x03", FitInvalid{}},
      {"base_type_without_endian_bit", 0x04, "\x34\x12", std::uint64_t{0x1234}},
      {"string", b::kString, std::string("ab\0c", 4), std::string("ab")},
      {"empty_string", b::kString, std::string("\0\0", 2), std::string()},
      {"string_bad_utf8", b::kString, "\xC3(", std::string("\xEF\xBF\xBD(")},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The profile names neither this message nor its field 9, so the value arrives without scaling
    // or naming and shows the base type's own reading.
    const DecodedMessage m = decode_one(b::Msg(kNoProfileMessage).raw(9, c.base_type, c.bytes));
    ASSERT_EQ(m.fields.size(), 1u);
    EXPECT_EQ(m.kind, "unknown");
    EXPECT_EQ(m.fields[0].name, "unknown");
    EXPECT_EQ(m.fields[0].value, c.expected);
  }
}

TEST(FitDecoderValues, BigEndianMatchesLittleEndian) {
  // Field 4 is written twice with different values, so five entries go in and four are expected.
  // 0xFFFFFF85 is -123 as a sint32, and the 64-bit pattern is the double 100.0.
  const auto build = [](bool big) {
    return b::Msg(kNoProfileMessage, big).field(1, b::kUint16, 0xBEEF, 2).field(2, b::kSint32, 0xFFFFFF85, 4)
        .field(3, b::kFloat64, 0x4059000000000000ull, 8).field(4, b::kUint16, 0x0102, 2).field(4, b::kUint16, 0x0304, 2);
  };
  const DecodedMessage little = decode_one(build(false));
  const DecodedMessage big = decode_one(build(true));
  ASSERT_EQ(little.fields.size(), 4u) << "a repeated field number keeps its first entry";
  ASSERT_EQ(big.fields.size(), 4u);
  for (std::size_t i = 0; i < little.fields.size(); ++i) EXPECT_EQ(big.fields[i].value, little.fields[i].value);
  // The loop above would also pass if both byte orders were misread in the same way, so the values
  // themselves are pinned here.
  EXPECT_EQ(little.fields[0].value, FitValue(std::uint64_t{0xBEEF}));
  EXPECT_EQ(little.fields[1].value, FitValue(std::int64_t{-123}));
  EXPECT_EQ(little.fields[2].value, FitValue(100.0));
  EXPECT_EQ(little.fields[3].value, FitValue(std::uint64_t{0x0102}));
}

TEST(FitDecoderValues, Arrays) {
  // Field 1 holds 1, the invalid value 0xFFFF and 3. It stays an array of three because some
  // elements are valid, while field 2, with two invalid elements, collapses to a single
  // FitInvalid.
  const DecodedMessage m = decode_one(b::Msg(kNoProfileMessage)
                                          .raw(1, b::kUint16, std::string("\x01\x00\xFF\xFF\x03\x00", 6))
                                          .raw(2, b::kUint16, "\xFF\xFF\xFF\xFF")
                                          .raw(3, b::kByte, "\x01\x02"));
  ASSERT_EQ(m.fields.size(), 3u);
  const auto* array = std::get_if<FitArray>(&m.fields[0].value);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->count, 3u);
  EXPECT_EQ(array->base_type, b::kUint16);
  EXPECT_EQ(m.fields[1].value, FitValue(FitInvalid{})) << "an array of invalid values only";
  EXPECT_TRUE(std::holds_alternative<FitArray>(m.fields[2].value));
  // An array has no single number to offer, even when some of its elements are valid.
  EXPECT_EQ(fit_value_to_f64(m.fields[0].value), std::nullopt);
}

TEST(FitDecoderProfile, NamesUnitsAndEnumerations) {
  const DecodedMessage id = decode_one(b::file_id(4, 1, 1000));
  EXPECT_EQ(id.kind, "file_id");
  ASSERT_EQ(id.fields.size(), 4u);
  EXPECT_EQ(id.fields[0].name, "type");
  EXPECT_EQ(id.fields[0].value, FitValue(std::string("activity")));
  EXPECT_EQ(id.fields[1].name, "manufacturer");
  EXPECT_EQ(id.fields[1].value, FitValue(std::string("garmin")));
  EXPECT_EQ(id.fields[3].name, "time_created");
  // FIT counts seconds from its own epoch, 631065600 in Unix time, so a stored 1000 is 631066600.
  EXPECT_EQ(id.fields[3].value, FitValue(TimeValue::from_unix(631065600 + 1000).value()));

  // A value without a name in the profile is kept as its number, so it is not lost to the caller.
  EXPECT_EQ(decode_one(b::file_id(222)).fields[0].value, FitValue(std::uint64_t{222})) << "unnamed file type";
  const DecodedMessage event = decode_one(b::timer_event(9));
  EXPECT_EQ(event.fields[0].value, FitValue(std::string("timer")));
  EXPECT_EQ(event.fields[1].value, FitValue(std::string("stop_disable_all")));
  const DecodedMessage sport = decode_one(b::sport(2, 58));
  EXPECT_EQ(sport.fields[0].value, FitValue(std::string("cycling")));
  EXPECT_EQ(sport.fields[1].value, FitValue(std::string("virtual_activity")));

  // Fields are expected in the order of the definition, not by number. Altitude is raw / 5 - 500,
  // so 2505 gives 1 m; speed divides by 1000 and distance by 100. Temperature and power have no
  // scale and stay integers, and 65534 is a valid power because only 65535 is the invalid value of
  // uint16.
  const DecodedMessage rec = decode_one(b::Msg(20).u16(2, 2505).u16(6, 1234).u32(5, 12345).s8(13, -3).u16(7, 65534));
  ASSERT_EQ(rec.fields.size(), 5u);
  EXPECT_EQ(rec.fields[0].name, "altitude");
  EXPECT_EQ(rec.fields[0].value, FitValue(2505 / 5.0 - 500));
  EXPECT_EQ(rec.fields[1].name, "speed");
  EXPECT_EQ(rec.fields[1].value, FitValue(1.234));
  EXPECT_EQ(rec.fields[2].name, "distance");
  EXPECT_EQ(rec.fields[2].value, FitValue(123.45));
  EXPECT_EQ(rec.fields[3].name, "temperature");
  EXPECT_EQ(rec.fields[3].value, FitValue(std::int64_t{-3}));
  EXPECT_EQ(rec.fields[4].name, "power");
  EXPECT_EQ(rec.fields[4].value, FitValue(std::uint64_t{65534}));
  EXPECT_EQ(decode_one(b::Msg(23).u8(0, 1)).kind, "device_info");
}

// The base type in the file decides how the count is read, whatever width the profile gives the
// field. All ones in a signed type is -1, one second before the epoch, or 631065599 in Unix time.
// The counts past every instant are not the invalid values of their types: they become FitInvalid
// because no TimeValue can hold the sum with the epoch.
TEST(FitDecoderProfile, DateTimesOfEveryWidth) {
  const auto epoch = [](std::int64_t s) { return FitValue(TimeValue::from_unix(631065600 + s).value()); };
  struct Case {
    const char* name;
    std::uint8_t base_type;
    std::uint64_t bits;
    int size;
    FitValue expected;
  } cases[] = {
      {"uint32", b::kUint32, 1000, 4, epoch(1000)},
      {"uint16", b::kUint16, 7, 2, epoch(7)},
      {"sint32_before_epoch", b::kSint32, 0xFFFFFFFF, 4, epoch(-1)},
      {"sint64_before_epoch", 0x8E, ~std::uint64_t{0}, 8, epoch(-1)},
      {"sint64_past_every_instant", 0x8E, 0x7FFFFFFFFFFFFFBDull, 8, FitInvalid{}},
      {"uint64_past_every_instant", b::kUint64, 0xFFFFFFFFFFFFFFF0ull, 8, FitInvalid{}},
      {"sint64_most_negative", 0x8E, 0x8000000000000000ull, 8, FitInvalid{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedMessage m = decode_one(b::Msg(0).field(4, c.base_type, c.bits, c.size));
    ASSERT_EQ(m.fields.size(), 1u);
    EXPECT_EQ(m.fields[0].name, "time_created");
    EXPECT_EQ(m.fields[0].value, c.expected);
  }
}

TEST(FitDecoderProfile, EnumerationNamesAreThePublishedSpelling) {
  struct Case {
    ValueKind kind;
    std::uint64_t value;
    std::optional<std::string_view> name;
  } cases[] = {
      {ValueKind::kFile, 4, "activity"},           {ValueKind::kFile, 6, "course"},
      {ValueKind::kFile, 2, "settings"},           {ValueKind::kSport, 13, "alpine_skiing"},
      {ValueKind::kSport, 12, "cross_country_skiing"}, {ValueKind::kSubSport, 28, "e_bike_fitness"},
      {ValueKind::kSubSport, 47, "e_bike_mountain"}, {ValueKind::kSubSport, 6, "indoor_cycling"},
      {ValueKind::kManufacturer, 255, "development"}, {ValueKind::kManufacturer, 2, "garmin_fr405_antfs"},
      {ValueKind::kEvent, 0, "timer"},             {ValueKind::kEventType, 4, "stop_all"},
      {ValueKind::kEventType, 8, "stop_disable"},  {ValueKind::kFile, 250, std::nullopt},
      {ValueKind::kNumber, 1, std::nullopt},
  };
  // The same number means different things by kind: 4 is activity as a file type but stop_all as
  // an event type. Without a name, or for a plain number, the lookup gives nullopt.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(profile_enum_name(c.kind, c.value), c.name);
  }
}

TEST(FitDecoderRecords, DeveloperFieldsAreSkipped) {
  // The five developer bytes yield no field, but the decoder must still step over them. If it lost
  // count, field 2 or the messages that follow would be read from the wrong place.
  const b::Msg msg = b::Msg(kNoProfileMessage).u16(1, 7).developer(0, 0, "\x11\x22\x33\x44\x55").u8(2, 9);
  const Decoded d = decode_all(b::file(msg.both() + msg.data() + b::Msg(kNoProfileMessage).u8(1, 3).both()));
  ASSERT_EQ(d.error, std::nullopt);
  ASSERT_EQ(d.messages.size(), 3u);
  EXPECT_EQ(d.messages[1].fields.size(), 2u);
  EXPECT_EQ(d.messages[1].fields[1].value, FitValue(std::uint64_t{9}));
  EXPECT_EQ(d.messages[2].fields[0].value, FitValue(std::uint64_t{3}));
}

TEST(FitDecoderRecords, CompressedTimestampBeforeAnyFullTimestampCountsFromZero) {
  const b::Msg msg = b::Msg(kNoProfileMessage).u8(1, 1);
  // The compressed header carries a local type and a 5-bit time offset instead of a timestamp
  // field. With no earlier timestamp to build on, offset 17 gives second 17 of the FIT epoch, and
  // the decoder appends it after the one stored field.
  const Decoded d = decode_all(b::file(msg.definition(3) + msg.compressed(3, 17)));
  ASSERT_EQ(d.messages.size(), 1u);
  ASSERT_EQ(d.messages[0].fields.size(), 2u);
  EXPECT_EQ(d.messages[0].fields[1].name, "timestamp");
  EXPECT_EQ(d.messages[0].fields[1].value, FitValue(TimeValue::from_unix(631065600 + 17).value()));
}

TEST(FitDecoderRecords, RawMessageFindRemoveInvalid) {
  const std::string bytes = b::file(b::Msg(20).u16(2, 0xFFFF).u32(78, 100).u16(6, 5).both());
  FitDecoder decoder;
  std::string_view rest = bytes;
  // The three reads are the file header, the definition and the data message; the raw message is
  // there to use after the third.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(decoder.read_next(rest).ok());
  RawMessage& raw = decoder.raw_message();
  EXPECT_EQ(raw.global_number(), 20);
  ASSERT_NE(raw.find(2), nullptr);
  EXPECT_TRUE(raw.is_invalid(*raw.find(2)));
  EXPECT_FALSE(raw.is_invalid(*raw.find(78)));
  raw.remove(2);
  // Removing a number that the message does not have must leave it unchanged, as the count of two
  // below confirms.
  raw.remove(99);
  EXPECT_EQ(raw.find(2), nullptr);
  DecodedMessage m;
  // decode() works on the raw message as edited, so altitude is gone and the remaining fields keep
  // their order.
  ASSERT_TRUE(decoder.decode(raw, m).ok());
  ASSERT_EQ(m.fields.size(), 2u);
  EXPECT_EQ(m.fields[0].name, "enhanced_altitude");
  EXPECT_EQ(m.fields[1].name, "speed");
}

TEST(FitDecoderRecords, DefinitionCutByDataEndIsAnOverrun) {
  std::string records = b::file_id().both() + b::record(1, 1).definition(1);
  // The cut is made before file() adds the header and CRC, so the framing is sound and the failure
  // comes from the last definition, which needs four bytes more than the declared data holds.
  records.resize(records.size() - 4);
  EXPECT_EQ(decode_all(b::file(records)).error, "value error: FIT data overruns its declared length");
}

// The record messages the decoder finds in `bytes`, reset between chained files as the reader
// does; empty when decoding fails anywhere.
std::optional<std::uint64_t> records_by_decoding(std::string_view bytes) {
  FitDecoder decoder;
  std::uint64_t records = 0;
  while (!bytes.empty()) {
    const auto object = decoder.read_next(bytes);
    if (!object) return std::nullopt;
    if (object.value() == FitObject::kFileCrc) decoder.reset();
    // The global number of the current data message is enough here, so the message is not decoded.
    if (object.value() == FitObject::kDataMessage && decoder.data_global_number() == mesg::kRecord) ++records;
  }
  return records;
}

// Counting by the framing finds every record the decoder finds, whatever the headers, byte order,
// developer fields and redefinitions; a buffer cut anywhere counts no more than the whole, and
// exactly what decodes when the cut falls between files.
TEST(FitDecoderCounting, CountsTheRecordsThatDecodingFinds) {
  const b::Msg with_developer = b::record(1, 2, 100).developer(0, 0, "\x11\x22\x33");
  const b::Msg big_endian = b::Msg(mesg::kRecord, true).u32(253, 200).s32(0, 5).s32(1, 6);
  const b::Msg other = b::Msg(kNoProfileMessage).u16(1, 7);
  // Six records: three of with_developer (both, data, compressed) and three of big_endian. The two
  // messages of other must be stepped over without being counted. Compressed headers have two bits
  // for the local type, which is why types 1 and 2 are used with them.
  const std::string first = b::file(b::file_id().both() + with_developer.both(1) + with_developer.data(1) +
                                    with_developer.compressed(1, 3) + other.both(1) + other.data(1) +
                                    big_endian.both(2) + big_endian.compressed(2, 9) + big_endian.data(2));
  // Three more records, behind a 12-byte header without a CRC of its own. Local type 15 is the
  // highest that an ordinary record header can name.
  const std::string second = b::file(big_endian.both(0) + b::record(3, 4).both(15) + b::record(3, 4).data(15),
                                     {.header_size = 12});
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t records;
    bool decodes;
  } cases[] = {
      {"empty", "", 0, true},
      {"no_records", b::file(b::file_id().both() + other.both()), 0, true},
      {"first", first, 6, true},
      {"second", second, 3, true},
      {"chained", first + second, 9, true},
      {"undefined_local_type", b::file(b::record(1, 1).both() + b::record(1, 1).data(3) + b::record(1, 1).data()), 1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the undefined_local_type case the length of the second message is unknown, so counting
    // stops there: it returns the 1 found before it and leaves out the record after it, whereas
    // decoding reports a failure.
    EXPECT_EQ(count_data_messages(c.bytes, mesg::kRecord), c.records);
    EXPECT_EQ(records_by_decoding(c.bytes), c.decodes ? std::optional<std::uint64_t>(c.records) : std::nullopt);
  }
  const std::string chained = first + second;
  for (std::size_t n = 0; n <= chained.size(); ++n) {
    const std::string_view cut(chained.data(), n);
    EXPECT_LE(count_data_messages(cut, mesg::kRecord), 9u) << "cut at " << n;
    if (n == first.size()) {
      EXPECT_EQ(count_data_messages(cut, mesg::kRecord), 6u);
    }
  }
  // The same walk counts any message type: these two are the both() and data() of other in the
  // first file.
  EXPECT_EQ(count_data_messages(chained, kNoProfileMessage), 2u);
}

// The field readers of FieldAccess must give exactly what decode() gives, for every shape a file
// can declare: each case is one message of one field, read both ways.
TEST(FitDecoderFieldAccess, AgreesWithDecode) {
  struct Case {
    std::uint16_t global;
    std::uint8_t number;
    std::uint8_t base_type;
    std::string bytes;  // as stored, in the message's byte order
    bool big_endian = false;
  };
  // Copies the bit pattern of the number, so NaN and negative zero reach the file as given. The
  // bytes are little-endian, so these helpers suit the cases that leave big_endian false.
  const auto f32 = [](float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return b::le(bits, 4);
  };
  const auto f64 = [](double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return b::le(bits, 8);
  };
  // The cases vary the stored shape while the profile's idea of the field stays the same. Altitude
  // 3000 reads as 3000 / 5 - 500 = 100, and the float 612.5 goes through the same scale to -377.5.
  // Three bytes cannot hold a sint32, and a field of no bytes is still present but has no value.
  const std::vector<Case> cases = {
      {20, 0, b::kSint32, b::le(0x20000000, 4)},                 // position_lat as declared
      {20, 0, b::kSint32, b::le(0x7FFFFFFF, 4)},                 // its invalid value
      {20, 0, b::kSint32, b::be(0xF0000000, 4), true},           // negative, big-endian
      {20, 0, b::kSint16, b::le(0x8000, 2)},                     // another width than the profile's
      {20, 0, b::kUint64, b::le(0x123456789ABCDEFull, 8)},       // 64-bit
      {20, 0, b::kSint32, b::le(5, 4) + b::le(6, 4)},            // an array
      {20, 0, b::kSint32, b::le(0x7FFFFFFF, 4) + b::le(0x7FFFFFFF, 4)},  // an array of invalid values
      {20, 0, b::kSint32, b::le(1, 3)},                          // not a whole element
      {20, 0, b::kSint32, ""},                                   // no bytes
      {20, 0, b::kString, "ab"},                                 // a text
      {20, 0, b::kString, std::string(1, '\0')},                 // an empty text
      {20, 2, b::kUint16, b::le(3000, 2)},                       // altitude: scale and offset
      {20, 2, b::kUint16, b::be(3000, 2), true},
      {20, 2, b::kFloat32, f32(612.5f)},                         // a float, scaled
      {20, 2, b::kFloat32, f32(std::nanf(""))},                  // NaN that is not the invalid value
      {20, 2, b::kFloat32, b::le(0xFFFFFFFF, 4)},                // the float's invalid value
      {20, 2, b::kFloat64, f64(-0.0)},
      {20, 2, b::kFloat64, f64(HUGE_VAL)},
      {20, 13, b::kSint8, b::le(0xF6, 1)},                       // temperature -10
      {20, 3, b::kUint8, b::le(0xFF, 1)},                        // heart rate invalid
      {20, 3, b::kUint8z, b::le(0, 1)},                          // the z type's invalid value
      {20, 73, b::kUint32, b::le(5432, 4)},                      // enhanced_speed
      {20, 253, b::kUint32, b::le(1000000000, 4)},               // timestamp
      {20, 253, b::kUint32, b::be(1000000000, 4), true},
      {20, 253, b::kSint32, b::le(0xFFFFFFF0, 4)},               // a signed count before the epoch
      {20, 253, b::kFloat32, f32(5.0f)},                         // a float timestamp is a number
      {20, 253, b::kUint64, b::le(0xFFFFFFFFFFFFFFF0ull, 8)},    // a count no instant matches
      {0, 0, b::kEnum, b::le(4, 1)},                             // file type named "activity"
      {0, 0, b::kEnum, b::le(200, 1)},                           // a value the profile does not name
      {0, 0, b::kSint8, b::le(4, 1)},                            // a signed enumeration stays a number
      {0, 1, b::kUint16, b::be(255, 2), true},                   // manufacturer, big-endian
      {kNoProfileMessage, 7, b::kUint16, b::le(77, 2)},          // a message the profile does not name
      {kNoProfileMessage, 7, b::kFloat64, f64(2.5)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    const std::string bytes = b::file(b::Msg(c.global, c.big_endian).raw(c.number, c.base_type, c.bytes).both());
    FitDecoder decoder;
    std::string_view rest = bytes;
    for (int objects = 0; objects < 3; ++objects) ASSERT_TRUE(decoder.read_next(rest).ok());
    // Finds where the field lies by its number. The readers below take this access together with
    // the bytes of the same data message, since the access alone holds no value to read.
    const std::optional<FieldAccess> access = decoder.data_field(c.number);
    ASSERT_TRUE(access.has_value());
    // The message has one field, so the next number must be absent. The cast is needed because
    // adding to a std::uint8_t gives an int.
    EXPECT_EQ(decoder.data_field(static_cast<std::uint8_t>(c.number + 1)), std::nullopt);
    const std::string_view record = decoder.data_record();
    RawMessage& raw = decoder.raw_message();
    ASSERT_NE(raw.find(c.number), nullptr);
    EXPECT_EQ(fit_field_invalid(*access, record), raw.is_invalid(*raw.find(c.number)));
    DecodedMessage m;
    ASSERT_TRUE(decoder.decode(raw, m).ok());
    ASSERT_FALSE(m.fields.empty());
    const FitValue& value = m.fields[0].value;
    const std::optional<double> expected = fit_value_to_f64(value);
    const std::optional<double> number = fit_field_number(*access, record);
    // Whether there is a number at all must agree first: an array, a text or an invalid value has
    // none by either route.
    ASSERT_EQ(number.has_value(), expected.has_value());
    // NaN differs from itself, so it is left out of the comparison. Since -0.0 equals 0.0, the
    // sign bit is compared as well.
    if (expected && !std::isnan(*expected)) {
      EXPECT_EQ(*number, *expected);
      EXPECT_EQ(std::signbit(*number), std::signbit(*expected));
    }
    // This reader folds three outcomes into NaN: no number, a stored NaN and an infinity. A caller
    // can then test one double instead of an optional.
    const double finite = fit_field_finite_or_nan(*access, record);
    if (expected && std::isfinite(*expected)) {
      EXPECT_EQ(finite, *expected);
    } else {
      EXPECT_TRUE(std::isnan(finite));
    }
    // A time is expected only where decode() made a TimeValue; for other values, such as a
    // timestamp stored as a float, the reader must return nullopt.
    const auto* time = std::get_if<TimeValue>(&value);
    EXPECT_EQ(fit_field_time(*access, record), time ? std::optional<TimeValue>(*time) : std::nullopt);
  }
}

TEST(FitDecoderRecords, DataMessageReadsAsReadAfterItsLocalTypeIsRedefined) {
  // Local type 0 is defined for message 20, used once and then redefined for message 21, with no
  // data message after the second definition.
  const std::string bytes = b::file(b::Msg(20).u16(3, 0x1234).both(0) + b::Msg(21).e(0, 0).definition(0));
  FitDecoder decoder;
  std::string_view rest = bytes;
  for (int objects = 0; objects < 3; ++objects) ASSERT_TRUE(decoder.read_next(rest).ok());
  const std::uint64_t first = decoder.data_definition_id();
  ASSERT_EQ(decoder.read_next(rest).value(), FitObject::kDefinition);
  // The message is first looked at after the redefinition, so its number, fields and bytes must
  // still come from the definition it was read with. Reading it through the new definition of
  // local type 0 would report message 21.
  RawMessage& raw = decoder.raw_message();
  EXPECT_EQ(raw.global_number(), 20);
  ASSERT_EQ(raw.fields().size(), 1u);
  EXPECT_EQ(raw.fields()[0].number, 3);
  EXPECT_EQ(raw.fields()[0].bytes, b::le(0x1234, 2));
  EXPECT_NE(first, 0u);
}

}  // namespace
}  // namespace km::fit
