// The updater program: started at start-up when it is installed in the folder "Velqrun"
// beside the program, with one argument naming the update server, the program and the
// language. A still-running updater gets 100 ms at exit and is then ended.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

class CVelqrunImpl {
 public:
  static const char* const kFolder;
  static const char* const kProgram;
  static const char* const kUpdateServer;

  CVelqrunImpl() = default;
  ~CVelqrunImpl();
  CVelqrunImpl(const CVelqrunImpl&) = delete;
  CVelqrunImpl& operator=(const CVelqrunImpl&) = delete;

  // Starts the updater of the program at module_path when its file exists.
  void CheckUpdate(const std::string& module_path);
  // 2 when the language setting is exactly "lan_en", else 0.
  static int GetLangArg(const std::string& language);
  // The updater's path and argument for a program file.
  static std::string UpdaterPath(const std::string& module_path);
  static std::string UpdaterArgument(const std::string& module_path, const std::string& language);
  // Starts any program with the updater's settings and keeps its process.
  bool RunProgram(const std::string& path, const std::vector<std::string>& args);
  pid_t Process() const { return process_; }
  // Waits up to wait_ms for the updater, then ends it (what the destructor does).
  void Finish(int wait_ms);

 private:
  pid_t process_ = -1;
};

// The one updater object of the program.
CVelqrunImpl& GetUpdater();
