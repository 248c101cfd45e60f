// Rotations as heading, pitch and bank (radians), the host's rotation order 6: heading about the
// Y axis, pitch about the X axis, bank about the Z axis, composed as RotY(H) * RotX(P) * RotZ(B)
// (bank applied first). Scene files give rotations in this convention too.
#pragma once

#include "host_vector.h"

namespace cinema {

// The rotation matrix of (H, P, B) (x = heading, y = pitch, z = bank), offset zero.
HostMatrix hpbToMatrix(const Vec3& hpb);

// (H, P, B) of the matrix's rotation, independent of the axes' lengths. At a pitch of ±90
// degrees bank is taken as 0 and the whole turn goes into heading.
Vec3 matrixToHpb(const HostMatrix& matrix);

// A matrix from position, rotation (H, P, B) and per-axis scale.
HostMatrix composeMatrix(const Vec3& position, const Vec3& hpb, const Vec3& scale);

}  // namespace cinema
