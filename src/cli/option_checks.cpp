// Checks of option values that speak the program's words, and a help layout
// without the parser's own notation.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "engine/base/errors.h"
#include "tools/memory_cap.h"

namespace skarnel::cli {

namespace {

// The options' lines show each option's names and the name of its value;
// relations between options are said in their descriptions.
class PlainFormatter : public CLI::Formatter {
 public:
  // Picks the text after an option's names in the help: an explicit option_text wins, so --top
  // shows " N"; a plain flag, whose type size is 0, shows nothing; the rest show their type name.
  // Leaving out the base class's version is what drops its notes on required, needed and excluded
  // options.
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (!opt->get_option_text().empty()) return " " + opt->get_option_text();
    if (opt->get_type_size() == 0 || opt->get_type_name().empty()) return "";
    return " " + opt->get_type_name();
  }
};

// The last separator is " or ", the earlier ones are commas: three names give "a, b or c", two
// give "a or b", and a single name stands alone.
std::string orList(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    list += names[i];
  }
  return list;
}

}  // namespace

CLI::Validator wholeNumber(const std::string& unit, int64_t least) {
  const std::string wanted = "a whole number of " + unit + ", " + std::to_string(least) + " or more";
  return CLI::Validator(
      [wanted, least](const std::string& text) {
        // strtoll sets errno on overflow but never clears it, so a stale value would reject a good
        // number.
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        // The end pointer must reach the end of the text, so "12x" fails; empty text would pass
        // that comparison and is excluded separately.
        const bool whole = !text.empty() && end == text.c_str() + text.size() && errno == 0;
        // An empty string tells the parser that the value is accepted.
        if (whole && value >= least && value <= INT32_MAX) return std::string();
        // The upper limit is named only when it is the reason: 3000000000 gets "(at most
        // 2147483647)", while "abc" or a number too large even for long long does not.
        const std::string most = whole && value > INT32_MAX ? " (at most " + std::to_string(INT32_MAX) + ")" : "";
        return wanted + "; got " + quotedToken(text) + most;
      },
      "", "");
}

CLI::Validator oneOf(const std::vector<std::string>& names) {
  return CLI::Validator(
      [names](const std::string& text) {
        for (const std::string& name : names)
          if (text == name) return std::string();
        return orList(names) + "; got " + quotedToken(text);
      },
      "", "");
}

void addMaxMemoryOption(CLI::App& command, std::string& size) {
  command
      .add_option("--max-memory", size,
                  "Stop a run whose memory (its peak resident size, checked after every\n"
                  "batch) passes SIZE, e.g. 512M or 4G, with one line saying how far it\n"
                  "got and which values make it large; no record is written. Default:\n"
                  "none (the memory a run needs follows its data and values, not the\n"
                  "machine: a share of it would stop runs that fit)")
      ->type_name("SIZE")
      ->check(CLI::Validator([](const std::string& text) { return tools::sizeFault(text); }, "", ""));
}

void usePlainHelp(CLI::App& app) { app.formatter(std::make_shared<PlainFormatter>()); }

}  // namespace skarnel::cli
