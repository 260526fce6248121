// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// A PIN change writes <file>.new for all three files, then this marker; once the marker holds its
// whole text the change is decided and any later access finishes the renames.
inline constexpr char kPinChangeMarkerName[] = "RAVOPIN.commit";
inline constexpr char kStagedSuffix[] = ".new";
// Store files and folders are private to the user.
inline constexpr unsigned kStoreFileMode = 0600;
inline constexpr unsigned kStoreDirectoryMode = 0700;
// Larger key or service files are not read (about half a million records).
inline constexpr std::size_t kMaxListFileBytes = 64u << 20;

// How start-up finds the three store files.
enum class StoreFiles {
  kComplete,    // all three read (or an interrupted PIN change holds them: nothing may go)
  kAbsent,      // none is there: a first use
  kPartial,     // some are there and read, the others are not there at all
  kUnreadable,  // one is there but cannot be read: nothing may be touched
};

struct StoreFilesCheck {
  StoreFiles state = StoreFiles::kComplete;
  // For kUnreadable: the first such file (key, service, authentication), the system's reason (an
  // errno value), and whether it belongs to root while the store folder does not (left behind by
  // a run as root, and mended with a chown).
  std::string path;
  int error = 0;
  bool ownedByRoot = false;
};

// Copies of a store that start-up could not use are renamed to <name>.foreign, then
// <name>.foreign.1, ...: an earlier copy is never replaced.
inline constexpr char kForeignSuffix[] = ".foreign";

// The three store files of one directory, the authentication record and the two lists in memory.
// Every result is 0 for success and a small negative code for a distinct failure.
//
// Every file is replaced whole (written beside the old one, synced, renamed over it), so a stop
// or a full disk leaves the old or the new content, never a mix. Every access first finishes (or
// discards) a PIN change that a stop interrupted.
class TokenStore {
 public:
  TokenStore(FileSystem& files, NetAdapterList& adapters, Clock& clock, std::string storeDirectory,
             std::string iconDirectory);
  ~TokenStore();
  TokenStore(const TokenStore&) = delete;
  TokenStore& operator=(const TokenStore&) = delete;

  const std::string& Directory() const { return directory_; }
  const std::string& IconDirectory() const { return iconDirectory_; }

  // Creates the app directory (the store directory's parent, with its own parents when missing),
  // then the store directory, both 0700 (existing ones are fine), and the creation marker that
  // stands in for the directory's birth time where the file system keeps none.
  // 0; -1 the app directory cannot be created; -2 the store directory; -3 the marker.
  int CreateDirectories();

