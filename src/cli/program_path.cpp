// How the shell that started this program reaches it again.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/command.h"

namespace skarnel::cli {

namespace {

namespace fs = std::filesystem;

// The file `name` resolves to on the PATH, "" when none.
fs::path onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  for (std::string_view rest(path);;) {
    const size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

// `text` as one shell word.
std::string shellWord(const std::string& text) {
  if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
      std::string::npos)
    return text;
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string programCommand() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "skarnel";
  const fs::path found = onPath("skarnel");
  std::error_code same;
  if (!found.empty() && fs::equivalent(found, self, same)) return "skarnel";
  return shellWord(self.string());
}

}  // namespace skarnel::cli
