/*
 * Checks the bytes that the FIT encoder produces, from the CRC and single fields up to whole
 * files. Field constructors turn values into a number, a base type and little-endian bytes, or
 * refuse them with an export error. write_fit_message() adds a field list to the encoder, with a
 * definition in front when the layout differs from the message before, and finishing the encoder
 * gives the complete file. Small files are compared byte by byte; larger ones are read back by a
 * separate inspector.
 */
#include "parser/fit/fit_encoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "parser/fit/fit_crc.h"
#include "parser/fit/fit_wire.h"
#include "support/fit_fields.h"
#include "support/fit_writer_inspect.h"

namespace km {
namespace {

using ::testing::ElementsAre;
using namespace test;

// Takes numbers rather than a string literal, so that zero bytes and bytes above 0x7F can be
// listed plainly and none of them ends the string.
std::string bytes(std::initializer_list<unsigned> list) {
  std::string out;
  for (unsigned b : list) out.push_back(static_cast<char>(b));
  return out;
}

// Finishing takes the encoder by move, so it is not to be used afterwards. On failure the result
// is an empty string, which makes the caller's comparison fail without reading a value that is not
// there.
std::string finish(FitEncoder&& encoder) {
  Result<std::string> file = finish_fit_file(std::move(encoder));
  EXPECT_TRUE(file.ok());
  return file.ok() ? *file : std::string();
}

// The literal is split before 254 because a hex escape takes in every hex digit that follows:
// joined, the digits would become part of \x93. The three escaped bytes are an en dash in UTF-8.
constexpr const char* kEnDashRange = " is outside the FIT range (0\xE2\x80\x93" "254)";

TEST(FitCrc, MatchesTheCheckValueAndABitwiseReferenceAtEveryLengthAndSplit) {
  EXPECT_EQ(fit::fit_crc16("123456789"), 0xBB3D);
  EXPECT_EQ(fit::fit_crc16(""), 0);
  std::mt19937 rng(7);
  std::string data;
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(rng() & 0xFF));
  // The step grows with the length: every length up to 16 is tried, then wider gaps as far as 300.
  for (std::size_t n = 0; n <= data.size(); n += 1 + n / 16) {
    const std::string_view prefix(data.data(), n);
    ASSERT_EQ(fit::fit_crc16(prefix), test::reference_crc16(prefix)) << "length " << n;
    // The CRC of the first third is passed on as the start value for the rest, which must give the
    // same result as one call over the whole prefix.
    const std::size_t cut = n / 3;
    ASSERT_EQ(fit::fit_crc16(prefix.substr(cut), fit::fit_crc16(prefix.substr(0, cut))), test::reference_crc16(prefix))
        << "split at " << cut << " of " << n;
  }
}

// The folding path takes runs of 64 bytes and more, in blocks of 64 and then of 16, and leaves
// the last few bytes to the tables: lengths on either side of each of those steps, at every
// alignment of the start, with and without a CRC to continue, all give the bit-by-bit result.
TEST(FitCrc, EveryPathGivesTheBitByBitResultAtEveryLengthAlignmentAndStart) {
  std::mt19937 rng(11);
  std::string data;
  // The buffer is 64 bytes longer than the longest length, so a start offset of up to 15 still
  // leaves the view inside it.
  for (int i = 0; i < (1 << 17) + 64; ++i) data.push_back(static_cast<char>(rng() & 0xFF));
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (const std::size_t n : {511u, 512u, 513u, 1023u, 1024u, 1025u, 4096u + 17u, 65536u + 63u, 1u << 17}) {
    lengths.push_back(n);
  }
  for (const std::uint16_t start : {std::uint16_t{0}, std::uint16_t{0x0001}, std::uint16_t{0x8000}, std::uint16_t{0xBEEF}}) {
    for (const std::size_t n : lengths) {
      for (std::size_t align = 0; align < 16; ++align) {
        const std::string_view bytes(data.data() + align, n);
        ASSERT_EQ(fit::fit_crc16(bytes, start), test::reference_crc16(bytes, start))
            << "length " << n << ", offset " << align << ", start " << start;
      }
    }
  }
  const std::string_view all(data.data(), 1u << 17);
  EXPECT_EQ(fit::fit_crc16(all), test::reference_crc16(all));
  const std::string zeros(1000, '\0');
  EXPECT_EQ(fit::fit_crc16(zeros), 0);
  // Zero bytes leave a zero CRC at zero, so the check above cannot tell how many bytes were
  // processed. A start value other than zero can.
  EXPECT_EQ(fit::fit_crc16(zeros, 0x1234), test::reference_crc16(zeros, 0x1234));
}

TEST(FitEncoder, FileWithoutRecordsIsTheHeaderAndItsFileCrc) {
  // Header CRC 0x6FBA; a CRC over bytes that end in their own CRC is 0, hence the closing 00 00.
  EXPECT_EQ(finish(FitEncoder()),
            bytes({0x0E, 0x20, 0x34, 0x08, 0, 0, 0, 0, '.', 'F', 'I', 'T', 0xBA, 0x6F, 0x00, 0x00}));
}

TEST(FitEncoder, OneMessageIsItsDefinitionThenItsDataBehindTheHeader) {
  FitEncoder encoder;
  FitFieldList fields;
  push_fit_field(fields, fit_enum_field(0, 4));
  push_fit_field(fields, fit_u16_field(1, 255));
  write_fit_message(encoder, 0, fields);
  // The count covers records only, not the file header or CRC: a definition of 6 bytes plus 3 for
  // each of two fields is 12, and the data record is 1 + 1 + 2 = 4.
  EXPECT_EQ(encoder.data_size(), 16u);
  EXPECT_EQ(finish(std::move(encoder)),
            bytes({0x0E, 0x20, 0x34, 0x08, 16, 0, 0, 0, '.', 'F', 'I', 'T', 0xBB, 0x63,  // header
                   0x40, 0, 0, 0x00, 0x00, 2, 0, 1, 0x00, 1, 2, 0x84,                    // definition
                   0x00, 0x04, 0xFF, 0x00,                                               // data
                   0xD6, 0xD5}));                                                        // file CRC
}

TEST(FitEncoder, DataSizeAndBothCrcsAgreeWithTheBytesOfALargerFile) {
  FitEncoder encoder;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    FitFieldList fields;
    push_fit_field(fields, fit_u32_field(253, i * 7919u));
    push_fit_field(fields, fit_sint32_field(0, -static_cast<std::int32_t>(i)));
    // The global numbers run 20, 21, 21, 20 and so on, so the file mixes messages that need a new
    // definition with messages that reuse the last one.
    write_fit_message(encoder, static_cast<std::uint16_t>(i % 3 == 0 ? 20 : 21), fields);
  }
  const std::string file = finish(std::move(encoder));
  std::string why;
  const auto inspected = test::inspect_fit(file, &why);
  ASSERT_TRUE(inspected) << why;
  // The 16 bytes outside the declared size are the 14-byte header and the 2-byte file CRC.
  EXPECT_EQ(inspected->data_size, file.size() - 16);
  ASSERT_EQ(inspected->messages.size(), 1000u);
  EXPECT_EQ(inspected->messages[999].field(253)->u(), 999u * 7919u);
  EXPECT_EQ(inspected->messages[999].field(0)->s(), -999);
}

