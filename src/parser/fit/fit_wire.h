#pragma once

// Wire constants of the FIT protocol and profile as this program reads and writes them. Each
// number is named here once; readers and writers refer to these names, never to bare numbers.

#include <cstdint>

namespace km::fit {

// ---- File frame ----------------------------------------------------------------------------

inline constexpr std::uint8_t kHeaderSize = 14;         // header with its own CRC
inline constexpr std::uint8_t kHeaderSizeNoCrc = 12;    // older header without a CRC
inline constexpr std::uint8_t kProtocolVersion = 0x20;  // 2.0
inline constexpr std::uint16_t kProfileVersion = 2100;
inline constexpr char kFileSignature[4] = {'.', 'F', 'I', 'T'};
inline constexpr std::uint32_t kHeaderProtocolOffset = 1;
inline constexpr std::uint32_t kHeaderProfileOffset = 2;
inline constexpr std::uint32_t kHeaderDataSizeOffset = 4;
inline constexpr std::uint32_t kHeaderSignatureOffset = 8;
inline constexpr std::uint32_t kHeaderCrcOffset = 12;
inline constexpr std::uint32_t kCrcSize = 2;  // the file CRC that follows the data

// ---- Record headers ------------------------------------------------------------------------

inline constexpr std::uint8_t kRecordHeaderCompressedTime = 0x80;
inline constexpr std::uint8_t kRecordHeaderDefinition = 0x40;
inline constexpr std::uint8_t kRecordHeaderDeveloperData = 0x20;
inline constexpr std::uint8_t kRecordHeaderLocalTypeMask = 0x0F;
inline constexpr std::uint8_t kRecordHeaderData = 0x00;
inline constexpr std::uint8_t kArchitectureLittleEndian = 0;
inline constexpr std::uint8_t kArchitectureBigEndian = 1;

// ---- Definition records: offsets from the record header ---------------------------------------

inline constexpr std::uint32_t kDefinitionReservedOffset = 1;
inline constexpr std::uint32_t kDefinitionArchitectureOffset = 2;
inline constexpr std::uint32_t kDefinitionGlobalOffset = 3;  // 2 bytes, in the record's byte order
inline constexpr std::uint32_t kDefinitionFieldCountOffset = 5;
inline constexpr std::uint32_t kDefinitionFieldsOffset = 6;  // the field definitions follow
// Each field definition, and each developer field definition after the developer count.
inline constexpr std::uint32_t kFieldDefinitionSize = 3;
inline constexpr std::uint32_t kFieldDefinitionNumberOffset = 0;
inline constexpr std::uint32_t kFieldDefinitionSizeOffset = 1;
inline constexpr std::uint32_t kFieldDefinitionBaseTypeOffset = 2;

// ---- Time ----------------------------------------------------------------------------------

// FIT timestamps count whole seconds since 1989-12-31T00:00:00Z.
inline constexpr std::int64_t kEpochUnixSeconds = 631065600;
inline constexpr std::uint32_t kMaxTimestamp = 0xFFFFFFFEu;  // 0xFFFFFFFF means invalid

// ---- Base types ----------------------------------------------------------------------------

namespace base {
inline constexpr std::uint8_t kEnum = 0x00;
inline constexpr std::uint8_t kSint8 = 0x01;
inline constexpr std::uint8_t kUint8 = 0x02;
inline constexpr std::uint8_t kSint16 = 0x83;
inline constexpr std::uint8_t kUint16 = 0x84;
inline constexpr std::uint8_t kSint32 = 0x85;
inline constexpr std::uint8_t kUint32 = 0x86;
inline constexpr std::uint8_t kString = 0x07;
inline constexpr std::uint8_t kFloat32 = 0x88;
inline constexpr std::uint8_t kFloat64 = 0x89;
inline constexpr std::uint8_t kUint8z = 0x0A;
inline constexpr std::uint8_t kUint16z = 0x8B;
inline constexpr std::uint8_t kUint32z = 0x8C;
inline constexpr std::uint8_t kByte = 0x0D;
inline constexpr std::uint8_t kSint64 = 0x8E;
inline constexpr std::uint8_t kUint64 = 0x8F;
inline constexpr std::uint8_t kUint64z = 0x90;
}  // namespace base

// Invalid sentinels: the value of each base type that means "no value".
namespace invalid {
inline constexpr std::uint8_t kEnum = 0xFF;
inline constexpr std::int8_t kSint8 = 0x7F;
inline constexpr std::uint8_t kUint8 = 0xFF;
inline constexpr std::int16_t kSint16 = 0x7FFF;
inline constexpr std::uint16_t kUint16 = 0xFFFF;
inline constexpr std::int32_t kSint32 = 0x7FFFFFFF;
inline constexpr std::uint32_t kUint32 = 0xFFFFFFFFu;
inline constexpr std::uint8_t kUint8z = 0x00;
inline constexpr std::uint16_t kUint16z = 0x0000;
inline constexpr std::uint32_t kUint32z = 0x00000000u;
inline constexpr std::uint8_t kByte = 0xFF;
inline constexpr std::int64_t kSint64 = 0x7FFFFFFFFFFFFFFFll;
inline constexpr std::uint64_t kUint64 = 0xFFFFFFFFFFFFFFFFull;
inline constexpr std::uint64_t kUint64z = 0;
}  // namespace invalid

// ---- Global message numbers ----------------------------------------------------------------

namespace mesg {
inline constexpr std::uint16_t kFileId = 0;
inline constexpr std::uint16_t kSport = 12;
inline constexpr std::uint16_t kSession = 18;
inline constexpr std::uint16_t kLap = 19;
inline constexpr std::uint16_t kRecord = 20;
inline constexpr std::uint16_t kEvent = 21;
inline constexpr std::uint16_t kDeviceInfo = 23;
inline constexpr std::uint16_t kCourse = 31;
inline constexpr std::uint16_t kActivity = 34;
}  // namespace mesg

// ---- Field definition numbers, per message -------------------------------------------------

// Fields common to many messages.
inline constexpr std::uint8_t kFieldTimestamp = 253;
inline constexpr std::uint8_t kFieldMessageIndex = 254;

namespace file_id {
inline constexpr std::uint8_t kType = 0;
inline constexpr std::uint8_t kManufacturer = 1;
inline constexpr std::uint8_t kProduct = 2;
inline constexpr std::uint8_t kTimeCreated = 4;
}  // namespace file_id

namespace device_info {
inline constexpr std::uint8_t kTimestamp = kFieldTimestamp;
inline constexpr std::uint8_t kDeviceIndex = 0;
inline constexpr std::uint8_t kManufacturer = 2;
inline constexpr std::uint8_t kProduct = 4;
inline constexpr std::uint8_t kProductName = 27;
}  // namespace device_info

namespace sport {
inline constexpr std::uint8_t kSport = 0;
inline constexpr std::uint8_t kSubSport = 1;
inline constexpr std::uint8_t kName = 3;
}  // namespace sport

namespace event {
inline constexpr std::uint8_t kTimestamp = kFieldTimestamp;
inline constexpr std::uint8_t kEvent = 0;
inline constexpr std::uint8_t kEventType = 1;
}  // namespace event

namespace record {
inline constexpr std::uint8_t kTimestamp = kFieldTimestamp;
inline constexpr std::uint8_t kPositionLat = 0;
inline constexpr std::uint8_t kPositionLong = 1;
inline constexpr std::uint8_t kAltitude = 2;
inline constexpr std::uint8_t kHeartRate = 3;
inline constexpr std::uint8_t kCadence = 4;
inline constexpr std::uint8_t kDistance = 5;
inline constexpr std::uint8_t kSpeed = 6;
inline constexpr std::uint8_t kPower = 7;
inline constexpr std::uint8_t kCompressedSpeedDistance = 8;
inline constexpr std::uint8_t kTemperature = 13;
inline constexpr std::uint8_t kEnhancedSpeed = 73;
inline constexpr std::uint8_t kEnhancedAltitude = 78;
}  // namespace record

// lap and session share their first six fields' numbers.
namespace lap {
inline constexpr std::uint8_t kMessageIndex = kFieldMessageIndex;
inline constexpr std::uint8_t kTimestamp = kFieldTimestamp;
inline constexpr std::uint8_t kStartTime = 2;
inline constexpr std::uint8_t kTotalElapsedTime = 7;
inline constexpr std::uint8_t kTotalTimerTime = 8;
inline constexpr std::uint8_t kTotalDistance = 9;
}  // namespace lap

namespace session {
inline constexpr std::uint8_t kMessageIndex = kFieldMessageIndex;
inline constexpr std::uint8_t kTimestamp = kFieldTimestamp;
inline constexpr std::uint8_t kStartTime = 2;
inline constexpr std::uint8_t kSport = 5;
inline constexpr std::uint8_t kSubSport = 6;
inline constexpr std::uint8_t kTotalElapsedTime = 7;
inline constexpr std::uint8_t kTotalTimerTime = 8;
inline constexpr std::uint8_t kTotalDistance = 9;
inline constexpr std::uint8_t kFirstLapIndex = 25;
inline constexpr std::uint8_t kNumLaps = 26;
}  // namespace session

namespace course {
inline constexpr std::uint8_t kSport = 4;
inline constexpr std::uint8_t kName = 5;
inline constexpr std::uint8_t kSubSport = 7;  // 6 is capabilities
}  // namespace course

namespace activity {
inline constexpr std::uint8_t kTimestamp = kFieldTimestamp;
inline constexpr std::uint8_t kTotalTimerTime = 0;
inline constexpr std::uint8_t kNumSessions = 1;
inline constexpr std::uint8_t kType = 2;
}  // namespace activity

// ---- Profile values ------------------------------------------------------------------------

namespace file_type {
inline constexpr std::uint8_t kActivity = 4;
inline constexpr std::uint8_t kCourse = 6;
}  // namespace file_type

namespace manufacturer {
inline constexpr std::uint16_t kDevelopment = 255;
}  // namespace manufacturer

namespace event_value {
inline constexpr std::uint8_t kTimer = 0;
}  // namespace event_value

namespace event_type {
inline constexpr std::uint8_t kStart = 0;
inline constexpr std::uint8_t kStop = 1;
inline constexpr std::uint8_t kStopAll = 4;
inline constexpr std::uint8_t kStopDisable = 8;
inline constexpr std::uint8_t kStopDisableAll = 9;
}  // namespace event_type

namespace activity_type {
inline constexpr std::uint8_t kManual = 0;
}  // namespace activity_type

namespace sport_value {
inline constexpr std::uint8_t kGeneric = 0;
inline constexpr std::uint8_t kRunning = 1;
inline constexpr std::uint8_t kCycling = 2;
inline constexpr std::uint8_t kSwimming = 5;
inline constexpr std::uint8_t kWalking = 11;
inline constexpr std::uint8_t kCrossCountrySkiing = 12;
inline constexpr std::uint8_t kAlpineSkiing = 13;
inline constexpr std::uint8_t kHiking = 17;
}  // namespace sport_value

namespace sub_sport_value {
inline constexpr std::uint8_t kGeneric = 0;
inline constexpr std::uint8_t kIndoorCycling = 6;
inline constexpr std::uint8_t kEBikeFitness = 28;
inline constexpr std::uint8_t kEBikeMountain = 47;
inline constexpr std::uint8_t kVirtualActivity = 58;
}  // namespace sub_sport_value

}  // namespace km::fit
