// The ".zva" package: a zip archive (stored entries) that the renderer opens without a live
// connection. Its entries:
//   1.zvmesh         the bundle in the sync stream's file form, every mesh included
//   zvmaterial.xml   every material's XML, UTF-8 with CR LF line ends, no byte-order mark;
//                    wrapped in <ZvMaterials_2> for property materials, bare for XML materials
//   info.json        {"instanceIdArray":["<instance>/<material>",...],"productID":"<32 hex>"}
//   textures/        the texture files the connector materials name (property materials only)
//   icon.png         a copy of the engine's thumbnailPath file (the export's document preview);
//                    absent when that is empty ("thumbnail path is empty!") or cannot be copied
//
// The instances of re-sent objects (the engine's removedInstances) are dropped first, as a sync
// cycle drops them. The content is built in a folder created fresh beside the target
// ("__zv_export_temp", with a number added when that name is taken; the target's folder is
// resolved first, so ".." parts in the target path are fine), zipped into a temporary archive
// that then replaces the target, and the folder is removed (a folder that cannot be removed is
// logged). Any failure leaves an existing target untouched, reports a short text on the standard
// error stream and returns false; the folder is then left for inspection. Never touches a folder
// it did not create.
//
// Thread: any one thread at a time per engine (the export's worker thread).
#pragma once

#include <string>

namespace Zv {

class ZvSync;

bool exportPackage(ZvSync& engine, const std::u16string& targetPath);

}  // namespace Zv
