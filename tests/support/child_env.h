// The environment of a program that a test or a benchmark starts: the caller's, with the
// variables the starter sets in place of the caller's values. Appending them after a copy
// is not enough: a child's getenv takes the first of two entries with one name, so a
// caller's QT_QPA_PLATFORM=offscreen would win over the xcb the test asks for.
#pragma once
#include <string>
#include <vector>

extern char** environ;

namespace qortest {

class ChildEnvironment {
 public:
  // Each entry is "NAME=value", or a bare "NAME" for a variable the child must not have.
  explicit ChildEnvironment(const std::vector<std::string>& own) {
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& o : own) replaced = replaced || NameOf(entry) == NameOf(o);
      if (!replaced) text_.push_back(entry);
    }
    for (const std::string& o : own)
      if (o.find('=') != std::string::npos) text_.push_back(o);
    for (std::string& s : text_) pointers_.push_back(&s[0]);
    pointers_.push_back(nullptr);
  }
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  // For posix_spawn and the exec calls: valid while this object lives.
  char** data() { return pointers_.data(); }

 private:
  static std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

}  // namespace qortest
