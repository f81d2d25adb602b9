#include "parser/fit/fit_sport.h"

#include <array>

#include "model/ascii.h"
#include "parser/fit/fit_wire.h"

namespace km {
namespace {

namespace sport = fit::sport_value;
namespace sub = fit::sub_sport_value;

struct SportRow {
  std::string_view activity;
  std::string_view other_name;  // another activity type the writer takes for it; empty: none
  std::string_view sport_name;  // the profile's names of the values
  std::string_view sub_sport_name;  // empty: any sub-sport
  FitSport values;
};

// The reader takes the first row of the sport and sub-sport, so a row of one sub-sport stands
// before the row of its sport's others; the writer takes the first row of the activity.
constexpr std::array<SportRow, 11> kSports = {{
    {"Virtual Ride", "", "cycling", "virtual_activity", {sport::kCycling, sub::kVirtualActivity}},
    {"Virtual Ride", "", "cycling", "indoor_cycling", {sport::kCycling, sub::kIndoorCycling}},
    {"E-Bike Ride", "", "cycling", "e_bike_fitness", {sport::kCycling, sub::kEBikeFitness}},
    {"E-Bike Ride", "", "cycling", "e_bike_mountain", {sport::kCycling, sub::kEBikeMountain}},
    {"Run", "running", "running", "", {sport::kRunning, sub::kGeneric}},
    {"Ride", "cycling", "cycling", "", {sport::kCycling, sub::kGeneric}},
    {"Walk", "walking", "walking", "", {sport::kWalking, sub::kGeneric}},
    {"Hike", "hiking", "hiking", "", {sport::kHiking, sub::kGeneric}},
    {"Swim", "swimming", "swimming", "", {sport::kSwimming, sub::kGeneric}},
    {"Ski", "skiing", "alpine_skiing", "", {sport::kAlpineSkiing, sub::kGeneric}},
    {"Ski", "", "cross_country_skiing", "", {sport::kCrossCountrySkiing, sub::kGeneric}},
}};

}  // namespace

std::optional<std::string_view> fit_activity_for(std::string_view sport_name, std::string_view sub_sport_name) {
  if (sport_name.empty()) return std::nullopt;
  for (const SportRow& row : kSports) {
    if (row.sport_name == sport_name && (row.sub_sport_name.empty() || row.sub_sport_name == sub_sport_name)) {
      return row.activity;
    }
  }
  return "Other";
}

FitSport fit_sport_for(const std::optional<std::string>& activity_type) {
  if (activity_type) {
    for (const SportRow& row : kSports) {
      if (equals_ascii_nocase(*activity_type, row.activity) ||
          (!row.other_name.empty() && equals_ascii_nocase(*activity_type, row.other_name))) {
        return row.values;
      }
    }
  }
  return {sport::kGeneric, sub::kGeneric};
}

}  // namespace km
