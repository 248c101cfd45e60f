// How the host talks to a plug-in module: every module exports the C function `c4d_main`, and
// the host calls it with these actions, in this order:
//   moduleInitSystem  once, before anything else: p1 points to the host's API version (int32),
//                     p2 to an int32 that receives the version the module was built for. The
//                     module loads its resources; 1 when it can run on this host, else 0.
//   moduleStart       once: 1 when the module started (its registrations succeeded), else 0.
//   moduleMessage     any number of times while started: p1 points to the message id (int32),
//                     p2 is the message's data. The module's answer, 1 or 0.
//   moduleEnd         once, also after a failed start. Always 1.
// After moduleEnd the host frees the objects the module registered (the plug-in registry's
// `clear`), and only then unloads the module.
//
// Thread rules: the host's main thread.
#pragma once

#include <cstdint>

namespace cinema {

inline constexpr char moduleEntryName[] = "c4d_main";

inline constexpr int32_t moduleInitSystem = 1;
inline constexpr int32_t moduleStart = 2;
inline constexpr int32_t moduleMessage = 3;
inline constexpr int32_t moduleEnd = 4;

using ModuleEntry = int32_t (*)(int32_t action, void* p1, void* p2, void* p3);

}  // namespace cinema
