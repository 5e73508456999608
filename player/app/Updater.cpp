#include "player/app/Updater.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

#include "player/app/ProcessStart.h"
#include "player/settings/AppSettings.h"

const char* const CVelqrunImpl::kFolder = "Velqrun";
const char* const CVelqrunImpl::kProgram = "Velqrun.exe";
const char* const CVelqrunImpl::kUpdateServer = "http://update.qorplayer.local/public/upgrade/";

CVelqrunImpl& GetUpdater() {
  static CVelqrunImpl updater;
  return updater;
}

CVelqrunImpl::~CVelqrunImpl() { Finish(100); }

int CVelqrunImpl::GetLangArg(const std::string& language) { return language == "lan_en" ? 2 : 0; }

std::string CVelqrunImpl::UpdaterPath(const std::string& module_path) {
  const size_t slash = module_path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : module_path.substr(0, slash + 1);
  return folder + kFolder + "/" + kProgram;
}

std::string CVelqrunImpl::UpdaterArgument(const std::string& module_path, const std::string& language) {
  const size_t slash = module_path.rfind('/');
  std::string name = slash == std::string::npos ? module_path : module_path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  std::string program;
  for (char c : name) {
    if (c != ' ') program += c;
  }
  char lang[16];
  std::snprintf(lang, sizeof(lang), "%d", GetLangArg(language));
  return std::string(kUpdateServer) + program + "/ " + lang;
}

void CVelqrunImpl::CheckUpdate(const std::string& module_path) {
  const std::string path = UpdaterPath(module_path);
  if (::access(path.c_str(), X_OK) != 0) return;
  RunProgram(path, {UpdaterArgument(module_path, GetAppSettings().GetLanguage())});
}

bool CVelqrunImpl::RunProgram(const std::string& path, const std::vector<std::string>& args) {
  const pid_t pid = StartProgram(path, args);
  if (pid > 0) process_ = pid;
  return pid > 0;
}

void CVelqrunImpl::Finish(int wait_ms) {
  if (process_ <= 0) return;
  const pid_t pid = process_;
  process_ = -1;
  for (int waited = 0;; waited += 10) {
    const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return;
    if (waited >= wait_ms) break;
    const struct timespec ten_ms = {0, 10 * 1000 * 1000};
    nanosleep(&ten_ms, nullptr);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}
