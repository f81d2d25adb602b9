const EARTH_RADIUS_M = 6371e3;
const RAD = Math.PI / 180;

/** Haversine distance in metres between two points given in degrees. */
export function greatCircleDistance(lat1: number, lon1: number, lat2: number, lon2: number): number {
  const phi1 = lat1 * RAD;
  const phi2 = lat2 * RAD;
  const sinHalfDPhi = Math.sin(((lat2 - lat1) * RAD) / 2);
  const sinHalfDLambda = Math.sin(((lon2 - lon1) * RAD) / 2);
  const a = sinHalfDPhi * sinHalfDPhi + Math.cos(phi1) * Math.cos(phi2) * sinHalfDLambda * sinHalfDLambda;
  return EARTH_RADIUS_M * 2 * Math.atan2(Math.sqrt(a), Math.sqrt(1 - a));
}
