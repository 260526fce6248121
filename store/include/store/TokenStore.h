#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/NetAdapters.h"
#include "store/PinKey.h"
#include "store/Records.h"

namespace ravo {

inline constexpr char kAuthFileName[] = "RAVOAFILE.RVK";
inline constexpr char kKeyFileName[] = "RAVOKFILE.RVK";
inline constexpr char kServiceFileName[] = "RAVOEFILE.RVK";

// The three store files of one directory, the authentication record and the two lists in memory.
// Every result is 0 for success and a small negative code for a distinct failure.
class TokenStore {
 public:
  TokenStore(FileSystem& files, NetAdapterList& adapters, Clock& clock, std::string storeDirectory,
             std::string iconDirectory);
  ~TokenStore();
  TokenStore(const TokenStore&) = delete;
  TokenStore& operator=(const TokenStore&) = delete;

  const std::string& Directory() const { return directory_; }
  const std::string& IconDirectory() const { return iconDirectory_; }

  int FilesExist();
  // 0, or -1 when a present file could not be deleted (the wipe stops there).
  int Wipe();
  // 0 same machine; -1 no file; -2 short file; -3 different; -4 the binding cannot be computed.
  int CheckDevice();
  int LoadAuth();
  int SaveAuth();
  int VerifyPin(const PinKey& pin);
  int RegisterPin(const PinKey& pin);
  int ChangePin(const PinKey& oldPin, const PinKey& newPin);
  int LoadKeys(const PinKey& pin);
  int LoadServices(const PinKey& pin);
  int SaveKeys(const PinKey& pin);
  int SaveServices(const PinKey& pin);
  int AddKey(const PinKey& pin, const KeyRecord& record);
  int AddService(const PinKey& pin, const ServiceRecord& record);
  int RemoveKey(const PinKey& pin, std::string_view serviceCode);
  int RemoveService(const PinKey& pin, std::string_view serviceCode);
  int FindKey(std::string_view serviceCode, KeyRecord& out) const;
  int FindService(std::string_view serviceCode, ServiceRecord& out) const;
  int ServiceAt(int position, ServiceRecord& out) const;
  int UpdateService(std::string_view serviceCode, const ServiceRecord& record);
  int HasKey(std::string_view serviceCode) const;
  int KeyCount() const;
  // Writes <IconDirectory>/<fileName>, creating the folder; 0 or -1.
  int WriteLogo(std::string_view fileName, ByteView bytes);

  // The authentication record as last loaded or registered.
  std::int32_t FailureCount() const;
  void SetFailureCount(std::int32_t count);

  std::string AuthPath() const;
  std::string KeyPath() const;
  std::string ServicePath() const;

 private:
  // implementation-defined members
  FileSystem& files_;
  NetAdapterList& adapters_;
  Clock& clock_;
  std::string directory_;
  std::string iconDirectory_;
  AuthRecord auth_{};
  std::list<KeyRecord> keys_;
  std::list<ServiceRecord> services_;
};

}  // namespace ravo
