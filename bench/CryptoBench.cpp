// SPDX-License-Identifier: Apache-2.0
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Floors.h"
#include "crypto/Aes.h"
#include "crypto/Base64.h"
#include "crypto/Random.h"
#include "crypto/Rsa.h"
#include "crypto/Secure.h"
#include "crypto/Sha.h"
#include "otp/OtpEngine.h"

namespace ravo {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> Pattern() {
  std::array<std::uint8_t, N> a{};
  for (std::size_t i = 0; i < N; ++i)
    a[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return a;
}

// One password as the display computes it: build, hash, truncate, clear.
void BM_ComputeOtp(benchmark::State& state) {
  const auto seed = Pattern<kOtpSeedBytes>();
  const auto hw = Pattern<kOtpHwSize>();
  std::int32_t counter = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeOtp(seed, "201007072332", counter++, hw.data()));
  }
}
BENCHMARK(BM_ComputeOtp);

// The size of the password's message with a full hardware value.
void BM_Sha512Digest150(benchmark::State& state) {
  const auto input = Pattern<150>();
  std::uint8_t digest[kSha512Size];
  for (auto _ : state) {
    Sha512Digest(input.data(), input.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 150);
}
BENCHMARK(BM_Sha512Digest150);

// The floor of a password: one EVP SHA-512 over the same 150 bytes, straight from the library.
void BM_PasswordFloor(benchmark::State& state) {
  const auto input = Pattern<150>();
  std::uint8_t digest[kSha512Size];
  for (auto _ : state) {
    bench::Sha512Floor(input.data(), input.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(BM_PasswordFloor);

// One guess against a copied authentication file: the unsalted SHA-512 of a candidate PIN's
// digits, compared with the stored digest. Its rate is the attacker's speed on one core
// (SECURITY.md). The argument is the PIN's length.
void BM_PinGuess(benchmark::State& state) {
  const auto digits = static_cast<std::size_t>(state.range(0));
  std::string pin(digits, '0');
  const auto stored = Pattern<kSha512Size>();
  std::uint8_t digest[kSha512Size];
  std::uint64_t candidate = 0;
  for (auto _ : state) {
    for (std::size_t i = 0, n = candidate++; i < digits; ++i, n /= 10)
      pin[digits - 1 - i] = static_cast<char>('0' + n % 10);
    Sha512Digest(pin.data(), pin.size(), digest);
    benchmark::DoNotOptimize(DigestEqual(digest, stored.data(), kSha512Size));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PinGuess)->Arg(6)->Arg(8);

// One key record (118 bytes, stored as 128), key schedule included as the store does it.
void BM_AesCbcKeyRecord(benchmark::State& state) {
  const auto key = Pattern<16>();
  const auto record = Pattern<118>();
  std::array<std::uint8_t, 128> out{};
  for (auto _ : state) {
    AesCipher cipher;
    cipher.SetEncryptKey(key.data(), 128);
    std::array<std::uint8_t, kAesBlockSize> iv = Pattern<kAesBlockSize>();
    AesCbcCrypt(record.data(), out.data(), record.size(), cipher, iv.data(),
                AesDirection::kEncrypt);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AesCbcKeyRecord);

void BM_Base64Encode128(benchmark::State& state) {
  const auto input = Pattern<128>();
  for (auto _ : state)
    benchmark::DoNotOptimize(Base64Encode(input));
}
BENCHMARK(BM_Base64Encode128);

void BM_Base64Decode128(benchmark::State& state) {
  const std::string text = Base64Encode(Pattern<128>());
  for (auto _ : state)
    benchmark::DoNotOptimize(Base64Decode(text));
}
BENCHMARK(BM_Base64Decode128);

// The client nonce under a fresh 1024-bit server key.
void BM_RsaOaepEncrypt1024(benchmark::State& state) {
  const std::optional<RsaPrivateKey> key = RsaPrivateKey::Generate(1024);
  if (!key) {
    state.SkipWithError("key generation failed");
    return;
  }
  const Bytes n = key->Modulus();
  const Bytes e = key->PublicExponent();
  std::uint32_t tick = 0;
  TickSeededRandom random([&tick] { return tick++; });
  const auto nonce = Pattern<20>();
  std::array<std::uint8_t, 255> out{};
  for (auto _ : state) {
    if (RsaOaepEncrypt(nonce, n, e, random, out.data(), out.size()) != 128) {
      state.SkipWithError("encryption failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RsaOaepEncrypt1024);

}  // namespace
}  // namespace ravo
