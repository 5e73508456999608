// Starts a program directly (never through a shell) with an argument list.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// The child's process id, or -1 when it could not be started. argv[0] is the path.
pid_t StartProgram(const std::string& path, const std::vector<std::string>& args);
