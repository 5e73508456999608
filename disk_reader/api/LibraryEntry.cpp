// The library's entry does nothing on load or unload; its exports live beside this file.
#include "disk_reader/api/TrevaskExport.h"
