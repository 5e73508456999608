/* An outside client written in C against the public headers of libTrevask alone. It makes
 * every COMM_ and PAVO_MRL_ call a C caller can on the first recorder partition (drive 0,
 * named by TREVASK_DISKS), prints what each gave as "name value" lines, and writes the
 * video payloads of channel 0's record in the first unit to a file.
 *
 *   trevask_c_client <video file> <password> <locked channel> */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "disk_reader/api/TrevaskClient.h"

static void Report(const char* name, long long value) { printf("%s %lld\n", name, value); }

static int FindChannel(const RecordItem_t* records, int32_t count, uint32_t channel, RecordItem_t* out) {
  int32_t i;
  for (i = 0; i < count; ++i) {
    if (records[i].Channel == channel) {
      *out = records[i];
      return 1;
    }
  }
  return 0;
}

/* Reads to the end with one of the frame calls; counts kinds, writes video when asked. */
static int32_t Drain(PlaybackFile* file, int32_t (*call)(PlaybackFile*, unsigned char**, PlaybackFrame*),
                     FILE* video, long long counts[4], long long* first_ms) {
  int32_t code;
  int n = 0;
  for (;;) {
    unsigned char* payload = NULL;
    PlaybackFrame frame;
    code = call(file, &payload, &frame);
    if (code == 0) {
      if (n++ == 0 && first_ms) *first_ms = (long long)frame.Timestamp;
      if (frame.Kind < 4) ++counts[frame.Kind];
      if (video && frame.Kind <= PAVO_VIDEO && fwrite(payload, 1, frame.Length, video) != frame.Length) code = -9;
    }
    PAVO_MRL_FreeFrame(&payload);
    if (code != 0) return code;
  }
}

