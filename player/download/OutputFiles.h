// The files an export writes: a job writes "<name>.part" and gives it its name only when the
// file is whole and on disk, never replacing a file of that name; a failed job keeps what it
// wrote under ".part". Paths are the file system's bytes; the folder ends with '/' or is
// empty (the current folder).
#pragma once
#include <string>

#include "player/download/ExportOutcome.h"

namespace exportfile {

// Paths are at most 259 bytes (a 260-byte field with its terminator); longer ones are
// refused, never cut.
constexpr size_t kMaxPathBytes = 259;

// The part of a path after its last '/' (the whole path when it has none).
std::string BaseName(const std::string& path);
// kSucceeded when the folder exists and may be written into, else kFolderUnusable.
ExportOutcome CheckFolder(const std::string& folder);
// kSucceeded when the target's path fits and no file of that name exists.
ExportOutcome CheckTarget(const std::string& target);
std::string PartName(const std::string& target);
// Removes a stale "<name>.part" (a file or a link) so a job writes a file of its own.
void RemoveStalePart(const std::string& part);
// Syncs the part to disk and renames it to the target without replacing a file.
ExportOutcome Publish(const std::string& part, const std::string& target, const std::string& folder);

}  // namespace exportfile
