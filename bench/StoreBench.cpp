// SPDX-License-Identifier: Apache-2.0
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchDisk.h"
#include "BenchStore.h"
#include "FakeFileSystem.h"
#include "FakeNetAdapters.h"
#include "FixedClock.h"
#include "Floors.h"
#include "store/RecordCipher.h"
#include "store/TokenStore.h"

namespace ravo {
namespace {

const PinKey kPin{std::string_view(bench::kPinDigits)};

// The sizes every store figure is taken at; growth is read from 1,000 to 5,000.
void Sizes(benchmark::internal::Benchmark* b) {
  for (const int n : {10, 100, 1000, 5000})
    b->Arg(n);
}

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

// The start-up's load once the PIN is known, as the flow does it into its new store: the
// authentication record, then the key and service files (each checked against the PIN,
// decrypted and paired). The store's end (which cleanses the lists) is not timed.
void BM_StoreLoad(benchmark::State& state) {
  bench::BenchDisk disk;
  auto store = disk.MakeTokenStore();
  if (!bench::MakeStore(disk.Files(), *store, kPin, static_cast<int>(state.range(0)), false)) {
    state.SkipWithError("store");
    return;
  }
  for (auto _ : state) {
    auto fresh = disk.MakeTokenStore();
    if (fresh->LoadAuth() != 0 || fresh->LoadKeys(kPin) != 0 || fresh->LoadServices(kPin) != 0) {
      state.SkipWithError("load");
      break;
    }
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StoreLoad)->Apply(Sizes);

// Its floor: reading the same two files, each into a buffer of its own as a single load would,
// and decrypting every record in place with EVP AES-128-CBC, one operation per record from the
// record's IV.
void BM_StoreLoadFloor(benchmark::State& state) {
  bench::BenchDisk disk;
  auto store = disk.MakeTokenStore();
  if (!bench::MakeStore(disk.Files(), *store, kPin, static_cast<int>(state.range(0)), false)) {
    state.SkipWithError("store");
    return;
  }
  std::uint8_t key[16] = {};
  std::memcpy(key, kPin.data(), 16);
  std::uint8_t iv[16];
  bench::Sha1Iv(bench::kPinDigits, iv);
  const bench::CbcFloor cipher(key, false);
  for (auto _ : state) {
    for (const auto& [path, block] : {std::pair{store->KeyPath(), kKeyBlockSize},
                                      std::pair{store->ServicePath(), kServiceBlockSize}}) {
      std::string bytes;
      if (!bench::ReadWhole(path, bytes)) {
        state.SkipWithError("read");
        return;
      }
      auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
      const std::size_t count = (bytes.size() - 4) / block;
      for (std::size_t i = 0; i < count; ++i)
        cipher.Record(data + 4 + i * block, data + 4 + i * block, block, iv);
      benchmark::DoNotOptimize(bytes);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StoreLoadFloor)->Apply(Sizes);

// A registration's writes with N services stored: the key file, then the service file, each
// re-encrypted whole and replaced durably. The removal that restores N is not timed.
void BM_Registration(benchmark::State& state) {
  bench::BenchDisk disk;
  auto store = disk.MakeTokenStore();
  const int n = static_cast<int>(state.range(0));
  if (!bench::MakeStore(disk.Files(), *store, kPin, n, false) || store->LoadKeys(kPin) != 0 ||
      store->LoadServices(kPin) != 0) {
    state.SkipWithError("store");
    return;
  }
  const KeyRecord key = bench::KeyOf(n);
  const ServiceRecord service = bench::ServiceOf(n);
  const std::string code = bench::CodeOf(n);
  for (auto _ : state) {
    if (store->AddKey(kPin, key) != 0 || store->AddService(kPin, service) != 0) {
      state.SkipWithError("add");
      break;
    }
    state.PauseTiming();
    store->RemoveKey(kPin, code);
    store->RemoveService(kPin, code);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Registration)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its floor: encrypting the same N + 1 records of each list (one EVP operation each), then for
// each file: write, fsync, rename.
void BM_RegistrationFloor(benchmark::State& state) {
  bench::BenchDisk disk;
  auto store = disk.MakeTokenStore();
  const int n = static_cast<int>(state.range(0));
  if (!bench::MakeStore(disk.Files(), *store, kPin, n, false)) {
    state.SkipWithError("store");
    return;
  }
  std::vector<KeyRecord> keys;
  std::vector<ServiceRecord> services;
  for (int i = 0; i <= n; ++i) {
    keys.push_back(bench::KeyOf(i));
    services.push_back(bench::ServiceOf(i));
  }
  std::uint8_t key[16] = {};
  std::memcpy(key, kPin.data(), 16);
  std::uint8_t iv[16];
  bench::Sha1Iv(bench::kPinDigits, iv);
  const bench::CbcFloor cipher(key, true);
  const auto encode = [&](const auto& records, std::size_t block, Bytes& out) {
    out.assign(4 + records.size() * block, 0);
    WriteInt32(out.data(), static_cast<std::int32_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::uint8_t* at = out.data() + 4 + i * block;
      std::memcpy(at, records[i].data(), records[i].size());
      cipher.Record(at, at, block, iv);
    }
  };
  Bytes keyFile;
  Bytes serviceFile;
  for (auto _ : state) {
    encode(keys, kKeyBlockSize, keyFile);
    if (!bench::WriteSyncRename(store->KeyPath(), keyFile.data(), keyFile.size())) {
      state.SkipWithError("write");
      break;
    }
    encode(services, kServiceBlockSize, serviceFile);
    if (!bench::WriteSyncRename(store->ServicePath(), serviceFile.data(), serviceFile.size())) {
      state.SkipWithError("write");
      break;
    }
  }
}
BENCHMARK(BM_RegistrationFloor)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// LoadKeys of a key file of 100 records from an in-memory disk: the PIN check against the
// authentication file and the decryption of every record.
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
