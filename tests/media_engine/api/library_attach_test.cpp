// The engine library's start-up, seen by a program that loads it: the log the library
// keeps for itself is named after the library and takes every level from 0 on. Nothing
// here sets them; the library's attach does.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <sstream>
#include <string>

#include "media_engine/base/LogFile.h"
#include "tests/support/test_support.h"

namespace {

// The address in this process of a symbol that the loaded `library` keeps hidden: its
// value in the library's symbol table (as nm reads it) plus the library's load bias.
// Null when the table has no such symbol.
void* HiddenSymbol(void* library, const std::string& name) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
  std::string table;
  if (qortest::RunCapture("nm --defined-only '" + std::string(map->l_name) + "'", &table) != 0) return nullptr;
  std::istringstream lines(table);
  std::string value, type, symbol;
  while (lines >> value >> type >> symbol) {
    if (symbol == name) return reinterpret_cast<void*>(map->l_addr + std::stoull(value, nullptr, 16));
  }
  return nullptr;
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
