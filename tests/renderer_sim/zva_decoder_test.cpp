// Reading ".zva" packages: archives built here with libzip, then decoded by the library and by
// the executable's decode-zva.
#include "zva_decoder.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "temp_dir.h"
#include "wire_bytes.h"

using nlohmann::json;
using zv::sim::decodeZva;
using zv::sim::ZvaError;
using zv::test::WireBytes;

namespace {

// The tests fill this by position, so the order of the fields is part of how they are written:
// name, content, then the flag where it differs from the default.
struct Entry {
  std::string name;
  std::string content;  // a folder when the name ends in '/'
  // A stored entry keeps its bytes as they are in the archive, so a test can find and change them
  // there. With false the entry is deflated.
  bool stored = true;
};

// Returns void because the ASSERT macros need that. A failed one leaves only this helper, and the
// calling test goes on.
void writeZip(const std::string& path, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& entry : entries) {
    if (entry.name.ends_with('/')) {
      ASSERT_GE(zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8), 0);
      continue;
    }
    // The source refers to the entry's content without copying it, and the last argument 0 keeps
    // libzip from freeing it. libzip reads the content in zip_close, so the entries must stay
    // alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  // The archive is written out here, so a failure to write it is seen at this call and not at the
  // ones before.
  ASSERT_EQ(zip_close(archive), 0);
}

// Built from a pair of iterators, so zero bytes within the data are kept.
std::string asText(const WireBytes& bytes) { return std::string(bytes.data().begin(), bytes.data().end()); }

std::string meshFile() {
  return asText(WireBytes().i32(11).wstr(u"{\"triangleCount\":1}")
                    .i32(1).wstr(u"Red").wstr(u"<M/>")
                    .i32(1).wstr(u"Tri").wstr(u"Red").floats(std::vector<float>(16, 0.5f))
                    .i32(1).wstr(u"Tri").i32(9).floats({1, 2, 3, 4, 5, 6, 7, 8, 9}).i32(0).i32(0).i32(0)
                    .i32(3).ints({0, 1, 2}));
}

// Expected back as plain text, with its CRLF line ends unchanged.
const std::string materials = "<ZvMaterials_2>\r\n<M/></ZvMaterials_2>\r\n";
const std::string info = R"({"instanceIdArray":["Tri/Red"],"productID":"0123456789ABCDEF0123456789ABCDEF"})";

// The test below reads entries 3 and 4 by index, so the order matters. The picture is 300 equal
// letters, which deflate is sure to shorten.
std::vector<Entry> goodPackage() {
  return {{"1.zvmesh", meshFile()},
          {"zvmaterial.xml", materials, false},
          {"info.json", info},
          {"textures/", ""},
          {"textures/wood.png", std::string(300, 'x'), false}};
}

}  // namespace

TEST(ZvaDecoder, ListsTheEntriesAndDecodesTheKnownOnes) {
  zv::test::TempDir dir;
  const std::string path = dir / "scene.zva";
  writeZip(path, goodPackage());

  const json out = decodeZva(path);

  ASSERT_EQ(out["entries"].size(), 5u);
  // For a stored entry the two sizes are equal.
  EXPECT_EQ(out["entries"][0], json({{"name", "1.zvmesh"}, {"size", meshFile().size()},
                                     {"compressedSize", meshFile().size()}, {"method", "stored"}}));
  EXPECT_EQ(out["entries"][3]["name"], "textures/");
  EXPECT_EQ(out["entries"][4]["method"], "deflate");
  EXPECT_LT(out["entries"][4]["compressedSize"].get<int>(), 300);
  EXPECT_EQ(out["zvmaterial.xml"], materials);
  EXPECT_EQ(out["info.json"], json::parse(info));
  const json& mesh = out["1.zvmesh"];
  EXPECT_EQ(mesh["header"], json::parse(R"({"triangleCount": 1})"));
  EXPECT_EQ(mesh["materials"], json::parse(R"([{"name": "Red", "xml": "<M/>"}])"));
  EXPECT_EQ(mesh["instances"][0]["matrix"], std::vector<float>(16, 0.5f));
  EXPECT_EQ(mesh["meshes"][0]["positionCount"], 9);
  EXPECT_EQ(mesh["meshes"][0]["positions"], json::parse("[1, 2, 3, 4, 5, 6]"));  // the first few only

  // Without the second argument the arrays were cut to six values. Full detail gives all nine.
  EXPECT_EQ(decodeZva(path, zv::sim::ArrayDetail::Full)["1.zvmesh"]["meshes"][0]["positions"].size(), 9u);
}

TEST(ZvaDecoder, ReportsMalformedPackagesWithTheirCause) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* errorPart;
  };
  // The cut at 40 bytes falls inside the header text. Version and count take 8 bytes, which leaves
  // 32 for 19 units that need 38. The added "x" is one byte behind a mesh file that is otherwise
  // complete.
  const Case cases[] = {
      {"truncated mesh file", {{"1.zvmesh", meshFile().substr(0, 40)}}, "1.zvmesh: wide string of 19 elements needs 38 bytes"},
      {"trailing bytes in the mesh file", {{"1.zvmesh", meshFile() + "x"}}, "unexpected bytes"},
      {"info that is not JSON", {{"info.json", "{\"productID\":"}}, "info.json: not JSON"},
  };
  for (const auto& c : cases) {
    zv::test::TempDir dir;
    writeZip(dir / "bad.zva", c.entries);
    try {
      // Errors met inside the mesh file must also arrive as ZvaError, with the name of the entry
      // in the message.
      decodeZva(dir / "bad.zva");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ZvaError& error) {
      EXPECT_NE(std::string(error.what()).find(c.errorPart), std::string::npos) << c.name << ": " << error.what();
    }
  }
}

TEST(ZvaDecoder, RefusesFilesThatAreNoReadableArchive) {
  zv::test::TempDir dir;
  EXPECT_THROW(decodeZva(dir / "missing.zva"), ZvaError);
  EXPECT_THROW(decodeZva(dir.write("text.zva", "this is not a zip archive")), ZvaError);

  // A stored entry whose bytes were damaged after writing: its checksum no longer matches.
  const std::string path = dir / "damaged.zva";
  writeZip(path, {{"info.json", info}});
  std::string bytes = zv::test::readFile(path);
  // Works because info.json is stored by default: its text stands readable in the archive, and
  // "productID" occurs in no entry name before it.
  const size_t at = bytes.find("productID");
  ASSERT_NE(at, std::string::npos);
  // One letter replaced by another leaves sizes and offsets as they were, so the archive still
  // opens and only the CRC-32 of the entry is wrong.
  bytes[at] = 'q';
  dir.write("damaged.zva", bytes);
  EXPECT_THROW(decodeZva(path), ZvaError);
}

TEST(DecodeZvaCommand, PrintsTheJsonOrFailsWithExitCodeOne) {
  zv::test::TempDir dir;
  writeZip(dir / "good.zva", goodPackage());
  const auto good = zv::test::runChild({ZV_RENDERER_SIM_EXE, "decode-zva", dir / "good.zva"});
  EXPECT_EQ(good.exitCode, 0);
  // Parsing the whole output also shows that nothing but the JSON is printed there.
  EXPECT_EQ(json::parse(good.output)["info.json"], json::parse(info));

  const auto bad = zv::test::runChild({ZV_RENDERER_SIM_EXE, "decode-zva", dir.write("bad.zva", "no zip")});
  EXPECT_EQ(bad.exitCode, 1);
  // On failure the output holds no partial JSON, so a caller gets either a complete document or
  // nothing.
  EXPECT_TRUE(bad.output.empty());
}
