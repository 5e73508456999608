// The roots a recording search could start from: every mounted volume's root folder.
#pragma once
#include <string>
#include <vector>

// Replaces *roots with the root folders of the mounted volumes (real file systems, not
// the kernel's pseudo ones), each ending with '/', and answers their count.
int ListDriveRoots(std::vector<std::string>* roots);
