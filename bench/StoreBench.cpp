#include <benchmark/benchmark.h>

#include <string>

#include "FakeFileSystem.h"
#include "FakeNetAdapters.h"
#include "FixedClock.h"
#include "store/RecordCipher.h"
#include "store/TokenStore.h"

namespace ravo {
namespace {

const PinKey kPin{std::string_view("1357924680")};

// One record as a save or a load handles it, key schedule and IV included.
void BM_EncryptServiceRecord(benchmark::State& state) {
  const ServiceRecord record = MakeServiceRecord("KB0001", "Service name", "Help desk text");
  std::uint8_t block[kServiceBlockSize];
  for (auto _ : state) {
    EncryptRecord(kPin, kPin, record.data(), record.size(), block);
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_EncryptServiceRecord);

void BM_DecryptKeyRecord(benchmark::State& state) {
  const KeyRecord record = MakeKeyRecord("KB0001", Bytes(kOtpSeedSize, 7), "SN", "20301231");
  std::uint8_t block[kKeyBlockSize];
  EncryptRecord(kPin, kPin, record.data(), record.size(), block);
  std::uint8_t plain[kKeyBlockSize];
  for (auto _ : state) {
    DecryptRecord(kPin, kPin, block, kKeyBlockSize, plain);
    benchmark::DoNotOptimize(plain);
  }
}
BENCHMARK(BM_DecryptKeyRecord);

// LoadKeys of a key file of state.range(0) records from an in-memory disk: the PIN check
// against the authentication file and the decryption of every record.
void BM_LoadKeys(benchmark::State& state) {
  FakeFileSystem files;
  FakeNetAdapters adapters;
  adapters.Add(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
  FixedClock clock;
  files.AddDirectory("/ravo/res");
  TokenStore writer(files, adapters, clock, "/ravo/res", "/ravo/ico");
  if (writer.RegisterPin(kPin) != 0)
    state.SkipWithError("register");
  for (int i = 0; i < state.range(0); ++i) {
    std::string code = "S";  // appended: GCC 12 at -O3 sees a false overlap in "S" + string
    writer.AddKey(kPin,
                  MakeKeyRecord(code.append(std::to_string(i)), Bytes(kOtpSeedSize, 1), "SN", "D"));
  }
  TokenStore reader(files, adapters, clock, "/ravo/res", "/ravo/ico");
  for (auto _ : state) {
    if (reader.LoadKeys(kPin) != 0)
      state.SkipWithError("load");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadKeys)->Arg(100);

}  // namespace
}  // namespace ravo
