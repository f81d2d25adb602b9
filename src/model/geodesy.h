#pragma once

namespace km {

inline constexpr double kEarthRadiusMeters = 6371008.8;
inline constexpr double kDegreesToRadians = 0.017453292519943295;

// A position in degrees with the cosine of its latitude, so that a point shared by two legs of a
// path has that cosine taken once.
struct GeoPosition {
  double lon = 0.0;
  double lat = 0.0;
  double cos_lat = 1.0;
};

GeoPosition geo_position(double lon, double lat);

// Haversine great-circle distance in metres; positions are (lon, lat) in degrees. No clamping:
// equal positions give 0.0, non-finite inputs give NaN. Both forms give the same bits for the
// same positions.
double haversine_distance(double radius, double lon1, double lat1, double lon2, double lat2);
double haversine_distance(double radius, const GeoPosition& from, const GeoPosition& to);

}  // namespace km
