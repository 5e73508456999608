// INI files with Windows profile semantics: section and key names compared without regard
// to case, values kept as text with surrounding blanks (and one pair of quotes) removed,
// every write carried through to the file at once. Lines the layer does not change are kept.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

class IniFile {
 public:
  // Reads the file; a missing or unreadable file gives an empty document (false).
  bool Load(const std::string& path);
  // Writes the document to the path through a temporary file renamed over it.
  bool Save(const std::string& path) const;

  bool Get(const std::string& section, const std::string& key, std::string* value) const;
  void Set(const std::string& section, const std::string& key, const std::string& value);
  void RemoveKey(const std::string& section, const std::string& key);
  void RemoveSection(const std::string& section);
  std::vector<std::string> Keys(const std::string& section) const;

  std::string Text() const;
  void Parse(const std::string& text);

 private:
  struct Line {
    std::string raw;      // the line as read or written, without its end
    std::string section;  // for a section header: its name
    std::string key;      // for a key line: its name, trimmed
    bool is_section = false;
    bool is_key = false;
  };
  // Index of the header line of the section, or -1.
  long FindSection(const std::string& section) const;
  long FindKey(long section_line, const std::string& key) const;
  long SectionEnd(long section_line) const;

  std::vector<Line> lines_;
};

// Windows-profile-style calls over one file each; every call reads the file anew.
// Copies at most size-1 characters and a terminator; returns the characters copied.
uint32_t GetProfileString(const char* section, const char* key, const char* def, char* buf, uint32_t size,
                          const char* path);
// The leading decimal integer of the value, or def when the key or a number is missing.
int32_t GetProfileInt(const char* section, const char* key, int32_t def, const char* path);
// A null value removes the key, a null key removes the section. True when the file was written.
// A section, key or value holding a control character (a line break would start a line of
// its own in the file) is refused: nothing is written.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* path);
// True when the text holds no control character (bytes below 0x20, and 0x7F).
bool IsProfileText(const char* text);

}  // namespace plat
