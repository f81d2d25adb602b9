#pragma once

// The six data channels a track point may hold beside its position and time: each stated once,
// with the name the wire and the page give it, its unit and the point's member that holds it.
// Every list of channels (those a track has, those a merge may fill, the summary's flags) is
// derived from this table, in its order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/optional_real.h"
#include "model/track.h"

namespace km {

enum class Channel { HeartRate, Cadence, Power, Temperature, Speed, Elevation };

struct ChannelSpec {
  Channel channel;
  std::string_view name;  // as the wire names it
  std::string_view unit;
  // The member that holds it: a measured value, or a counted one.
  OptionalReal TrackPoint::*real = nullptr;
  std::optional<std::uint16_t> TrackPoint::*whole = nullptr;
  // Whether an overlay merge may lend it from the other recording.
  bool overlay_fills = true;
};

inline constexpr std::array<ChannelSpec, 6> kChannels = {{
    {Channel::HeartRate, "heart_rate", "bpm", nullptr, &TrackPoint::heart_rate},
    {Channel::Cadence, "cadence", "rpm", nullptr, &TrackPoint::cadence},
    {Channel::Power, "power", "W", nullptr, &TrackPoint::power},
    {Channel::Temperature, "temperature", "°C", &TrackPoint::temperature, nullptr},
    {Channel::Speed, "speed", "m/s", &TrackPoint::speed, nullptr},
    // One recording's elevation is not another's: the barometers differ.
    {Channel::Elevation, "elevation", "m", &TrackPoint::elevation, nullptr, false},
}};
inline constexpr std::size_t kChannelCount = kChannels.size();

constexpr const ChannelSpec& channel_spec(Channel c) { return kChannels[static_cast<std::size_t>(c)]; }

// Whether the point holds a usable value of the channel: any counted value, a finite measured one.
inline bool has_channel_value(const TrackPoint& p, const ChannelSpec& c) {
  return c.real != nullptr ? has_finite(p.*c.real) : (p.*c.whole).has_value();
}

// The channel's value, or its absence, of `from` given to `to`.
inline void copy_channel_value(TrackPoint& to, const TrackPoint& from, const ChannelSpec& c) {
  if (c.real != nullptr) to.*c.real = from.*c.real;
  else to.*c.whole = from.*c.whole;
}

namespace channel_table_detail {
constexpr bool in_enum_order() {
  for (std::size_t i = 0; i < kChannels.size(); ++i) {
    if (static_cast<std::size_t>(kChannels[i].channel) != i) return false;
    if ((kChannels[i].real == nullptr) == (kChannels[i].whole == nullptr)) return false;
  }
  return true;
}
}  // namespace channel_table_detail
static_assert(channel_table_detail::in_enum_order(), "each channel has its row, in the order of the enum, and one member");

}  // namespace km
