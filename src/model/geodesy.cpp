/*
 * Measures great-circle distances by the haversine formula; the form taking plain degrees builds
 * two positions and hands them to the other, so both follow the same arithmetic.
 */
#include "model/geodesy.h"

#include <cmath>

namespace km {

GeoPosition geo_position(double lon, double lat) { return {lon, lat, std::cos(lat * kDegreesToRadians)}; }

double haversine_distance(double radius, const GeoPosition& from, const GeoPosition& to) {
  const double dphi = (to.lat - from.lat) * kDegreesToRadians * 0.5;
  const double dlambda = (to.lon - from.lon) * kDegreesToRadians * 0.5;
  const double s_phi = std::sin(dphi);
  const double s_lambda = std::sin(dlambda);
  // The cosines are taken as stored, so each must match its position's latitude.
  const double a = s_phi * s_phi + from.cos_lat * to.cos_lat * s_lambda * s_lambda;
  return 2.0 * std::asin(std::sqrt(a)) * radius;
}

double haversine_distance(double radius, double lon1, double lat1, double lon2, double lat2) {
  return haversine_distance(radius, geo_position(lon1, lat1), geo_position(lon2, lat2));
}

}  // namespace km
