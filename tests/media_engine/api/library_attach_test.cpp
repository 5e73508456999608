// The engine library's start-up as a program that loads it gets it: the log the library
// keeps for itself is named after the library and takes every level from 0 on. Nothing
// here sets them; the library's attach does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <link.h>
#include <string>

#include "media_engine/base/LogFile.h"

namespace {

// The address in this process of a symbol that the loaded `library` keeps hidden: its
// value in the library's symbol table (as nm reads it) plus the library's load bias.
// Null when the table has no such symbol.
void* HiddenSymbol(void* library, const std::string& name) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
  const std::string command = "nm --defined-only '" + std::string(map->l_name) + "'";
  FILE* table = popen(command.c_str(), "r");
  if (!table) return nullptr;
  char line[8192];
  void* found = nullptr;
  while (std::fgets(line, sizeof line, table)) {
    unsigned long long value = 0;
    char type = 0;
    char symbol[8192];
    if (std::sscanf(line, "%llx %c %8191s", &value, &type, symbol) == 3 && name == symbol) {
      found = reinterpret_cast<void*>(map->l_addr + static_cast<uintptr_t>(value));
    }
  }
  pclose(table);
  return found;
}

TEST(LibraryAttach, TheLogIsNamedAfterTheLibraryAndTakesEveryLevelFromZero) {
  // Twice: what an unload tears down, the next load makes again.
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    void* library = dlopen(VORPEX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto instance = reinterpret_cast<CLogFile* (*)()>(HiddenSymbol(library, "_ZN8CLogFile8InstanceEv"));
    ASSERT_NE(instance, nullptr) << "CLogFile::Instance is not in " << VORPEX_LIBRARY;
    const CLogFile* log = instance();
    EXPECT_EQ(log->Prefix(), "Vorpex");
    EXPECT_EQ(log->Threshold(), 0);
    ASSERT_EQ(dlclose(library), 0) << dlerror();
    // Unloaded, not kept: its detach has run.
    EXPECT_EQ(dlopen(VORPEX_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
  }
}

}  // namespace
