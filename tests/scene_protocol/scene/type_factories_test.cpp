// The type-code factories: every code makes its kind and reads exactly its record; any other code
// fails with the family's text after reading only the four bytes of the code.
#include "scene_samples.h"
#include "wire/read_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes a base reference, yet the serialize of the actual kind runs, and the record it writes
// begins with the type code that the factories read.
template <class T>
std::string written(const T& object) {
  std::ostringstream out;
  object.serialize(out);
  return out.str();
}

TEST(TypeFactoriesTest, EveryCodeMakesItsKindAndReadsTheWholeRecord) {
  // This scene supplies one object of each kind and keeps them alive through the loops. Entities
  // are compared by type and path, assets and constraints by equals().
  auto scene = zv::test::fullScene();
  for (const auto& entity : scene->entities) {
    std::istringstream in(written(*entity));
    const auto made = ms::Entity::create(in);
    EXPECT_EQ(made->getType(), entity->getType());
    EXPECT_EQ(made->path, entity->path);
    // End of input shows that the factory consumed the full record, not just enough to fill the
    // fields compared above.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << entity->path;
  }
  for (const auto& asset : scene->assets) {
    std::istringstream in(written(*asset));
    const auto made = ms::Asset::create(in);
    EXPECT_TRUE(made->equals(*asset)) << asset->name;
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << asset->name;
  }
  for (const auto& constraint : scene->constraints) {
    std::istringstream in(written(*constraint));
    const auto made = ms::Constraint::create(in);
    EXPECT_TRUE(made->equals(*constraint)) << constraint->path;
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << constraint->path;
  }
}

struct UnknownCode {
  const char* family;
  std::int32_t code;
  // Returns void so that the three factories, whose result types differ, fit one table; the
  // lambdas drop whatever was made.
  std::function<void(std::istream&)> create;
  const char* error;
};

TEST(TypeFactoriesTest, UnknownCodesFailAfterReadingOnlyTheCode) {
  const auto entity = [](std::istream& in) { ms::Entity::create(in); };
  const auto asset = [](std::istream& in) { ms::Asset::create(in); };
  const auto constraint = [](std::istream& in) { ms::Constraint::create(in); };
  const std::vector<UnknownCode> cases = {
      {"entity", 0, entity, "Entity::create() failed"},
      {"entity", 7, entity, "Entity::create() failed"},
      {"entity", -1, entity, "Entity::create() failed"},
      {"asset", 0, asset, "Asset::create() failed"},
      {"asset", 6, asset, "Asset::create() failed"},
      {"constraint", 0, constraint, "Constraint::create() failed"},
      {"constraint", 6, constraint, "Constraint::create() failed"},
  };
  for (const auto& c : cases) {
    std::string bytes(reinterpret_cast<const char*>(&c.code), 4);
    bytes += std::string(64, '\0');
    std::istringstream in(bytes);
    try {
      c.create(in);
      ADD_FAILURE() << c.family << " accepted code " << c.code;
    } catch (const mu::ReadError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    // The 64 zeros after the code give a factory something to read, so reading on would move the
    // position past 4. tellg() gives -1 on a failed stream, so 4 also shows that the stream is
    // still usable.
    EXPECT_EQ(in.tellg(), 4) << c.family << " code " << c.code;
  }
}

TEST(TypeFactoriesTest, AShortCodeFailsWithReadError) {
  // The explicit length keeps the zero byte, where a plain C string would end after the first. The
  // three inputs hold two, none and one of the four code bytes.
  std::istringstream entity(std::string("\x01\x00", 2));
  EXPECT_THROW(ms::Entity::create(entity), mu::ReadError);
  std::istringstream asset("");
  EXPECT_THROW(ms::Asset::create(asset), mu::ReadError);
  std::istringstream constraint(std::string("\x02", 1));
  EXPECT_THROW(ms::Constraint::create(constraint), mu::ReadError);
}

}  // namespace
