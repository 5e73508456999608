// The program's entry: start-up, the main loop and shutdown, in a fixed order.
#pragma once
#include <string>

struct PlayerEntryOptions {
  std::string program_folder;  // with its trailing '/'
  std::string module_path;     // the program file
};

// Runs the player and returns the process exit code. Uses the running QApplication when
// there is one, else makes its own.
int PlayerEntry(int& argc, char** argv, const PlayerEntryOptions& options);
