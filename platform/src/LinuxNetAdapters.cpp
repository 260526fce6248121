// SPDX-License-Identifier: Apache-2.0
#include <net/if.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Linux.h"

namespace ravo {
namespace {

std::string ReadLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Six colon-separated hexadecimal bytes exactly; longer link-layer addresses (InfiniBand,
// tunnels) are not hardware addresses of the kind the identity needs.
bool ParseAddress(const std::string& text, std::array<std::uint8_t, 6>& out) {
  if (text.size() != 17)
    return false;
  unsigned b[6];
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4],
                  &b[5]) != 6) {
    return false;
  }
  for (int i = 0; i < 6; ++i)
    out[i] = static_cast<std::uint8_t>(b[i]);
  return true;
}

// Reads /sys/class/net: one entry per interface with its index, address and how the address was
// assigned (0 means permanent, burnt into the device).
class SysfsNetAdapters : public NetAdapterList {
 public:
  explicit SysfsNetAdapters(std::filesystem::path root) : root_(std::move(root)) {}

  std::optional<std::vector<NetAdapter>> List() override {
    std::error_code ec;
    std::filesystem::directory_iterator it(root_, ec);
    if (ec)
      return std::nullopt;
    std::vector<NetAdapter> adapters;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec)
        return std::nullopt;
      const auto& entry = *it;
      NetAdapter a;
      a.name = entry.path().filename().string();
      const std::string index = ReadLine(entry.path() / "ifindex");
      if (index.empty())
        continue;
      a.index = std::atoi(index.c_str());
      if (!ParseAddress(ReadLine(entry.path() / "address"), a.address))
        continue;
      const std::string type = ReadLine(entry.path() / "type");
      a.loopback = type == "772" || a.name == "lo";
      a.permanentAddress = ReadLine(entry.path() / "addr_assign_type") == "0";
      adapters.push_back(a);
    }
    std::sort(adapters.begin(), adapters.end(),
              [](const NetAdapter& x, const NetAdapter& y) { return x.index < y.index; });
    return adapters;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace

std::unique_ptr<NetAdapterList> MakeLinuxNetAdapters() {
  return std::make_unique<SysfsNetAdapters>("/sys/class/net");
}

std::unique_ptr<NetAdapterList> MakeSysfsNetAdapters(const std::string& root) {
  return std::make_unique<SysfsNetAdapters>(root);
}

}  // namespace ravo
