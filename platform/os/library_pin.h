// Keeping a shared library in memory for the rest of the process.
//
// A library that leaves a thread of its own running after its last call returned (libcurl's name
// lookup, abandoned at a time-out) must not be unloaded under that thread, or the thread would
// run on in unmapped code. Pinning it keeps it loaded however often it is unloaded later.
#pragma once

namespace zv::os {

// Pins the shared library (the module, on Windows) whose code or data holds `address`. False when
// no loaded library holds it or the system refuses.
bool pinLibraryHolding(const void* address);

}  // namespace zv::os
