// Every DR_ export is present in libTrevask.so by its plain name, and the names that are
// one function under two names share one address.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "disk_reader/api/TrevaskSearch.h"

TEST(Exports, EveryDrNameIsExported) {
  // Referencing one export keeps the library loaded with this executable.
  ASSERT_NE(reinterpret_cast<void*>(&DR_Search_Init), nullptr);
  void* lib = dlopen("libTrevask.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << dlerror();
  const char* names[] = {
      "DR_GetMediaPartInfo", "DR_Search_Init",     "DR_Search_Quit",     "DR_GetEncrypt",     "DR_SearchCheckEncrypt",
      "DR_Search",           "DR_SearchUnit",      "DR_FreeSearch",      "DR_FreeSearchUnit", "DR_GetUnitList",
      "DR_FreeUnitList",     "DR_FreeBadUnitList", "DR_GetBadUnitList",  "DR_GetDateInfo",    "DR_FreeDateInfo",
      "DR_Read_Init",        "DR_Read_Quit",       "DR_GetInfo",         "DR_ReadCheckEncrypt", "DR_StartRead",
      "DR_StartUnitRead",    "DR_StopRead",        "DR_StopUnitRead",    "DR_SeekTime",       "DR_SeekPos",
      "DR_ReadFrame",        "DR_ReadNextIFrame",  "DR_ReadPrevIFrame",  "DR_ReadUnitFrame",  "DR_FreeFrame",
      "DR_FormatMediaPart",  "DR_DeleteUnit",      "DR_ExportRawUnit",   "DR_GetDiskDetail",
  };
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  EXPECT_EQ(dlsym(lib, "DR_FreeUnitList"), dlsym(lib, "DR_FreeBadUnitList"));
  EXPECT_EQ(dlsym(lib, "DR_StopRead"), dlsym(lib, "DR_StopUnitRead"));
  dlclose(lib);
}

TEST(Exports, ReleaseCallsLeaveEmptyListsAlone) {
  // A list with count 0 is not walked, even when its pointers are set.
  CCommList<RecordItem_t> records;
  auto* bogus = reinterpret_cast<CCommList<RecordItem_t>::Node*>(0x10);
  records.head = bogus;
  records.tail = bogus;
  EXPECT_EQ(DR_FreeSearch(&records), 0);
  EXPECT_EQ(records.head, bogus);
  records.head = records.tail = nullptr;
  CCommList<UnitItem_t> units;
  units.AddTail(UnitItem_t{1, 2});
  units.AddTail(UnitItem_t{3, 4});
  EXPECT_EQ(DR_FreeBadUnitList(&units), 0);
  EXPECT_EQ(units.count, 0);
  EXPECT_EQ(units.head, nullptr);
  EXPECT_EQ(DR_FreeSearchUnit(&records, nullptr), 0);
}
