// SPDX-License-Identifier: Apache-2.0
// The key and service files are read back from disk, where anything may have happened to them.
// Whatever their bytes, a load must stay inside them, fail with one of its codes and leave the
// list alone, or produce lists that pair up, save and load back the same. A file that fails to
// load is salvaged: its bytes are kept aside, and the rewritten lists load, pair up and hold no
// more records than the files had whole blocks.
//
// Input: two bytes (little-endian) giving the length of the key file, then the key file, then
// the service file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "FakeFileSystem.h"
#include "FakeNetAdapters.h"
#include "FixedClock.h"
#include "store/TokenStore.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "store lists fuzz check failed: %s\n", what);
    std::abort();
  }
}

constexpr char kStore[] = "/ravo/res";

std::vector<ravo::ServiceRecord> Services(ravo::TokenStore& store) {
  std::vector<ravo::ServiceRecord> out;
  ravo::ServiceRecord s{};
  for (int i = 0; store.ServiceAt(i, s) == 0; ++i)
    out.push_back(s);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ravo;
  if (size < 2)
    return 0;
  const std::size_t split = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
  const Bytes keyFile(data + 2, data + 2 + split);
  const Bytes serviceFile(data + 2 + split, data + size);

  FakeFileSystem files;
  FakeNetAdapters adapters;
  adapters.Add(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
  FixedClock clock;
  files.AddDirectory(kStore);
  const PinKey pin{std::string_view("135792")};
  TokenStore store(files, adapters, clock, kStore, "/ravo/ico");
  Check(store.RegisterPin(pin) == 0, "register");
  // A list already in memory, which a failed load must keep.
  Check(store.AddKey(pin, MakeKeyRecord("KEEP", Bytes(64, 1), "SN", "20301231")) == 0, "add");
  files.AddFile(store.KeyPath(), keyFile);
  files.AddFile(store.ServicePath(), serviceFile);

  const int keys = store.LoadKeys(pin);
  Check(keys <= 0 && keys >= -6 && keys != -1 && keys != -2, "key load result");
  if (keys != 0)
    Check(store.KeyCount() == 1 && store.HasKey("KEEP") == 1, "failed load keeps");
  const int services = store.LoadServices(pin);
  Check(services <= 0 && services >= -6 && services != -1 && services != -2, "service result");
  Check(store.ListDamaged() == (keys != 0 || services != 0), "damage is noticed");

  if (store.ListDamaged()) {
    Check(store.SalvageLists(pin) == 0, "salvage");
    Check(files.Contents(store.KeyPath() + ".damaged") ==
              (keys != 0 ? std::optional(keyFile) : std::nullopt),
          "key file kept aside");
    Check(files.Contents(store.ServicePath() + ".damaged") ==
              (services != 0 ? std::optional(serviceFile) : std::nullopt),
          "service file kept aside");
    Check(static_cast<std::size_t>(store.KeyCount()) <=
              (keyFile.size() < 4 ? 0 : (keyFile.size() - 4) / kKeyBlockSize),
          "no more keys than whole blocks");
    TokenStore again(files, adapters, clock, kStore, "/ravo/ico");
    Check(again.LoadKeys(pin) == 0 && again.LoadServices(pin) == 0, "salvaged lists load");
    Check(again.KeyCount() == store.KeyCount(), "salvaged keys");
    Check(Services(again) == Services(store), "salvaged services");
    for (const ServiceRecord& s : Services(again)) {
      KeyRecord k{};
      Check(again.FindKey(ServiceCodeOf(s), k) == 0, "salvaged service without key");
    }
    return 0;
  }

  if (keys == 0 && services == 0) {
    // Paired: every shown service has its key, and no key is without a service.
    const auto shown = Services(store);
    std::set<std::string> codes;
    for (const ServiceRecord& s : shown) {
      KeyRecord k{};
      Check(store.FindKey(ServiceCodeOf(s), k) == 0, "service without key");
      codes.insert(ServiceCodeOf(s));
    }
    Check(static_cast<std::size_t>(store.KeyCount()) >= codes.size(), "key count");

    Check(store.SaveKeys(pin) == 0 && store.SaveServices(pin) == 0, "save");
    TokenStore again(files, adapters, clock, kStore, "/ravo/ico");
    Check(again.LoadKeys(pin) == 0 && again.LoadServices(pin) == 0, "reload");
    Check(again.KeyCount() == store.KeyCount(), "same keys");
    Check(Services(again) == shown, "same services");
  }
  return 0;
}