int main(int argc, char** argv) {
  CSearchDisk* search;
  UnitItem_t* units = NULL;
  RecordItem_t* records = NULL;
  RecordItem_t record, locked, no_index;
  PlaybackFile* file = NULL;
  PlaybackFileInfo info;
  char names[32];
  long long counts[4] = {0, 0, 0, 0};
  long long first_ms = -1;
  int32_t n, code;
  uint32_t locked_channel;
  FILE* video;

  if (argc != 4) return 2;
  locked_channel = (uint32_t)strtoul(argv[3], NULL, 10);
  video = fopen(argv[1], "wb");
  if (!video) return 2;

  /* COMM_: units and records as arrays. */
  search = COMM_InitSearch();
  Report("init", search != NULL);
  n = COMM_GetUnitList(search, &units);
  Report("units", n);
  if (n < 3) return 1;
  Report("unit0_time", units[0].RecTime);
  n = COMM_SearchUnitRecList(search, units[0].UnitIndex, &records);
  Report("records", n);
  if (!FindChannel(records, n, 0, &record) || !FindChannel(records, n, locked_channel, &locked)) return 1;
  COMM_FreeUnitRecList(records);
  records = NULL;
  DR_SearchCheckEncrypt(search, "wrong");
  n = COMM_SearchUnitRecList(search, units[0].UnitIndex, &records);
  Report("records_locked_out", n);
  COMM_FreeUnitRecList(records);
  records = NULL;
  n = COMM_SearchUnitRecList(search, units[2].UnitIndex, &records);
  if (!FindChannel(records, n, 0, &no_index)) return 1;
  Report("no_index_flag", no_index.Flag);
  COMM_FreeUnitRecList(records);
  COMM_FreeUnitList(units);
  Report("quit", COMM_QuitSearch(search));

  /* PAVO_MRL_: a refused password is reported once. */
  Report("init_playback", PAVO_MRL_Init());
  Report("open_refused", PAVO_MRL_OpenFile(&file, &locked, "wrong", 0, 1));
  Report("open_refused_again", PAVO_MRL_OpenFile(&file, &locked, "wrong", 0, 1));
  Report("locked_read", Drain(file, PAVO_MRL_GetNextFrame, NULL, counts, NULL));
  Report("close", PAVO_MRL_CloseFile(file));
  file = NULL;

  /* The record with the right password: information, then every frame. */
  Report("open", PAVO_MRL_OpenFile(&file, &record, argv[2], 0, 1));
  memset(&info, 0, sizeof info);
  memset(names, 0, sizeof names);
  Report("info", PAVO_MRL_ReadFileInfo(file, &info, names));
  Report("year", info.Year);
  Report("month", info.Month);
  Report("day", info.Day);
  Report("hour", info.Hour);
  Report("minute", info.Minute);
  Report("second", info.Second);
  Report("duration", (long long)info.DurationHours * 3600 + info.DurationMinutes * 60 + info.DurationSeconds);
  Report("video", info.Video);
  Report("width", info.Width);
  Report("height", info.Height);
  Report("frame_rate", info.FrameRate);
  Report("bits", info.BitsPerSample);
  printf("vehicle_id %.11s\n", names);
  printf("vehicle_num %.15s\n", names + 16);
  code = Drain(file, PAVO_MRL_GetNextFrame, video, counts, &first_ms);
  Report("end", code);
  Report("first_ms", first_ms);
  Report("key_frames", counts[PAVO_KEY_VIDEO]);
  Report("pictures", counts[PAVO_KEY_VIDEO] + counts[PAVO_VIDEO]);
  Report("audio", counts[PAVO_AUDIO]);
  Report("side_data", counts[PAVO_SIDE_DATA]);

  /* Seeks and key-frame steps. */
  Report("seek_i", PAVO_MRL_SeekIFrame(file, ((long long)record.StartTime + 2) * 1000000));
  memset(counts, 0, sizeof counts);
  Report("after_seek_end", Drain(file, PAVO_MRL_GetNextFrame, NULL, counts, &first_ms));
  Report("after_seek_first_ms", first_ms);
  Report("seek_begin", PAVO_MRL_SeekBegin(file));
  memset(counts, 0, sizeof counts);
  Report("next_i_end", Drain(file, PAVO_MRL_GetNextIFrame, NULL, counts, NULL));
  Report("next_i_keys", counts[PAVO_KEY_VIDEO]);
  Report("seek_begin", PAVO_MRL_SeekBegin(file));
  memset(counts, 0, sizeof counts);
  Report("prev_i_end", Drain(file, PAVO_MRL_GetPrevIFrame, NULL, counts, NULL));
  Report("prev_i_keys", counts[PAVO_KEY_VIDEO]);
  Report("end_call", PAVO_MRL_End());
  Report("seek_end", PAVO_MRL_SeekEnd());
  Report("close", PAVO_MRL_CloseFile(file));
  file = NULL;

  /* A block without index: read from its start, no seek by time. */
  Report("open_no_index", PAVO_MRL_OpenFile(&file, &no_index, argv[2], 0, 1));
  Report("no_index_seek_i", PAVO_MRL_SeekIFrame(file, ((long long)no_index.StartTime + 1) * 1000000));
  memset(counts, 0, sizeof counts);
  Report("no_index_end", Drain(file, PAVO_MRL_GetNextFrame, NULL, counts, NULL));
  Report("no_index_pictures", counts[PAVO_KEY_VIDEO] + counts[PAVO_VIDEO]);
  Report("close", PAVO_MRL_CloseFile(file));

  /* Lists are C++ objects a C caller cannot build: without one the calls refuse. */
  Report("dates_without_list", PAVO_MRL_GetDateInfo(NULL));
  Report("search_without_list", PAVO_MRL_Search(NULL, NULL, 0, NULL));
  Report("free_search_none", PAVO_MRL_FreeSearch(NULL));
  Report("free_dates_none", PAVO_MRL_FreeDateInfo(NULL));
  Report("free_frame_none", PAVO_MRL_FreeFrame(NULL));
  return fclose(video) == 0 ? 0 : 1;
}
