/*
 * Keeps an INI file as its lines, each with its raw text and, for headers and keys, a trimmed
 * name, so comments and unknown lines survive a rewrite. A section spans from its header to the
 * next header; names match without regard to ASCII case, and the first match wins. The profile
 * functions load the whole file on every call, and WriteProfileString saves it back through a
 * temporary file.
 */
#include "platform/ini_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>

namespace plat {
namespace {

// Only space, tab and carriage return count as blanks.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
  // Equal lengths plus strncasecmp give an ASCII case-insensitive comparison.
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string Unquote(const std::string& v) {
  // Only a matching pair is removed: "a' comes back unchanged.
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\''))) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

}  // namespace

void IniFile::Parse(const std::string& text) {
  lines_.clear();
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    // getline splits on LF; dropping a trailing CR lets CRLF files parse the same way.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line;
    line.raw = raw;
    const std::string t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      const size_t close = t.find(']');
      // A header without ']' stays a plain line, neither section nor key; for "[ a ]x" the section
      // is "a" and the text after ']' is ignored.
      if (close != std::string::npos) {
        line.is_section = true;
        line.section = Trim(t.substr(1, close - 1));
      }
    } else if (!t.empty() && t.front() != ';') {
      const size_t eq = t.find('=');
      if (eq != std::string::npos) {
        line.is_key = true;
        // Only the key is kept; Get reads the value back out of raw.
        line.key = Trim(t.substr(0, eq));
      }
    }
    lines_.push_back(std::move(line));
  }
}

std::string IniFile::Text() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.raw;
    // Every line is written back ending in CRLF, so a file with LF endings gets CRLF on save.
    out += "\r\n";
  }
  return out;
}

bool IniFile::Load(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A missing file leaves an empty document, so Set builds a new file from nothing.
  if (!f) {
    lines_.clear();
    return false;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  Parse(ss.str());
  return true;
}

bool IniFile::Save(const std::string& path) const {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const std::string text = Text();
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The target is replaced only by the fully written temporary file; on any failure the temporary
  // file is removed and the target is left as it was.
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

long IniFile::FindSection(const std::string& section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].is_section && SameName(lines_[i].section, section)) return static_cast<long>(i);
  }
  return -1;
}

long IniFile::SectionEnd(long section_line) const {
  size_t i = static_cast<size_t>(section_line) + 1;
  while (i < lines_.size() && !lines_[i].is_section) ++i;
  return static_cast<long>(i);
}

long IniFile::FindKey(long section_line, const std::string& key) const {
  const long end = SectionEnd(section_line);
  // Only the first matching key of the first matching section is seen; later duplicates are
  // invisible to Get, Set and RemoveKey.
  for (long i = section_line + 1; i < end; ++i) {
    if (lines_[i].is_key && SameName(lines_[i].key, key)) return i;
  }
  return -1;
}

bool IniFile::Get(const std::string& section, const std::string& key, std::string* value) const {
  const long s = FindSection(section);
  if (s < 0) return false;
  const long k = FindKey(s, key);
  if (k < 0) return false;
  const std::string& raw = lines_[k].raw;
  *value = Unquote(Trim(raw.substr(raw.find('=') + 1)));
  return true;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  Line line;
  // Written without quoting, so a value of " x" reads back as "x".
  line.raw = key + "=" + value;
  line.key = key;
  line.is_key = true;
  long s = FindSection(section);
  if (s < 0) {
    Line head;
    head.raw = "[" + section + "]";
    head.section = section;
    head.is_section = true;
    // A new section is appended at the end with no blank line before it.
    lines_.push_back(head);
    lines_.push_back(line);
    return;
  }
  const long k = FindKey(s, key);
  if (k >= 0) {
    lines_[k] = line;
    return;
  }
  // After the section's last non-blank line, so blank separators stay between sections.
  long at = SectionEnd(s);
  while (at > s + 1 && Trim(lines_[at - 1].raw).empty()) --at;
  lines_.insert(lines_.begin() + at, line);
}

void IniFile::RemoveKey(const std::string& section, const std::string& key) {
  const long s = FindSection(section);
  if (s < 0) return;
  const long k = FindKey(s, key);
  if (k >= 0) lines_.erase(lines_.begin() + k);
}

void IniFile::RemoveSection(const std::string& section) {
  const long s = FindSection(section);
  if (s < 0) return;
  // Removes the header and every line up to the next header, comments and blanks included.
  lines_.erase(lines_.begin() + s, lines_.begin() + SectionEnd(s));
}

std::vector<std::string> IniFile::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  const long s = FindSection(section);
  if (s < 0) return keys;
  const long end = SectionEnd(s);
  for (long i = s + 1; i < end; ++i) {
    if (lines_[i].is_key) keys.push_back(lines_[i].key);
  }
  return keys;
}

uint32_t GetProfileString(const char* section, const char* key, const char* def, char* buf, uint32_t size,
                          const char* path) {
  if (!buf || size == 0) return 0;
  std::string value = def ? def : "";
  if (section && key && path) {
    IniFile ini;
    // A failed load leaves an empty document, so Get fails and the default is used.
    ini.Load(path);
    std::string found;
    if (ini.Get(section, key, &found)) value = found;
  }
  // Truncated to size - 1: with size 4, "hello" becomes "hel" and the function returns 3.
  const size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buf, value.data(), n);
  buf[n] = '\0';
  return static_cast<uint32_t>(n);
}

int32_t GetProfileInt(const char* section, const char* key, int32_t def, const char* path) {
  if (!section || !key || !path) return def;
  IniFile ini;
  ini.Load(path);
  std::string v;
  if (!ini.Get(section, key, &v)) return def;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  // Leading digits are enough ("12abc" gives 12); text with no digits gives def.
  if (end == v.c_str()) return def;
  return static_cast<int32_t>(n);
}

bool IsProfileText(const char* text) {
  // A null text passes the check, so a null key or value goes on to select removal below.
  for (const char* c = text; c && *c; ++c) {
    const unsigned char b = static_cast<unsigned char>(*c);
    // Control bytes are refused, so a value cannot carry a newline that would split into extra
    // lines on the next load.
    if (b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* path) {
  if (!section || !path) return false;
  if (!IsProfileText(section) || !IsProfileText(key) || !IsProfileText(value)) return false;
  IniFile ini;
  ini.Load(path);
  if (!key) {
    ini.RemoveSection(section);
  } else if (!value) {
    ini.RemoveKey(section, key);
  } else {
    ini.Set(section, key, value);
  }
  // Saved even when the removal found nothing, so the file is rewritten, or created empty when it
  // did not exist.
  return ini.Save(path);
}

}  // namespace plat
