// Named mappings over paging-file-backed Windows file mappings in the user's session namespace.
// The system keeps a mapping while any process holds a handle to it and removes it with the last
// one, so nothing here ever removes a name.
#include <windows.h>

#include <cstring>
#include <utility>

#include "known_folders.h"
#include "shared_memory.h"
#include "wide_text_win.h"

namespace zv::os {
namespace {

constexpr std::string_view sessionNamespace = "Local\\";
// Object names are limited to MAX_PATH characters; the namespace takes six of them.
constexpr size_t maximumNameBody = MAX_PATH - 1 - sessionNamespace.size();

// Maps `size` bytes of the mapping, or the whole mapping when `size` is 0.
uint8_t* mapView(HANDLE mapping, size_t size) {
  return static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size));
}

// The size of the view at `view`: the mapping's size rounded up to whole pages.
size_t viewSize(const uint8_t* view) {
  MEMORY_BASIC_INFORMATION region{};
  return VirtualQuery(view, &region, sizeof region) == sizeof region ? region.RegionSize : 0;
}

}  // namespace

std::string sharedMemoryObjectName(std::string_view name) {
  std::string body = environmentValue("ZV_SHM_PREFIX");
  body += name;
  for (char& c : body) {
    if (c == '/' || c == '\\') c = '_';
  }
  if (body.size() > maximumNameBody) body.resize(maximumNameBody);
  return std::string(sessionNamespace) + body;
}

std::optional<SharedMemory> SharedMemory::create(std::string_view name, size_t size) {
  if (size == 0) return std::nullopt;
  // SEC_COMMIT charges the whole size to the paging file at once, so a full one fails here.
  const auto size64 = static_cast<uint64_t>(size);
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT,
                                      static_cast<DWORD>(size64 >> 32), static_cast<DWORD>(size64),
                                      wideText(sharedMemoryObjectName(name)).c_str());
  if (!mapping) return std::nullopt;
  // A mapping still in use is handed back as it is, with its own size: a smaller one cannot be
  // mapped for `size` bytes, and a larger one is cleared so the creator starts from zeros.
  const bool alreadyExisted = GetLastError() == ERROR_ALREADY_EXISTS;
  uint8_t* data = mapView(mapping, size);
  if (!data) {
    CloseHandle(mapping);
    return std::nullopt;
  }
  if (alreadyExisted) std::memset(data, 0, size);
  SharedMemory memory;
  memory.mapping_ = mapping;
  memory.data_ = data;
  memory.size_ = size;
  memory.alreadyExisted_ = alreadyExisted;
  return memory;
}

std::optional<SharedMemory> SharedMemory::open(std::string_view name, size_t minimumSize) {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, wideText(sharedMemoryObjectName(name)).c_str());
  if (!mapping) return std::nullopt;
  // A Windows view never reaches past the mapping, so mapping it whole before measuring is safe.
  uint8_t* data = mapView(mapping, 0);
  const size_t size = data ? viewSize(data) : 0;
  if (size == 0 || size < minimumSize) {
    if (data) UnmapViewOfFile(data);
    CloseHandle(mapping);
    return std::nullopt;
  }
  SharedMemory memory;
  memory.mapping_ = mapping;
  memory.data_ = data;
  memory.size_ = size;
  return memory;
}

bool SharedMemory::writeAt(size_t offset, std::span<const uint8_t> bytes) const {
  if (offset > size_ || bytes.size() > size_ - offset) return false;
  if (!bytes.empty()) std::memcpy(data_ + offset, bytes.data(), bytes.size());
  return true;
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept { *this = std::move(other); }

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    alreadyExisted_ = std::exchange(other.alreadyExisted_, false);
  }
  return *this;
}

SharedMemory::~SharedMemory() { release(); }

void SharedMemory::release() {
  if (data_) UnmapViewOfFile(data_);
  if (mapping_) CloseHandle(mapping_);
  mapping_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace zv::os
