// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "PlantedLinks.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// The machine's files, noting every temporary file made and failing renames on request.
class RecordingFiles : public FileSystem {
 public:
  bool CanOpenForRead(const std::string& path) override { return files_->CanOpenForRead(path); }
  int ProbeRead(const std::string& path) override { return files_->ProbeRead(path); }
  std::optional<Bytes> ReadFile(const std::string& path, std::size_t maxBytes) override {
    return files_->ReadFile(path, maxBytes);
  }
  std::unique_ptr<WritableFile> CreateTruncate(const std::string& path, unsigned mode) override {
    return files_->CreateTruncate(path, mode);
  }
  std::unique_ptr<WritableFile> CreateTemporary(const std::string& path, unsigned mode,
                                                std::string& created) override {
    // Only temporaries that were actually created are recorded, under the name the real call
    // filled in.
    auto file = files_->CreateTemporary(path, mode, created);
    if (file)
      temporaries.push_back(created);
    return file;
  }
  std::unique_ptr<WritableFile> OpenAppend(const std::string& path, unsigned mode) override {
    return files_->OpenAppend(path, mode);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    // With failRenames set, no rename reaches the disk, so the target stays as it was; this is how
    // a failed final step of a save is produced.
    return !failRenames && files_->Rename(from, to);
  }
  bool SyncDirectory(const std::string& dir) override { return files_->SyncDirectory(dir); }
  bool Remove(const std::string& path) override { return files_->Remove(path); }
  bool CreateDirectory(const std::string& path, unsigned mode) override {
    return files_->CreateDirectory(path, mode);
  }
  std::optional<FileStatus> Status(const std::string& path) override {
    return files_->Status(path);
  }

  // These are public so tests read the recorded names and switch rename failures directly.
  std::vector<std::string> temporaries;
  bool failRenames = false;

 private:
  std::unique_ptr<FileSystem> files_ = MakeLinuxFileSystem();
};

class NoFollowWriteTest : public PlantedLinksTest {
 protected:
  // The helpers and paths used below come from PlantedLinksTest; this fixture adds the real file
  // system.
  std::unique_ptr<FileSystem> fs = MakeLinuxFileSystem();
};

