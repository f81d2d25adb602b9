#pragma once

namespace km {

inline constexpr double kEarthRadiusMeters = 6371008.8;
inline constexpr double kDegreesToRadians = 0.017453292519943295;

// Haversine great-circle distance in metres; positions are (lon, lat) in degrees. No clamping:
// equal positions give 0.0, non-finite inputs give NaN.
double haversine_distance(double radius, double lon1, double lat1, double lon2, double lat2);

}  // namespace km
