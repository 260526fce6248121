// SPDX-License-Identifier: Apache-2.0
#pragma once

// Stores of any size for the benchmarks and the memory runs, written the way the token leaves
// them after that many registrations.

#include <string>

#include "platform/FileSystem.h"
#include "store/PinKey.h"
#include "store/Records.h"
#include "store/TokenStore.h"

namespace ravo::bench {

// The PIN every benchmark store is under.
inline constexpr char kPinDigits[] = "1357924680";
inline constexpr char16_t kPinText[] = u"1357924680";

// Service i of a benchmark store: code "B<i>", a Korean name, a help-desk text, its own seed.
std::string CodeOf(int i);
KeyRecord KeyOf(int i);
ServiceRecord ServiceOf(int i);

// The key and service files of services 0 .. count-1 under `pin`, each written once (adding them
// one by one would rewrite both files count times).
bool WriteLists(FileSystem& files, const TokenStore& store, const PinKey& pin, int count);

// A whole store: directories, the authentication file bound to this machine, the two lists and,
// with `logos`, a 45 x 45 logo per service as an issuance writes it.
bool MakeStore(FileSystem& files, TokenStore& store, const PinKey& pin, int count, bool logos);

}  // namespace ravo::bench
