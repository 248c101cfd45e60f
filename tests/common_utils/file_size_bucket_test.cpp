/*
 * Checks how a file's size becomes text for reporting: whole MiB read from disk, a threshold label
 * for that size, and whole KiB as digits. The label tests use plain numbers, while the MiB tests
 * make real files in a temporary folder.
 */
#include "file_size_bucket.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace {

// Thresholds are inclusive upper bounds: 10 gives "10" but 11 gives "15". Anything above the last
// one, from 16337316 on, is "inf".
TEST(FileSizeLabel, PicksTheFirstThresholdNotSmallerThanTheSize) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "5"},           {5, "5"},       {6, "10"},        {10, "10"},           {11, "15"},
      {16, "25"},         {105, "105"},   {106, "170"},     {10891545, "10891545"}, {10891546, "16337315"},
      {16337315, "16337315"}, {16337316, "inf"}, {UINT64_MAX, "inf"}};
  for (const auto& [sizeMiB, label] : cases) EXPECT_EQ(Zv::fileSizeLabel(sizeMiB), label) << sizeMiB << " MiB";
}

TEST(FileSizeLabel, ThresholdsFollowFiveTimesFibonacciExceptTheLast) {
  // Starts at the third entry, 15 = 5 + 10, and stops before the last, which breaks the rule and
  // is checked separately below.
  for (size_t i = 2; i + 1 < Zv::kFileSizeThresholdsMiB.size(); ++i) {
    EXPECT_EQ(Zv::kFileSizeThresholdsMiB[i], Zv::kFileSizeThresholdsMiB[i - 1] + Zv::kFileSizeThresholdsMiB[i - 2]) << i;
  }
  EXPECT_EQ(Zv::kFileSizeThresholdsMiB.back(), 16337315u);
}

TEST(KibibytesText, RoundsDownToWholeKiB) {
  EXPECT_EQ(Zv::kibibytesText(0), "0");
  EXPECT_EQ(Zv::kibibytesText(1023), "0");
  EXPECT_EQ(Zv::kibibytesText(1024), "1");
  EXPECT_EQ(Zv::kibibytesText(2047), "1");
  // 5000000 / 1024 is 4882.8, cut to 4882.
  EXPECT_EQ(Zv::kibibytesText(5'000'000), "4882");
}

TEST(FileSizeMiB, RoundsDownToWholeMiBOfRealFiles) {
  zv::test::TempDir folder;
  const std::pair<std::uintmax_t, std::uint64_t> cases[] = {
      {0, 0}, {(1u << 20) - 1, 0}, {5u << 20, 5}, {(5u << 20) + 1, 5}, {6u << 20, 6}};
  for (const auto& [bytes, mib] : cases) {
    // Sparse files: the size is what counts, not the disk space.
    const std::filesystem::path file = folder.path() / ("f" + std::to_string(bytes));
    // resize_file needs an existing file, so an empty one is created first.
    folder.write(file.filename().string(), "");
    std::filesystem::resize_file(file, bytes);
    EXPECT_EQ(Zv::fileSizeMiB(file), mib) << bytes << " bytes";
  }
}

TEST(FileSizeMiB, GivesNothingForWhatIsNotARegularFile) {
  zv::test::TempDir folder;
  EXPECT_EQ(Zv::fileSizeMiB(folder.path() / "missing.zva"), std::nullopt);
  EXPECT_EQ(Zv::fileSizeMiB(folder.path()), std::nullopt);
  EXPECT_EQ(Zv::fileSizeMiB(""), std::nullopt);
}

}  // namespace
