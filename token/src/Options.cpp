#include "token/Options.h"

#include <cstdlib>

namespace ravo {
namespace {

bool ParseSize(const std::string& text, Size& out) {
  const auto x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != x && (text[i] < '0' || text[i] > '9'))
      return false;
  }
  if (x > 5 || text.size() - x - 1 > 5)
    return false;
  const int w = std::atoi(text.substr(0, x).c_str());
  const int h = std::atoi(text.substr(x + 1).c_str());
  // Small enough to fit a soft-key bar and a title, large enough for nothing silly.
  if (w < 160 || h < 160 || w > 4096 || h > 4096)
    return false;
  out = Size{w, h};
  return true;
}

constexpr int kMaxLockAfter = 86400;

bool ParseSeconds(const std::string& text, int& out) {
  if (text.empty() || text.size() > 5)
    return false;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  const int seconds = std::atoi(text.c_str());
  if (seconds > kMaxLockAfter)
    return false;
  out = seconds;
  return true;
}

}  // namespace

std::string UsageText() {
  return "usage: ravo [--text] [--root DIR] [--server URL] [--ca-file FILE] [--screen WxH]\n"
         "            [--lock-after SECONDS] [--screenshots DIR]\n"
         "       ravo --help | --version\n"
         "\n"
         "  --text             run in the terminal (the default without a display)\n"
         "  --root DIR         where the store and the logos live\n"
         "                     (default $XDG_DATA_HOME/ravo, else ~/.local/share/ravo)\n"
         "  --server URL       the issuing server, https://HOST[:PORT]/PATH (certificate\n"
         "                     checked) or http://HOST[:PORT]/PATH (trusted networks only)\n"
         "  --ca-file FILE     trust only the CA certificates in FILE (PEM) for https\n"
         "  --screen WxH       the emulated handset screen (default 240x320)\n"
         "  --lock-after SECONDS\n"
         "                     after the PIN, lock when no key is pressed for SECONDS: the PIN\n"
         "                     and the keys are forgotten and the PIN is asked again\n"
         "                     (default 300; 0 never locks)\n"
         "  --screenshots DIR  save every screen with sample data as DIR/<screen>.png and exit\n";
}

std::optional<ProgramOptions> ParseOptions(const std::vector<std::string>& args,
                                           std::string& error) {
  ProgramOptions options;
  auto value = [&](std::size_t& i, const std::string& name, std::string& out) {
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      error = name + " needs a value";
      return false;
    }
    out = args[++i];
    return true;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--text") {
      options.text = true;
    } else if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--root") {
      if (!value(i, a, options.root))
        return std::nullopt;
    } else if (a == "--server") {
      if (!value(i, a, options.server))
        return std::nullopt;
      const std::string& url = options.server;
      if (url.rfind("http://", 0) != 0 && url.rfind("HTTP://", 0) != 0 &&
          url.rfind("https://", 0) != 0 && url.rfind("HTTPS://", 0) != 0) {
        error = "--server takes an https:// or http:// URL: " + options.server;
        return std::nullopt;
      }
    } else if (a == "--ca-file") {
      if (!value(i, a, options.caFile))
        return std::nullopt;
    } else if (a == "--screen") {
      std::string size;
      if (!value(i, a, size))
        return std::nullopt;
      if (!ParseSize(size, options.screen)) {
        error = "--screen takes WIDTHxHEIGHT between 160x160 and 4096x4096: " + size;
        return std::nullopt;
      }
    } else if (a == "--lock-after") {
      std::string seconds;
      if (!value(i, a, seconds))
        return std::nullopt;
      if (!ParseSeconds(seconds, options.lockAfter)) {
        error = "--lock-after takes whole seconds from 0 to 86400: " + seconds;
        return std::nullopt;
      }
    } else if (a == "--screenshots") {
      if (!value(i, a, options.screenshots))
        return std::nullopt;
    } else {
      error = "unknown argument: " + a;
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace ravo
