#pragma once

// The record field that carries each channel, keyed by Channel in the order of kChannels. Speed
// and elevation have an enhanced field, which this program writes, beside the legacy field that
// older devices write; reading, a valid enhanced field supersedes its legacy one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/channel.h"
#include "parser/fit/fit_wire.h"

namespace km::fit {

struct RecordChannelField {
  Channel channel;
  std::uint8_t number;
  std::optional<std::uint8_t> legacy;
};

inline constexpr std::array<RecordChannelField, kChannelCount> kRecordChannelFields = {{
    {Channel::HeartRate, record::kHeartRate, std::nullopt},
    {Channel::Cadence, record::kCadence, std::nullopt},
    {Channel::Power, record::kPower, std::nullopt},
    {Channel::Temperature, record::kTemperature, std::nullopt},
    {Channel::Speed, record::kEnhancedSpeed, record::kSpeed},
    {Channel::Elevation, record::kEnhancedAltitude, record::kAltitude},
}};

constexpr const RecordChannelField& record_channel_field(Channel c) {
  return kRecordChannelFields[static_cast<std::size_t>(c)];
}

namespace record_channel_detail {
constexpr bool in_channel_order() {
  for (std::size_t i = 0; i < kRecordChannelFields.size(); ++i) {
    if (kRecordChannelFields[i].channel != kChannels[i].channel) return false;
  }
  return true;
}
}  // namespace record_channel_detail
static_assert(record_channel_detail::in_channel_order(),
              "each channel has its record field, in the order of kChannels");

}  // namespace km::fit
