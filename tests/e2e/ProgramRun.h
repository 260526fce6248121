// SPDX-License-Identifier: Apache-2.0
#pragma once

// Runs the real programs for the end-to-end tests: the token on its terminal front end with its
// input from a file, and its screenshot driver.
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ravo::testing {

struct ProgramRun {
  int status = -1;  // -1 when the program did not exit normally (or ran past its time)
  std::string output;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// The token follows the locale: the programs run under `LANG=lang` with LC_ALL and LC_MESSAGES
// unset, so a test sees the language it expects whatever the machine's locale. "C.UTF-8" gives
// the Korean screens.
inline std::string LocalePrefix(const std::string& lang) {
  return "env -u LC_ALL -u LC_MESSAGES LANG=" + Quoted(lang) + " ";
}

// `ravo --text ARGS` with `input` on its standard input, under `LANG=lang`; standard output and
// error together. `workDir` holds the input and output files.
inline ProgramRun RunRavoText(const std::string& workDir, const std::vector<std::string>& args,
                              const std::string& input, int timeoutSeconds = 90,
                              const std::string& lang = "C.UTF-8") {
  const std::string in = workDir + "/input.txt", out = workDir + "/output.txt";
  std::ofstream(in, std::ios::binary) << input;
  // Appended piece by piece: GCC 12 at -O3 sees a false overlap in " " + std::string.
  std::string command = LocalePrefix(lang);
  command.append("timeout ").append(std::to_string(timeoutSeconds)).append(" ");
  command.append(Quoted(std::string(RAVO_BIN_DIR) + "/ravo")).append(" --text");
  for (const std::string& a : args)
    command.append(" ").append(Quoted(a));
  command.append(" < ").append(Quoted(in)).append(" > ").append(Quoted(out)).append(" 2>&1");
  const int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (run.status == 124)
    run.status = -1;  // timeout's own status: the program hung
  run.output = ReadAll(out);
  return run;
}

// `ravo ARGS` off-screen; its exit status, its output in `log`.
inline int RunRavoOffscreen(const std::vector<std::string>& args, const std::string& log) {
  std::string command = LocalePrefix("C.UTF-8");
  command.append("QT_QPA_PLATFORM=offscreen timeout 120 ");
  command.append(Quoted(std::string(RAVO_BIN_DIR) + "/ravo"));
  for (const std::string& a : args)
    command.append(" ").append(Quoted(a));
  command.append(" > ").append(Quoted(log)).append(" 2>&1");
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// `ravo --screenshots DIR --screen WxH` off-screen; its exit status, its output in `log`.
inline int RunRavoScreenshots(const std::string& shots, const std::string& size,
                              const std::string& log) {
  return RunRavoOffscreen({"--screenshots", shots, "--screen", size}, log);
}

// Width and height from a PNG's header chunk; nothing when the file is not a PNG.
inline std::optional<std::pair<std::uint32_t, std::uint32_t>> PngSize(const std::string& path) {
  const std::string bytes = ReadAll(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
      v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
  };
  return std::make_pair(be32(16), be32(20));
}

// The six handset sizes that have layouts of their own.
inline const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ProfileSizes() {
  static const std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes = {
      {320, 240}, {240, 320}, {240, 400}, {320, 320}, {640, 480}, {480, 800}};
  return sizes;
}

}  // namespace ravo::testing