// Each message is a global number and whether it carries a heart rate field; the expectation is
// which messages get a definition record in front.
struct DefinitionCase {
  const char* label;
  std::vector<std::pair<std::uint16_t, bool>> messages;
  // One entry for each message, in the same order.
  std::vector<bool> defined;
};

class FitDefinitionReuse : public ::testing::TestWithParam<DefinitionCase> {};

// The encoder compares a message with the one just before it, not with all earlier layouts. In the
// sequence 21, 20, 20, 21, 20 only the third goes without a definition, although 21 and 20 were
// both defined before.
TEST_P(FitDefinitionReuse, ADefinitionPrecedesEveryChangeOfLayout) {
  FitEncoder encoder;
  for (const auto& [global, with_hr] : GetParam().messages) {
    FitFieldList fields;
    push_fit_field(fields, fit_u32_field(253, 1000));
    if (with_hr) push_fit_field(fields, fit_u8_field(3, 120, "heart rate").value());
    write_fit_message(encoder, global, fields);
  }
  const auto inspected = test::inspect_fit(finish(std::move(encoder)));
  ASSERT_TRUE(inspected);
  std::vector<bool> defined;
  for (const auto& m : inspected->messages) defined.push_back(m.defined_here);
  EXPECT_EQ(defined, GetParam().defined);
}

