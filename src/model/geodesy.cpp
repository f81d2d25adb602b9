#include "model/geodesy.h"

#include <cmath>

namespace km {

double haversine_distance(double radius, double lon1, double lat1, double lon2, double lat2) {
  const double dphi = (lat2 - lat1) * kDegreesToRadians * 0.5;
  const double dlambda = (lon2 - lon1) * kDegreesToRadians * 0.5;
  const double s_phi = std::sin(dphi);
  const double s_lambda = std::sin(dlambda);
  const double a = s_phi * s_phi + std::cos(lat1 * kDegreesToRadians) * std::cos(lat2 * kDegreesToRadians) * s_lambda * s_lambda;
  return 2.0 * std::asin(std::sqrt(a)) * radius;
}

}  // namespace km
