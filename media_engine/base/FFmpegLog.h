// FFmpeg's messages (about damaged frames and files) go to the engine's trace at level 2,
// not to standard error. Called before any FFmpeg use; installs the hook once.
#pragma once

void RouteFFmpegLog();
