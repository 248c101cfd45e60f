// The module's dynamic symbol table, read from the file: it defines the entry c4d_main for the
// host and nothing else, so that nothing in it binds to, or is bound by, a same-named symbol of
// the host or of another module.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// `size` bytes at `offset` of the file; throws when the file is shorter.
std::string readRange(std::ifstream& file, uint64_t offset, uint64_t size) {
  std::string bytes(size, '\0');
  file.seekg(static_cast<std::streamoff>(offset));
  if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) throw std::runtime_error("truncated ELF file");
  return bytes;
}

template <typename T>
T readAt(std::ifstream& file, uint64_t offset) {
  T value;
  std::memcpy(&value, readRange(file, offset, sizeof(T)).data(), sizeof(T));
  return value;
}

// The names the 64-bit ELF file defines in its dynamic symbol table for others to bind to (global,
// weak or unique binding); the undefined ones it needs from others are left out. Only the headers
// and the two tables are read: a module with debug information is large.
std::vector<std::string> definedDynamicSymbols(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const auto header = readAt<Elf64_Ehdr>(file, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error(path + " is no 64-bit ELF file");
  const auto section = [&](uint64_t index) {
    return readAt<Elf64_Shdr>(file, header.e_shoff + index * header.e_shentsize);
  };
  std::vector<std::string> names;
  for (uint64_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbolSection = section(i);
    if (symbolSection.sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr stringSection = section(symbolSection.sh_link);
    const std::string symbols = readRange(file, symbolSection.sh_offset, symbolSection.sh_size);
    const std::string strings = readRange(file, stringSection.sh_offset, stringSection.sh_size);
    for (size_t offset = 0; offset + sizeof(Elf64_Sym) <= symbols.size(); offset += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, symbols.data() + offset, sizeof symbol);
      const unsigned binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF) continue;
      if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
      if (symbol.st_name >= strings.size()) throw std::runtime_error("symbol name outside the string table");
      names.emplace_back(strings.c_str() + symbol.st_name);  // the string's own terminator ends the last name
    }
  }
  return names;
}

TEST(ModuleExports, TheEntryIsTheOnlySymbolTheModuleDefinesForOthers) {
  EXPECT_EQ(definedDynamicSymbols(ZV_MODULE), std::vector<std::string>{"c4d_main"});
}

}  // namespace
