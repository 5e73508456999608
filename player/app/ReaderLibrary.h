// The disk reader build in use. The disk reader library comes in one build per record type
// of recorder disk, kept in "lib/" beside the program; the one in use is "libTrevask.so"
// beside the program, which the player and the engine load at start. A loaded library
// cannot be exchanged in a running process, so switching installs the other build under
// that name and the program restarts.
#pragma once
#include <string>

// The files of a program folder (ending with '/').
std::string ActiveReaderLibrary(const std::string& folder);  // "libTrevask.so"
std::string KeptReaderLibrary(const std::string& folder);    // "libTrevask.so1", the one before
std::string ReaderLibraryBuild(const std::string& folder, const std::string& type);  // "lib/libTrevask<1|2>.so"

// Installs the build of the record type ("1"; anything else is type "2") as the active
// library of the program folder: checks that the build exists before touching anything,
// copies it under a temporary name and renames it into place, so the library the process
// has loaded is never written and the folder always holds a whole library under the active
// name. The previous active library is kept as "libTrevask.so1". True only when the chosen
// build is installed. Shows nothing.
bool SwapReaderLibraryIn(const std::string& folder, const std::string& type);
// The same in the program's folder (the settings' program folder).
bool SwapReaderLibrary(const std::string& type);
