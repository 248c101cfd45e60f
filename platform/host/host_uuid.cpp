// Ids of the host's UUID service. The deterministic stream is SplitMix64: the state advances by
// the golden-ratio constant 0x9E3779B97F4A7C15 per draw and each draw is mixed by two
// multiply-xorshift rounds; two draws fill the 16 bytes (most significant byte first), then the
// version nibble (byte 6, high half) is set to 4 and the variant bits (byte 8, top two) to 10.
#include "host_uuid.h"

#include "host_utf8.h"
#include "os/guid.h"

namespace cinema {

namespace {

uint64_t splitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void putBigEndian(uint64_t value, uint8_t* out) {
  for (int i = 7; i >= 0; --i, value >>= 8) out[i] = static_cast<uint8_t>(value);
}

std::optional<Uuid::Bytes> fromSystem() {
  const std::optional<zv::os::Guid> guid = zv::os::createGuid();
  if (!guid) return std::nullopt;
  // The GUID's fields in RFC 4122 byte order: data1, data2, data3 big-endian, then data4.
  Uuid::Bytes bytes{};
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(guid->data1 >> (24 - 8 * i));
  bytes[4] = static_cast<uint8_t>(guid->data2 >> 8);
  bytes[5] = static_cast<uint8_t>(guid->data2);
  bytes[6] = static_cast<uint8_t>(guid->data3 >> 8);
  bytes[7] = static_cast<uint8_t>(guid->data3);
  for (size_t i = 0; i < guid->data4.size(); ++i) bytes[8 + i] = guid->data4[i];
  return bytes;
}

}  // namespace

bool Uuid::CreateId() {
  const std::optional<Bytes> bytes = uuidService().next();
  if (!bytes) return false;
  bytes_ = *bytes;
  return true;
}

String Uuid::ToString() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[bytes_[i] >> 4];
    text += digits[bytes_[i] & 0x0F];
  }
  return stringOf(text);
}

void UuidService::useSystem() {
  std::lock_guard lock(mutex_);
  scripted_.clear();
  state_.reset();
}

void UuidService::seed(uint64_t seed) {
  std::lock_guard lock(mutex_);
  state_ = seed;
}

void UuidService::script(const std::vector<Uuid>& ids) {
  std::lock_guard lock(mutex_);
  scripted_.insert(scripted_.end(), ids.begin(), ids.end());
}

std::optional<Uuid::Bytes> UuidService::next() {
  std::lock_guard lock(mutex_);
  if (!scripted_.empty()) {
    const Uuid id = scripted_.front();
    scripted_.pop_front();
    return id.bytes();
  }
  if (state_) return fromSeed();
  return fromSystem();
}

Uuid::Bytes UuidService::fromSeed() {
  Uuid::Bytes bytes{};
  putBigEndian(splitMix64(*state_), bytes.data());
  putBigEndian(splitMix64(*state_), bytes.data() + 8);
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  return bytes;
}

UuidService& uuidService() {
  static UuidService instance;
  return instance;
}

}  // namespace cinema
