// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"
#include "platform/FileSystem.h"

namespace ravo::server {

// One service the issuer offers. Texts are UTF-8 here; the wire carries them in code page 949.
struct ServiceOffer {
  std::string id;          // 1 to 10 letters or digits
  std::string name;        // at most 39 bytes in code page 949
  std::string helpDesk;    // at most 99 bytes in code page 949
  std::string expireDate;  // YYYYMMDD
  Bytes logo;              // a BMP file, or empty
};

inline constexpr std::size_t kMaxCatalogueBytes = 1 << 20;
inline constexpr std::size_t kMaxLogoBytes = 256 * 1024;

// The catalogue file: UTF-8 text, one service per line as
//   ID | name | help-desk text | expiry YYYYMMDD [| logo.bmp]
// with the fields trimmed of spaces and tabs; blank lines and lines starting with "#" are
// skipped. A relative logo path is taken from the catalogue's folder. Any fault refuses the whole
// file with a reason naming its line.
std::optional<std::vector<ServiceOffer>> ParseCatalogue(std::string_view text,
                                                        const std::string& baseDirectory,
                                                        FileSystem& files, std::string* error);
std::optional<std::vector<ServiceOffer>> LoadCatalogue(const std::string& path, FileSystem& files,
                                                       std::string* error);

// Three services with Korean names and logos of our own making, for trying the token out.
std::vector<ServiceOffer> DemoCatalogue();

}  // namespace ravo::server