  // 1 when the key, service and authentication files can all be opened for reading, else 0.
  // Also 1 while an interrupted PIN change cannot be finished, so that nothing gets wiped.
  int FilesExist();
  // Tells files that are not there (ENOENT only) from files that are there but cannot be read.
  // Changes nothing when a file is unreadable; otherwise first finishes (or discards) a PIN
  // change that a stop interrupted, as every access does.
  StoreFilesCheck CheckFiles();
  // Renames each store file that is there to the first free <name>.foreign[.n] beside it, then
  // clears what Wipe clears (an interrupted PIN change's files, temporaries, memory). 0, or -1
  // when a file could not be renamed (it stays where it is, and nothing more is done).
  int SetAside();
  // Deletes the key, service and authentication files (and any staged PIN change), empties both
  // lists and clears the authentication record in memory. 0, or -1 when a present file could not
  // be deleted (the wipe stops there; memory is cleared all the same).
  int Wipe();
  // 0 same machine; -1 the authentication file cannot be read (or an interrupted PIN change
  // cannot be finished yet); -2 it is shorter than 140 bytes;
  // -3 the stored binding differs; -4 the binding cannot be computed on this machine now (no
  // adapter list, no directory status), which says nothing about the store itself; -5 no adapter
  // with a permanent address is there (none at all, or only ones whose address may be new at
  // each boot, and the binding made from it differs): the adapter the store is bound to is
  // missing, which is no proof that the store is foreign either.
  int CheckDevice();
  // 0; -1 the file cannot be read; -2 it is shorter than 140 bytes. On failure memory is kept.
  int LoadAuth();
  // Writes the authentication record held in memory, then reads it back.
  // 0; -1 the file cannot be written or read back; -2 it reads back short.
  int SaveAuth();
  // 0 the PIN matches; -1 LoadAuth fails; -2 the digest differs.
  int VerifyPin(const PinKey& pin);
  // A fresh authentication record: the PIN's digest, FailureCount 0, this machine's binding.
  // 0; -1, -2, -3 the binding's code (see HwInfo) with nothing written; -1 also when the file
  // cannot be written.
  int RegisterPin(const PinKey& pin);
  // Re-keys the store: new authentication file and both lists re-encrypted under the new PIN,
  // from the lists in memory (a list never loaded is loaded first with the old PIN).
  // 0 done; -1 the old PIN is not accepted; -2 the binding cannot be computed (nothing written);
  // -3 the new PIN is the current one; -4 the new files could not be written (nothing changed:
  // the old PIN still opens the store); -5 the change is decided but its files could not all be
  // put in place yet: the new PIN is the one in force, and the next access finishes the change
  // (until it can, loads fail rather than mix the two PINs).
  int ChangePin(const PinKey& oldPin, const PinKey& newPin);
  // 0; -1 VerifyPin fails; -2 the file cannot be read (or is over kMaxListFileBytes); -3 fewer
  // than 4 bytes for the count; -4 negative count; -5 the file's length is not that of the
  // records its count announces (some are missing, cut short or extra); -6 a record does not
  // decrypt to one (see KeyBlockIntact).
  // On failure the list is left as it was, and a file that is there but fails with -2 to -6 is
  // damaged (ListDamaged). Once both lists are loaded, only services present in both are kept,
  // so a key and a service of different codes are never paired.
  int LoadKeys(const PinKey& pin);
  int LoadServices(const PinKey& pin);
  // 0; -1 the file cannot be written (the old file stays), or it is damaged and could not be
  // copied aside first; -2 the PIN does not open the authentication file (writing under a wrong
  // PIN would make every record unreadable).
  // A damaged file is never replaced before a byte-for-byte copy of it stands beside it, as
  // <name>.damaged (then <name>.damaged.1, ...: an earlier copy is never replaced).
  int SaveKeys(const PinKey& pin);
  int SaveServices(const PinKey& pin);
  // Whether the last load of either list found its file there but damaged; cleared once the
  // file is copied aside.
  bool ListDamaged() const { return keysDamaged_ || servicesDamaged_; }
  // Goes on from damaged list files with what they still hold: every whole block of either file
  // that decrypts to a record is kept (whatever the count says); a key whose service record is
  // lost gets one named by its service code; a service without a key is dropped (it has no
  // seed). Both lists are then saved, each damaged file first copied aside.
  // 0 saved; -1 VerifyPin fails (nothing changed); -2 the lists in memory are the salvaged
  // ones but not every file could be written (a damaged one stays as it is).
  int SalvageLists(const PinKey& pin);
  // Appends the record and saves its list; the save's result. On failure memory is as before.
  int AddKey(const PinKey& pin, const KeyRecord& record);
  int AddService(const PinKey& pin, const ServiceRecord& record);
  // Removes the first record with the code (if any) and saves its list; the save's result. On
  // failure memory is as before.
  int RemoveKey(const PinKey& pin, std::string_view serviceCode);
  int RemoveService(const PinKey& pin, std::string_view serviceCode);
  // 0 and the record copied out, or -1 when no record has the code.
  int FindKey(std::string_view serviceCode, KeyRecord& out) const;
  int FindService(std::string_view serviceCode, ServiceRecord& out) const;
  // 0 and the record copied out, or -1 when there is no such position.
  int ServiceAt(int position, ServiceRecord& out) const;
  // Overwrites the in-memory record with that code; 0, or -1 if none. No file is written.
  int UpdateService(std::string_view serviceCode, const ServiceRecord& record);
  // 1 if a key with the code exists, else 0.
  int HasKey(std::string_view serviceCode) const;
  int KeyCount() const;
  // Writes <IconDirectory>/<fileName> (mode 0600), creating the folder (0700). 0, or -1 when it
  // cannot be written or the name is not a plain file name.
  int WriteLogo(std::string_view fileName, ByteView bytes);

  // Cleanses and empties the lists and the authentication record in memory, as if nothing had
  // been loaded; the files stay as they are.
  void Forget() { ClearMemory(); }

  // The authentication record as last loaded or registered.
  std::int32_t FailureCount() const;
  void SetFailureCount(std::int32_t count);

  std::string AuthPath() const;
  std::string KeyPath() const;
  std::string ServicePath() const;

 private:
  std::string PathOf(const char* name) const;
  // Finishes a decided PIN change or discards an undecided one; false while a decided one
  // cannot be finished.
  bool FinishPinChange();
  bool ReadAuthFile(AuthRecord& out, int& error);
  template <typename Record>
  int LoadList(const PinKey& pin, const std::string& path, std::vector<Record>& list, bool& loaded,
               bool& current, bool& damaged);
  template <typename Record>
  int ReadList(const PinKey& pin, const std::string& path, std::vector<Record>& fresh);
  template <typename Record>
  int SaveList(const PinKey& pin, const std::string& path, const std::vector<Record>& list,
               bool& current, bool& damaged);
  template <typename Record>
  int RemoveRecord(const PinKey& pin, std::string_view serviceCode, std::vector<Record>& list,
                   int (TokenStore::*save)(const PinKey&));
  // Copies a damaged file aside under the first free <name>.damaged[.n]; true once the copy is
  // in place (or the file is gone).
  bool CopyAside(const std::string& path);
  void KeepPairedRecords();
  int StagePinChange(const PinKey& newPin, const AuthRecord& newAuth);
  void ClearMemory();

  FileSystem& files_;
  NetAdapterList& adapters_;
  Clock& clock_;
  std::string directory_;
  std::string iconDirectory_;
  AuthRecord auth_{};
  // In file order; vectors so that a position is found at once, whatever the list's length.
  std::vector<KeyRecord> keys_;
  std::vector<ServiceRecord> services_;
  // Whether the list was read from its file (for pairing), and whether memory holds the list at
  // all (loaded or saved since construction) rather than nothing yet.
  bool keysLoaded_ = false;
  bool servicesLoaded_ = false;
  bool keysCurrent_ = false;
  bool servicesCurrent_ = false;
  // The file is there but did not load, and has not been copied aside yet.
  bool keysDamaged_ = false;
  bool servicesDamaged_ = false;
};

}  // namespace ravo
