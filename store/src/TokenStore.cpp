// SPDX-License-Identifier: Apache-2.0
#include "store/TokenStore.h"

#include "TokenStoreInternal.h"
#include "device/HwInfo.h"

namespace ravo {
namespace {

// WriteFileAtomic's name for the file it is writing.
constexpr char kTemporarySuffix[] = ".tmp";

// Creation is tried first. Only on failure does it build the parent tree and try again. The
// recursion stops when ParentDirectory returns the path itself or ".", so an uncreatable "a/b"
// ends with false.
bool MakeDirectoryTree(FileSystem& files, const std::string& path) {
  if (files.CreateDirectory(path, kStoreDirectoryMode))
    return true;
  const std::string parent = ParentDirectory(path);
  if (parent == path || parent == ".")
    return false;
  return MakeDirectoryTree(files, parent) && files.CreateDirectory(path, kStoreDirectoryMode);
}

}  // namespace

void RemoveIfPresent(FileSystem& files, const std::string& path) {
  // Status is checked first, so an absent file is never passed to Remove. The result of Remove is
  // ignored.
  if (files.Status(path))
    files.Remove(path);
}

TokenStore::TokenStore(FileSystem& files, NetAdapterList& adapters, Clock& clock,
                       std::string storeDirectory, std::string iconDirectory)
    : files_(files),
      adapters_(adapters),
      clock_(clock),
      directory_(std::move(storeDirectory)),
      iconDirectory_(std::move(iconDirectory)) {}

TokenStore::~TokenStore() {
  ClearMemory();
}

std::string TokenStore::PathOf(const char* name) const {
  return directory_ + "/" + name;
}
std::string TokenStore::AuthPath() const {
  return PathOf(kAuthFileName);
}
std::string TokenStore::KeyPath() const {
  return PathOf(kKeyFileName);
}
std::string TokenStore::ServicePath() const {
  return PathOf(kServiceFileName);
}

void TokenStore::ClearMemory() {
  CleanseList(keys_);
  CleanseList(services_);
  Cleanse(auth_.data(), auth_.size());
  // Clearing the Current flags makes ChangePin reload each list from its file before it
  // re-encrypts anything.
  keysLoaded_ = servicesLoaded_ = keysCurrent_ = servicesCurrent_ = false;
}

int TokenStore::CreateDirectories() {
  // -1 means the parent tree could not be made, -2 the store directory itself, and -3 the creation
  // marker.
  if (!MakeDirectoryTree(files_, ParentDirectory(directory_)))
    return -1;
  if (!files_.CreateDirectory(directory_, kStoreDirectoryMode))
    return -2;
  const std::string marker = PathOf(kCreationMarkerName);
  // Written once; rewriting it would move the stand-in creation time and unbind the store.
  if (!files_.Status(marker) &&
      !Replaced(WriteFileAtomic(files_, marker, ByteView(), kStoreFileMode))) {
    return -3;
  }
  return 0;
}

int TokenStore::FilesExist() {
  // When a pending PIN change cannot be finished, the files are reported as present (1), never as
  // missing.
  if (!FinishPinChange())
    return 1;
  return files_.CanOpenForRead(KeyPath()) && files_.CanOpenForRead(ServicePath()) &&
                 files_.CanOpenForRead(AuthPath())
             ? 1
             : 0;
}

int TokenStore::Wipe() {
  int result = 0;
  // A decided PIN change left behind would bring the store back at the next access.
  if (!files_.Remove(PathOf(kPinChangeMarkerName))) {
    result = -1;
  } else {
    for (const std::string& f : {KeyPath(), ServicePath(), AuthPath()}) {
      RemoveIfPresent(files_, f + kStagedSuffix);
      RemoveIfPresent(files_, f + kTemporarySuffix);
    }
    for (const std::string& f : {KeyPath(), ServicePath(), AuthPath()}) {
      // Removal stops at the first final file that fails. Memory is cleared anyway, but the
      // directory is synced only when every removal passed.
      if (!files_.Remove(f)) {
        result = -1;
        break;
      }
    }
  }
  ClearMemory();
  if (result == 0)
    files_.SyncDirectory(directory_);
  return result;
}

}  // namespace ravo
