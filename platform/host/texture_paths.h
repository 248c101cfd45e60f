// Where the host finds a texture's file: a material names an image by a path that may be
// absolute, relative to the document, or stale (made on another machine), and the host looks for
// it in a fixed order of folders.
//
// For a name N in a document in folder D, with a suggested folder S and the texture locations
// L1..Ln, the first existing regular file of these wins:
//   1. N itself, when absolute;
//   2. N relative: D/N, D/tex/N, S/N, L1/N ... Ln/N;
//   3. N's bare file name B (the text after the last separator): D/B, D/tex/B, S/B, L1/B ... Ln/B.
// Both '/' and '\' separate the folders of N (documents made on Windows carry backslashes). Empty
// folders are skipped. A name is refused outright when it is empty, holds a NUL anywhere, or its
// bare name holds a character a file name cannot (below 32, 127, : * ? " < > |); step 2 is
// skipped when only a folder name holds one ("C:\maps\wood.jpg" is still found by its bare name).
//
// Texture locations are the host's preference, one list for the whole process (not a setting of
// a document). Any thread may resolve; the list is guarded.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "host_filename.h"

namespace cinema {

// The existing file the host loads for the texture `name`, or nothing when none is found or the
// name is refused. `documentFolder` is the document's folder (parameter 1012; empty for a document
// never saved), `suggestedFolder` a further folder the caller knows of (may be empty).
std::optional<Filename> resolveTexturePath(const Filename& name, const Filename& documentFolder,
                                           const Filename& suggestedFolder = Filename());

class TextureLocations {
 public:
  // Replaces the list; the folders are searched in this order.
  void set(std::vector<Filename> folders);
  std::vector<Filename> folders() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Filename> folders_;
};

TextureLocations& textureLocations();

}  // namespace cinema