// The label becomes part of the test name, so it must be unique in this suite and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FitDefinitionReuse,
    ::testing::Values(DefinitionCase{"same_layout_twice", {{20, false}, {20, false}}, {true, false}},
                      DefinitionCase{"interleaved_globals",
                                     {{21, false}, {20, false}, {20, false}, {21, false}, {20, false}},
                                     {true, true, false, true, true}},
                      DefinitionCase{"field_dropped_then_back", {{20, true}, {20, false}, {20, true}, {20, true}},
                                     {true, true, true, false}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(FitEncoder, SecondMessageOfTheSameLayoutIsOnlyTheDataRecord) {
  FitEncoder encoder;
  FitFieldList fields;
  push_fit_field(fields, fit_enum_field(0, 7));
  write_fit_message(encoder, 12, fields);
  const std::size_t after_first = encoder.data_size();
  // Only the value changes; number and base type stay the same, so the definition already written
  // still fits.
  fields[0] = fit_enum_field(0, 9);
  write_fit_message(encoder, 12, fields);
  const std::string file = finish(std::move(encoder));
  // The second message starts after the 14-byte header and the first message's records. It is two
  // bytes long, a record header and the value 9, and the file CRC follows.
  EXPECT_EQ(file.substr(14 + after_first, 2), bytes({0x00, 0x09}));
  EXPECT_EQ(file.size(), 14 + after_first + 2 + 2);
}

// A definition states the size of each field, and a string is stored with its terminator. Both ab
// and cd take 3 bytes and share a definition, while abc takes 4 and needs its own.
TEST(FitEncoder, AStringOfAnotherLengthNeedsANewDefinition) {
  FitEncoder encoder;
  for (const char* name : {"ab", "cd", "abc"}) {
    FitFieldList fields;
    push_fit_field(fields, fit_string_field(3, name).value());
    write_fit_message(encoder, 12, fields);
  }
  const auto inspected = test::inspect_fit(finish(std::move(encoder)));
  ASSERT_TRUE(inspected);
  ASSERT_EQ(inspected->messages.size(), 3u);
  EXPECT_TRUE(inspected->messages[0].defined_here);
  EXPECT_FALSE(inspected->messages[1].defined_here);
  EXPECT_TRUE(inspected->messages[2].defined_here);
  EXPECT_EQ(inspected->messages[2].fields[0].bytes, std::string("abc\0", 4));
}

TEST(FitFields, FixedWidthConstructorsEncodeLittleEndianWithTheirBaseType) {
  EXPECT_EQ(fit_enum_field(0, 4), (FitField{0, 0x00, bytes({0x04})}));
  EXPECT_EQ(fit_u16_field(2, 0x1234), (FitField{2, 0x84, bytes({0x34, 0x12})}));
  EXPECT_EQ(fit_u32_field(253, 0x89ABCDEF), (FitField{253, 0x86, bytes({0xEF, 0xCD, 0xAB, 0x89})}));
  EXPECT_EQ(fit_sint32_field(0, -2), (FitField{0, 0x85, bytes({0xFE, 0xFF, 0xFF, 0xFF})}));
  EXPECT_EQ(fit_sint32_field(1, std::numeric_limits<std::int32_t>::min()),
            (FitField{1, 0x85, bytes({0x00, 0x00, 0x00, 0x80})}));
}

TEST(FitFields, ByteFieldTakes0To254AndNamesTheValueWhenRefusing) {
  EXPECT_EQ(fit_u8_field(3, 0, "heart rate").value(), (FitField{3, 0x02, bytes({0x00})}));
  EXPECT_EQ(fit_u8_field(3, 254, "heart rate").value(), (FitField{3, 0x02, bytes({0xFE})}));
  // 255 is the invalid value of a uint8 field, so it cannot be written as a reading. 256 and 65535
  // show that the value is checked before it is narrowed to a byte, where 256 would turn into 0.
  for (std::uint16_t refused : {255, 256, 65535}) {
    const Result<FitField> f = fit_u8_field(4, refused, "cadence");
    ASSERT_FALSE(f.ok()) << refused;
    EXPECT_EQ(f.error(), AppError::export_error(std::string("cadence") + kEnDashRange));
  }
}

struct ScaledCase {
  double value;
  double scale;
  double offset;
  std::optional<std::uint32_t> expected;  // absent: refused
};

class FitScaledField : public ::testing::TestWithParam<ScaledCase> {};

// The stored number is (value + offset) * scale, rounded. An elevation of 0 with scale 5 and
// offset 500 is stored as 2500.
TEST_P(FitScaledField, RoundsHalfAwayFromZeroAndRefusesWhatUint32CannotHold) {
  const ScaledCase& c = GetParam();
  const Result<FitField> f = fit_scaled_u32_field(5, c.value, c.scale, c.offset, "elevation");
  if (!c.expected) {
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error(), AppError::export_error("elevation is outside the FIT range"));
    return;
  }
  ASSERT_TRUE(f.ok()) << f.error().message();
  EXPECT_EQ(f->base_type, 0x86);
  EXPECT_EQ(f->number, 5);
  ASSERT_EQ(f->bytes.size(), 4u);
  // Goes through std::uint8_t because char may be signed: a byte of 0xFE would otherwise widen to
  // 0xFFFFFFFE and spoil the sum.
  const auto u = [&](int i) { return std::uint32_t{static_cast<std::uint8_t>(f->bytes[i])}; };
  EXPECT_EQ(u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24, *c.expected);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, FitScaledField,
    ::testing::Values(ScaledCase{0.0, 5, 500, 2500},            // offset applies before the scale
                      ScaledCase{-500.0, 5, 500, 0},            //
                      ScaledCase{-500.1, 5, 500, std::nullopt},  // -0.5 rounds away to -1
                      ScaledCase{0.0025, 1000, 0, 3},           // 2.5 rounds away from zero
                      ScaledCase{-0.0004, 1000, 0, 0},          // -0.4 rounds to (negative) zero
                      ScaledCase{-0.004, 1000, 0, std::nullopt},  //
                      ScaledCase{4294967294.0, 1, 0, 4294967294u},
                      ScaledCase{4294967294.4, 1, 0, 4294967294u},
                      ScaledCase{4294967294.5, 1, 0, std::nullopt},  // rounds to the invalid value
                      ScaledCase{42949672.95, 100, 0, std::nullopt},
                      ScaledCase{1e300, 1000, 0, std::nullopt},  // far beyond uint32: no UB cast
                      ScaledCase{kNaN, 1, 0, std::nullopt}, ScaledCase{kInf, 1, 0, std::nullopt},
                      ScaledCase{-kInf, 1, 0, std::nullopt}));

TEST(FitFields, StringIsItsBytesAndATerminatorOfAtMost255Bytes) {
  EXPECT_EQ(fit_string_field(3, "").value(), (FitField{3, 0x07, std::string(1, '\0')}));
  const std::string name254(254, 'x');
  EXPECT_EQ(fit_string_field(3, name254)->bytes, name254 + '\0');
  // The limit and the stored size count bytes, not characters: this name has 17 characters in 19
  // bytes, because each accented letter takes two, and is stored in 20.
  const std::string utf8 = "Col du T\xC3\xA9l\xC3\xA9graphe";
  EXPECT_EQ(fit_string_field(3, utf8)->bytes.size(), utf8.size() + 1);

  const AppError refused = AppError::export_error(
      "FIT names must be at most 254 UTF-8 bytes and contain no null characters");
  // A null inside the name would end it early for a reader, so it is refused even when it is the
  // whole name, while an empty name is accepted. The explicit length keeps the null in the second
  // string.
  for (const std::string& bad : {std::string(255, 'x'), std::string("a\0b", 3), std::string(1, '\0')}) {
    const Result<FitField> f = fit_string_field(3, bad);
    ASSERT_FALSE(f.ok()) << bad.size();
    EXPECT_EQ(f.error(), refused);
  }
}

}  // namespace
}  // namespace km
