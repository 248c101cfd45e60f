// Heading, pitch and bank to a matrix and back (host_rotation.h).
//
// The host's coordinates are left-handed, so each angle turns by the left-hand rule: a positive
// pitch raises the Z axis towards +Y, a positive heading turns it towards -X. With c and s the
// cosine and sine of each angle, M = RotY(H) * RotX(P) * RotZ(B) has the axes
//
//   x = (cB cH - sB sP sH,  -sB cP,  cB sH + sB sP cH)
//   y = (sB cH + cB sP sH,  cB cP,   sB sH - cB sP cH)
//   z = (-cP sH,            sP,      cP cH)
//
// so z gives heading and pitch, and the y components of x and y give bank. At cP = 0 only the
// sum (or difference) of H and B is defined; x = (cos(H +/- B), 0, sin(H +/- B)) then gives it
// as a heading with bank 0.
#include "host_rotation.h"

#include <cmath>

namespace cinema {

namespace {

// Below this cosine of the pitch (about 6e-11 degrees off ±90) heading and bank are one turn.
constexpr double gimbalLimit = 1e-12;

HostMatrix rotationY(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {{}, {c, 0, s}, {0, 1, 0}, {-s, 0, c}};
}

HostMatrix rotationX(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {{}, {1, 0, 0}, {0, c, -s}, {0, s, c}};
}

HostMatrix rotationZ(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {{}, {c, -s, 0}, {s, c, 0}, {0, 0, 1}};
}

// A zero axis stays zero: it carries no direction to recover.
Vec3 normalized(const Vec3& v) {
  const double size = length(v);
  return size > 0 ? v * (1.0 / size) : v;
}

}  // namespace

HostMatrix hpbToMatrix(const Vec3& hpb) { return rotationY(hpb.x) * rotationX(hpb.y) * rotationZ(hpb.z); }

Vec3 matrixToHpb(const HostMatrix& matrix) {
  const Vec3 x = normalized(matrix.x);
  const Vec3 y = normalized(matrix.y);
  const Vec3 z = normalized(matrix.z);
  const double cosPitch = std::hypot(z.x, z.z);
  // atan2 rather than asin keeps the pitch exact near ±90 degrees.
  const double pitch = std::atan2(z.y, cosPitch);
  if (cosPitch < gimbalLimit) return {std::atan2(x.z, x.x), pitch, 0};
  return {std::atan2(-z.x, z.z), pitch, std::atan2(-x.y, y.y)};
}

HostMatrix composeMatrix(const Vec3& position, const Vec3& hpb, const Vec3& scale) {
  HostMatrix matrix = hpbToMatrix(hpb);
  matrix.off = position;
  matrix.x = matrix.x * scale.x;
  matrix.y = matrix.y * scale.y;
  matrix.z = matrix.z * scale.z;
  return matrix;
}

}  // namespace cinema
