#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace km {

// The activities of a Track and the FIT sports that stand for them, in one table that the FIT
// reader and the FIT writer both read.
struct FitSport {
  std::uint8_t sport;
  std::uint8_t sub_sport;
};

// The activity type that a FIT sport and sub-sport give, by the profile's names of their values
// ("cycling", "virtual_activity"): "Run", "Ride", "Virtual Ride", "E-Bike Ride", "Walk", "Hike",
// "Swim", "Ski", or "Other" for any other named sport. Empty when `sport` is empty.
std::optional<std::string_view> fit_activity_for(std::string_view sport, std::string_view sub_sport);

// The FIT sport that the writer stores for an activity type: the table's row of that activity
// (ASCII case-insensitive), or of its other written name ("running", "cycling", ...); generic
// and generic for any other type and for none.
FitSport fit_sport_for(const std::optional<std::string>& activity_type);

}  // namespace km
