// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

#include "app/Bitmap.h"
#include "store/PinKey.h"
#include "store/Records.h"
#include "store/TokenStore.h"

namespace ravo::testing {

// Unix milliseconds at which the handset's clock (UTC+9) reads the given time.
inline std::int64_t HandsetMillis(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return (static_cast<std::int64_t>(timegm(&t)) - 9 * 3600) * 1000;
}

struct TokenSpec {
  std::string code;
  std::string name;  // code page 949
  std::string serial;
  std::string expireDate;
  std::string helpDesk;  // code page 949
  std::uint8_t seedByte = 1;
};

// A seed that differs from token to token.
inline Bytes SeedOf(std::uint8_t first) {
  Bytes seed(64);
  for (std::size_t i = 0; i < seed.size(); ++i)
    seed[i] = static_cast<std::uint8_t>(first + i * 7);
  return seed;
}

// Adds the token's two records as an issuance does; false when the store refused.
inline bool AddToken(TokenStore& store, const PinKey& pin, const TokenSpec& t) {
  return store.AddKey(pin, MakeKeyRecord(t.code, SeedOf(t.seedByte), t.serial, t.expireDate)) ==
             0 &&
         store.AddService(pin, MakeServiceRecord(t.code, t.name, t.helpDesk)) == 0;
}

// A logo of one colour, written where the issuance writes it.
inline void WriteSolidLogo(TokenStore& store, const std::string& code, std::uint32_t rgb,
                           int side = 45) {
  store.WriteLogo(code + ".bmp", EncodeBmp24(Bitmap(side, side, rgb)));
}

}  // namespace ravo::testing
