// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace ravo {

// An in-memory file system with fault injection.
//
// Paths are taken literally (no "..", no symlinks); a file or folder can only be made inside an
// existing folder. Every change advances the fake's clock by one second, so modification times
// move the way they do on a real disk. Writes land at once (as in a page cache); a failing write
// lands half of its bytes first, as a full disk would.
class FakeFileSystem : public FileSystem {
 public:
  enum class Op { kCreate, kAppendOpen, kWrite, kSync, kClose, kRename, kRemove, kDirSync, kMkdir };
  static constexpr int kOpCount = 9;

  FakeFileSystem();
  ~FakeFileSystem() override;

  // --- FileSystem
  bool CanOpenForRead(const std::string& path) override;
  int ProbeRead(const std::string& path) override;
  std::optional<Bytes> ReadFile(const std::string& path, std::size_t maxBytes) override;
  std::unique_ptr<WritableFile> CreateTruncate(const std::string& path, unsigned mode) override;
  std::unique_ptr<WritableFile> OpenAppend(const std::string& path, unsigned mode) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool SyncDirectory(const std::string& dir) override;
  bool Remove(const std::string& path) override;
  bool CreateDirectory(const std::string& path, unsigned mode) override;
  std::optional<FileStatus> Status(const std::string& path) override;

  // --- Faults
  // The nth call (1-based, counted from now) of `op` fails; with `sticky` every later one too.
  void FailNth(Op op, int n, bool sticky = false);
  // After `n` more changes succeed, every change fails: the program has stopped there.
  void StopAfter(int n);
  // Lifts every fault and restarts the counters.
  void ClearFaults();
  // Calls of `op` since the last ClearFaults (or construction), failed ones included.
  int Calls(Op op) const;

  // --- Content
  void AddDirectory(const std::string& path);
  void AddFile(const std::string& path, const Bytes& content, unsigned mode = 0600);
  bool Exists(const std::string& path) const;
  bool IsDirectory(const std::string& path) const;
  std::optional<Bytes> Contents(const std::string& path) const;
  std::optional<unsigned> Mode(const std::string& path) const;
  // Entries directly inside `dir`, sorted.
  std::vector<std::string> List(const std::string& dir) const;

  // A read-only file cannot be opened for writing, replaced or removed; in a read-only folder
  // nothing can be created, renamed or removed.
  void SetReadOnly(const std::string& path, bool readOnly = true);
  // An unreadable file exists but cannot be opened for reading (EACCES).
  void SetUnreadable(const std::string& path, bool unreadable = true);
  // Opening or reading the file fails with `error` (an errno value such as EMFILE or EIO; 0 lifts
  // it). Status, rename and remove still work, as they do when only the file's data is at fault.
  void SetReadError(const std::string& path, int error);
  // The owner's user id; every file and folder belongs to kUserId unless set.
  static constexpr unsigned kUserId = 1000;
  void SetOwner(const std::string& path, unsigned uid);
  void SetVolume(const std::string& path, bool volume = true);

  // Times in Unix seconds. Without birth times the file system reports none for anything.
  void SetNow(std::int64_t seconds) { now_ = seconds; }
  std::int64_t Now() const { return now_; }
  void SetReportsBirthTime(bool reports) { reportsBirthTime_ = reports; }
  void SetBirthTime(const std::string& path, std::int64_t seconds);
  void SetModifyTime(const std::string& path, std::int64_t seconds);

 private:
  struct Node {
    bool directory = false;
    Bytes content;
    unsigned mode = 0;
    std::int64_t birth = 0;
    std::int64_t modify = 0;
    bool readOnly = false;
    bool unreadable = false;
    int readError = 0;
    unsigned owner = kUserId;
    bool volume = false;
  };
  class File;
  friend class File;

  // False when the call is to fail; counts the call.
  bool Allow(Op op);
  bool ParentWritable(const std::string& path) const;
  void Touch(const std::string& dir);
  Node* Find(const std::string& path) const;
  // 0 when the node is a file that reads, else the errno value a read would fail with.
  static int ReadErrorOf(const Node* n);

  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::array<int, kOpCount> calls_{};
  std::array<int, kOpCount> failAt_{};
  std::array<bool, kOpCount> failSticky_{};
  int changesLeft_ = -1;  // -1: no stop
  std::int64_t now_ = 1'700'000'000;
  bool reportsBirthTime_ = true;
};

}  // namespace ravo
