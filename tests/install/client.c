/* After every installed header (the test puts their includes in front): one call into
 * each library. Prints "ok" when both answered as documented. */
#include <stdio.h>

int main(void) {
  /* A read handle on a path that does not exist: the library still hands one out (its
   * reads fail), and releases it. */
  CReadDisk* disk = DR_Read_Init("/nonexistent/recorder.img", 0, 0);
  RecordItem_t record;
  ChannelInfo_t info;
  const int disk_ok = disk != NULL && DR_GetInfo(disk, &info, &record) != 0 && DR_Read_Quit(disk) == 0;
  const int engine_ok = ASF_Initialize() == 0 && ASF_CloseFile(NULL) == 1 && ASF_UnInitialize() == 0;
  puts(disk_ok && engine_ok ? "ok" : "failed");
  return disk_ok && engine_ok ? 0 : 1;
}