// Every way the token opens a file by a name it always uses: a link planted under that name
// makes the open fail, and what it points to keeps its bytes and its mode.
TEST_F(NoFollowWriteTest, LinkUnderAFixedNameFailsTheOpen) {
  struct Case {
    const char* what;
    const char* name;
    // opens reports whether the open under the planted name succeeded.
    std::function<bool(FileSystem&, const std::string&)> opens;
  };
  const Case cases[] = {
      {"create", "RAVOKFILE.RVK.staged",
       [](FileSystem& fs, const std::string& p) { return fs.CreateTruncate(p, 0600) != nullptr; }},
      {"append", "NEVA.log",
       [](FileSystem& fs, const std::string& p) { return fs.OpenAppend(p, 0600) != nullptr; }},
      {"lock", ".ravo.lock",
       [](FileSystem&, const std::string& p) {
         std::string reason;
         const bool locked = InstanceLock::TryAcquire(p, &reason) != nullptr;
         // The refusal must name the symbolic link, so a failure for some other cause does not
         // pass.
         EXPECT_NE(reason.find("symbolic link"), std::string::npos) << reason;
         return locked;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/" + c.name;
    // A link to the victim is planted at the fixed name each opener uses. The open must fail
    // rather than follow it, and the checks after each case confirm the victim kept its bytes and
    // mode and the link stayed.
    Plant(victim, path);
    EXPECT_FALSE(c.opens(*fs, path));
    ExpectVictimsUntouched();
    EXPECT_TRUE(IsLink(path)) << "the planted link is left as it was";
  }
}

// A second name for someone else's file (a hard link) is refused before anything is cut or
// narrowed.
TEST_F(NoFollowWriteTest, HardLinkUnderAFixedNameIsRefused) {
  const std::string path = dir + "/RAVOKFILE.RVK.staged";
  // link can fail where the file system does not allow it; the test is then skipped rather than
  // failed.
  if (::link(victim.c_str(), path.c_str()) != 0)
    GTEST_SKIP() << "no hard link can be made here: " << std::strerror(errno);
  EXPECT_EQ(fs->CreateTruncate(path, 0600), nullptr);
  EXPECT_EQ(fs->OpenAppend(path, 0600), nullptr);
  ExpectVictimsUntouched();
}

// The log's folder switches logging on; a link there must not carry the log elsewhere.
TEST_F(NoFollowWriteTest, LogFolderLinkFailsTheAppend) {
  ASSERT_EQ(::mkdir((dir + "/res").c_str(), 0700), 0);
  // The append must fail through a linked folder even though the file name inside it is not itself
  // a link.
  Plant(victimFolder, dir + "/res/log");
  EXPECT_EQ(fs->OpenAppend(dir + "/res/log/NEVA.log", 0600), nullptr);
  ExpectVictimsUntouched();
  // A real folder still logs.
  ASSERT_EQ(::unlink((dir + "/res/log").c_str()), 0);
  ASSERT_EQ(::mkdir((dir + "/res/log").c_str(), 0700), 0);
  auto log = fs->OpenAppend(dir + "/res/log/NEVA.log", 0600);
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->Write(Text("entry\n")));
  EXPECT_TRUE(log->Close());
  EXPECT_EQ(Contents(dir + "/res/log/NEVA.log"), "entry\n");
}

// A save never opens a name someone could have prepared: links under the old temporary name and
// under the final name are no way to the victim, and the final name ends up a plain file.
TEST_F(NoFollowWriteTest, AtomicSaveGoesAroundPlantedLinks) {
  struct Case {
    const char* folder;
    const char* name;
  };
  for (const Case c : {Case{"res", "RAVOKFILE.RVK"}, Case{"ico", "1001.bmp"}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir + "/" + c.folder;
    ASSERT_TRUE(fs->CreateDirectory(folder, 0700));
    const std::string path = folder + "/" + c.name;
    // Links are planted at both path.tmp and path, yet the save succeeds. It replaces the link at
    // path with a plain 0600 file and leaves the .tmp link alone. Since no other name remains in
    // the folder, its own temporary file was renamed away.
    Plant(victim, path + ".tmp");
    Plant(victim, path);
    ASSERT_EQ(WriteFileAtomic(*fs, path, Text("new content"), 0600), WriteOutcome::kReplaced);
    EXPECT_FALSE(IsLink(path));
    EXPECT_EQ(Contents(path), "new content");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_TRUE(IsLink(path + ".tmp"));
    EXPECT_EQ(Names(folder), (std::set<std::string>{c.name, std::string(c.name) + ".tmp"}));
    ExpectVictimsUntouched();
  }
}

// The logo folder is made when missing; a link in its place is no folder of the token's.
TEST_F(NoFollowWriteTest, LinkWhereAFolderBelongsIsNoFolder) {
  Plant(victimFolder, dir + "/ico");
  // CreateDirectory accepts a folder that already exists, so it has to tell a link to a folder
  // apart from a real folder; a link to a file is refused as well.
  EXPECT_FALSE(fs->CreateDirectory(dir + "/ico", 0700));
  Plant(victim, dir + "/res");
  EXPECT_FALSE(fs->CreateDirectory(dir + "/res", 0700));
  ExpectVictimsUntouched();
}

// Two saves succeed and a third fails at the rename. Afterwards only the final name is in the
// folder, holding the second save's content, so a failed save also removes its temporary file.
TEST_F(NoFollowWriteTest, TemporaryNamesCannotBeGuessedAndNoneStays) {
  RecordingFiles files;
  const std::string path = dir + "/RAVOKFILE.RVK";
  ASSERT_EQ(WriteFileAtomic(files, path, Text("first"), 0600), WriteOutcome::kReplaced);
  ASSERT_EQ(WriteFileAtomic(files, path, Text("second"), 0600), WriteOutcome::kReplaced);
  EXPECT_EQ(Names(dir), std::set<std::string>{"RAVOKFILE.RVK"}) << "after success";

  files.failRenames = true;
  EXPECT_EQ(WriteFileAtomic(files, path, Text("third"), 0600), WriteOutcome::kNotReplaced);
  EXPECT_EQ(Contents(path), "second");
  EXPECT_EQ(Names(dir), std::set<std::string>{"RAVOKFILE.RVK"}) << "after a failure";

  ASSERT_EQ(files.temporaries.size(), 3u);
  // Every dot in path is escaped so it matches only a dot. Each temporary must be path followed by
  // sixteen hex digits and .tmp.
  const std::regex shape(std::regex_replace(path, std::regex(R"([.])"), R"(\.)") +
                         R"(\.[0-9a-f]{16}\.tmp)");
  for (const std::string& name : files.temporaries)
    EXPECT_TRUE(std::regex_match(name, shape)) << name;
  // All three names differ, so no name is reused between saves.
  EXPECT_EQ(std::set<std::string>(files.temporaries.begin(), files.temporaries.end()).size(), 3u)
      << "every save its own name";
}

TEST_F(NoFollowWriteTest, TemporaryFileIsNewAndPrivate) {
  // umask 0 makes the mode seen the one CreateTemporary set; it is restored right after.
  const mode_t old = ::umask(0);
  std::string created;
  auto file = fs->CreateTemporary(dir + "/f", 0600, created);
  ::umask(old);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->Write(Text("x")));
  EXPECT_TRUE(file->Close());
  // The temporary is made in the same folder as the given path.
  EXPECT_EQ(ParentDirectory(created), dir);
  EXPECT_EQ(ModeOf(created), 0600u);
  EXPECT_EQ(Contents(created), "x");
  std::string none;
  // In a missing folder creation fails and created stays empty.
  EXPECT_EQ(fs->CreateTemporary(dir + "/missing/f", 0600, none), nullptr);
  EXPECT_TRUE(none.empty());
}

TEST_F(NoFollowWriteTest, LockRefusesWhatIsNoPlainFile) {
  // A FIFO under the lock's name is refused with a reason. Once it is removed, the lock is made as
  // a file with no group or other rights.
  const std::string fifo = dir + "/.ravo.lock";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string reason;
  EXPECT_EQ(InstanceLock::TryAcquire(fifo, &reason), nullptr);
  EXPECT_FALSE(reason.empty()) << "a lock that cannot be made says why";
  ASSERT_EQ(::unlink(fifo.c_str()), 0);

  auto first = InstanceLock::TryAcquire(fifo, &reason);
  ASSERT_NE(first, nullptr) << reason;
  EXPECT_EQ(ModeOf(fifo) & 077, 0u) << "the lock file is the user's alone";
  // Setting reason beforehand shows it is cleared. A second acquire while the first lock is held
  // fails with an empty reason, which tells "held elsewhere" apart from an error.
  reason = "unset";
  EXPECT_EQ(InstanceLock::TryAcquire(fifo, &reason), nullptr);
  EXPECT_EQ(reason, "") << "held elsewhere is no error";
}

}  // namespace
}  // namespace ravo
