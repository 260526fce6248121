// SPDX-License-Identifier: Apache-2.0
#include "FakeFileSystem.h"

#include <algorithm>
#include <cerrno>

namespace ravo {

// A handle to one node, held by shared_ptr, so writes still reach the same node after Rename moves
// it in nodes_. Every write, sync and close passes through fs_.Allow, so FailNth and StopAfter
// cover them too.
class FakeFileSystem::File : public WritableFile {
 public:
  File(FakeFileSystem& fs, std::shared_ptr<Node> node) : fs_(fs), node_(std::move(node)) {}

  bool Write(ByteView data) override {
    if (closed_)
      return false;
    // Taken before Allow, which can use up the change budget: a write refused because the budget
    // is 0 adds nothing, while a FailNth refusal keeps the first half, e.g. 4 of 9 bytes.
    const bool stopped = fs_.changesLeft_ == 0;
    if (!fs_.Allow(Op::kWrite)) {
      if (stopped)
        return false;
      // A full disk takes part of the write before it refuses the rest.
      const auto half = data.first(data.size() / 2);
      node_->content.insert(node_->content.end(), half.begin(), half.end());
      return false;
    }
    node_->content.insert(node_->content.end(), data.begin(), data.end());
    // Only a full write advances the file's modify time.
    node_->modify = ++fs_.now_;
    return true;
  }

  bool Sync() override { return !closed_ && fs_.Allow(Op::kSync); }

  // Marks the handle closed before asking Allow, so a refused close still closes it; a second
  // Close returns false without being counted.
  bool Close() override {
    if (closed_)
      return false;
    closed_ = true;
    return fs_.Allow(Op::kClose);
  }

 private:
  FakeFileSystem& fs_;
  std::shared_ptr<Node> node_;
  bool closed_ = false;
};

// The root is the only node at start, a directory with mode 0755 at the current fake time.
FakeFileSystem::FakeFileSystem() {
  auto root = std::make_shared<Node>();
  root->directory = true;
  root->mode = 0755;
  root->birth = root->modify = now_;
  nodes_["/"] = root;
}

FakeFileSystem::~FakeFileSystem() = default;

// Counts every call for its op before deciding, so Calls includes refused ones. A call fails when
// it is number failAt_, or any later one when sticky; e.g. after 5 renames, FailNth(kRename, 1,
// true) sets failAt_ 6 and fails the 6th onward. changesLeft_ 0 fails everything, a negative value
// means no limit, and a positive one drops only on allowed calls.
bool FakeFileSystem::Allow(Op op) {
  const auto i = static_cast<std::size_t>(op);
  ++calls_[i];
  bool ok = true;
  if (failAt_[i] > 0 && (calls_[i] == failAt_[i] || (failSticky_[i] && calls_[i] > failAt_[i]))) {
    ok = false;
  }
  if (changesLeft_ == 0)
    ok = false;
  if (ok && changesLeft_ > 0)
    --changesLeft_;
  return ok;
}

void FakeFileSystem::FailNth(Op op, int n, bool sticky) {
  const auto i = static_cast<std::size_t>(op);
  // n counts from the calls already made, so n 1 is the next call.
  failAt_[i] = calls_[i] + n;
  failSticky_[i] = sticky;
}

void FakeFileSystem::StopAfter(int n) {
  changesLeft_ = n;
}

void FakeFileSystem::ClearFaults() {
  // Call counts restart here too, along with every pending failure and the change budget.
  calls_.fill(0);
  failAt_.fill(0);
  failSticky_.fill(false);
  changesLeft_ = -1;
}

int FakeFileSystem::Calls(Op op) const {
  return calls_[static_cast<std::size_t>(op)];
}

// Paths are matched as exact strings with no normalising, so "/a/" and "/a" are different nodes.
FakeFileSystem::Node* FakeFileSystem::Find(const std::string& path) const {
  const auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second.get();
}

// A read-only directory node blocks creating, renaming and removing entries inside it.
bool FakeFileSystem::ParentWritable(const std::string& path) const {
  const Node* parent = Find(ParentDirectory(path));
  return parent != nullptr && parent->directory && !parent->readOnly;
}

void FakeFileSystem::Touch(const std::string& dir) {
  if (Node* d = Find(dir))
    d->modify = now_;
}

// Checked in order: missing ENOENT, directory EISDIR, unreadable EACCES, otherwise whatever
// SetReadError stored.
int FakeFileSystem::ReadErrorOf(const Node* n) {
  if (n == nullptr)
    return ENOENT;
  if (n->directory)
    return EISDIR;
  if (n->unreadable)
    return EACCES;
  return n->readError;
}

bool FakeFileSystem::CanOpenForRead(const std::string& path) {
  return ReadErrorOf(Find(path)) == 0;
}

int FakeFileSystem::ProbeRead(const std::string& path) {
  return ReadErrorOf(Find(path));
}

// Reads do not pass through Allow, so they are never counted or failed by FailNth; a file larger
// than maxBytes is refused, one of exactly maxBytes is not.
std::optional<Bytes> FakeFileSystem::ReadFile(const std::string& path, std::size_t maxBytes) {
  const Node* n = Find(path);
  if (ReadErrorOf(n) != 0 || n->content.size() > maxBytes)
    return std::nullopt;
  return n->content;
}

std::unique_ptr<WritableFile> FakeFileSystem::CreateTruncate(const std::string& path,
                                                             unsigned mode) {
  if (!Allow(Op::kCreate))
    return nullptr;
  // An existing file is truncated without checking its parent and keeps its old mode; only a new
  // file takes mode and needs a writable parent.
  auto it = nodes_.find(path);
  if (it != nodes_.end()) {
    Node& n = *it->second;
    if (n.directory || n.readOnly)
      return nullptr;
    n.content.clear();
    n.modify = ++now_;
    return std::make_unique<File>(*this, it->second);
  }
  if (!ParentWritable(path))
    return nullptr;
  auto node = std::make_shared<Node>();
  node->mode = mode;
  node->birth = node->modify = ++now_;
  nodes_[path] = node;
  Touch(ParentDirectory(path));
  return std::make_unique<File>(*this, node);
}

// An existing file keeps its content and its modify time until something is written.
std::unique_ptr<WritableFile> FakeFileSystem::OpenAppend(const std::string& path, unsigned mode) {
  if (!Allow(Op::kAppendOpen))
    return nullptr;
  auto it = nodes_.find(path);
  if (it != nodes_.end()) {
    if (it->second->directory || it->second->readOnly)
      return nullptr;
    return std::make_unique<File>(*this, it->second);
  }
  if (!ParentWritable(path))
    return nullptr;
  auto node = std::make_shared<Node>();
  node->mode = mode;
  node->birth = node->modify = ++now_;
  nodes_[path] = node;
  Touch(ParentDirectory(path));
  return std::make_unique<File>(*this, node);
}

// An existing destination is replaced unless it is a directory or read-only; the node itself
// moves, so open handles follow it and both parents get the new time.
bool FakeFileSystem::Rename(const std::string& from, const std::string& to) {
  if (!Allow(Op::kRename))
    return false;
  const auto src = nodes_.find(from);
  if (src == nodes_.end() || src->second->directory || src->second->readOnly)
    return false;
  if (!ParentWritable(from) || !ParentWritable(to))
    return false;
  if (const Node* dst = Find(to); dst != nullptr && (dst->directory || dst->readOnly)) {
    return false;
  }
  auto node = src->second;
  nodes_.erase(src);
  nodes_[to] = node;
  ++now_;
  Touch(ParentDirectory(from));
  Touch(ParentDirectory(to));
  return true;
}

// Only checks that the path is an existing directory after Allow.
bool FakeFileSystem::SyncDirectory(const std::string& dir) {
  if (!Allow(Op::kDirSync))
    return false;
  const Node* d = Find(dir);
  return d != nullptr && d->directory;
}

// A missing path counts as removed, after being counted, so deleting twice succeeds.
bool FakeFileSystem::Remove(const std::string& path) {
  if (!Allow(Op::kRemove))
    return false;
  const auto it = nodes_.find(path);
  if (it == nodes_.end())
    return true;
  if (it->second->directory || it->second->readOnly || !ParentWritable(path))
    return false;
  nodes_.erase(it);
  ++now_;
  Touch(ParentDirectory(path));
  return true;
}

bool FakeFileSystem::CreateDirectory(const std::string& path, unsigned mode) {
  if (!Allow(Op::kMkdir))
    return false;
  // An existing path succeeds only if it is a directory, with no parent check.
  if (const Node* n = Find(path))
    return n->directory;
  if (!ParentWritable(path))
    return false;
  auto node = std::make_shared<Node>();
  node->directory = true;
  node->mode = mode;
  node->birth = node->modify = ++now_;
  nodes_[path] = node;
  Touch(ParentDirectory(path));
  return true;
}

// Permissions are masked to 07777; birthTime is filled only when reportsBirthTime_ is set.
std::optional<FileStatus> FakeFileSystem::Status(const std::string& path) {
  const Node* n = Find(path);
  if (n == nullptr)
    return std::nullopt;
  FileStatus s;
  s.isDirectory = n->directory;
  s.isVolume = n->volume;
  s.modifyTime = n->modify;
  s.permissions = n->mode & 07777;
  s.owner = n->owner;
  if (reportsBirthTime_)
    s.birthTime = n->birth;
  return s;
}

// Set-up helper: bypasses Allow and read-only flags, creates missing parents recursively with mode
// 0700, and stamps the current time without advancing it.
void FakeFileSystem::AddDirectory(const std::string& path) {
  if (path.empty() || Find(path) != nullptr)
    return;
  if (const std::string parent = ParentDirectory(path); parent != path)
    AddDirectory(parent);
  auto node = std::make_shared<Node>();
  node->directory = true;
  node->mode = 0700;
  node->birth = node->modify = now_;
  nodes_[path] = node;
}

// Replaces any node already at the path and creates the parent chain; like AddDirectory it is not
// counted by Allow.
void FakeFileSystem::AddFile(const std::string& path, const Bytes& content, unsigned mode) {
  AddDirectory(ParentDirectory(path));
  auto node = std::make_shared<Node>();
  node->content = content;
  node->mode = mode;
  node->birth = node->modify = now_;
  nodes_[path] = node;
}

bool FakeFileSystem::Exists(const std::string& path) const {
  return Find(path) != nullptr;
}

bool FakeFileSystem::IsDirectory(const std::string& path) const {
  const Node* n = Find(path);
  return n != nullptr && n->directory;
}

std::optional<Bytes> FakeFileSystem::Contents(const std::string& path) const {
  const Node* n = Find(path);
  if (n == nullptr || n->directory)
    return std::nullopt;
  return n->content;
}

std::optional<unsigned> FakeFileSystem::Mode(const std::string& path) const {
  const Node* n = Find(path);
  if (n == nullptr)
    return std::nullopt;
  return n->mode;
}

// Scans every node and keeps those whose parent is exactly dir, so only direct children are
// listed, by name relative to dir and sorted.
std::vector<std::string> FakeFileSystem::List(const std::string& dir) const {
  std::vector<std::string> names;
  for (const auto& [path, node] : nodes_) {
    if (path != dir && path != "/" && ParentDirectory(path) == dir) {
      names.push_back(path.substr(dir == "/" ? 1 : dir.size() + 1));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void FakeFileSystem::SetReadOnly(const std::string& path, bool readOnly) {
  if (Node* n = Find(path))
    n->readOnly = readOnly;
}

void FakeFileSystem::SetUnreadable(const std::string& path, bool unreadable) {
  if (Node* n = Find(path))
    n->unreadable = unreadable;
}

void FakeFileSystem::SetReadError(const std::string& path, int error) {
  if (Node* n = Find(path))
    n->readError = error;
}

void FakeFileSystem::SetOwner(const std::string& path, unsigned uid) {
  if (Node* n = Find(path))
    n->owner = uid;
}

void FakeFileSystem::SetVolume(const std::string& path, bool volume) {
  if (Node* n = Find(path))
    n->volume = volume;
}

// Sets seconds directly; the value is unrelated to the now_ counter that other calls advance.
void FakeFileSystem::SetBirthTime(const std::string& path, std::int64_t seconds) {
  if (Node* n = Find(path))
    n->birth = seconds;
}

void FakeFileSystem::SetModifyTime(const std::string& path, std::int64_t seconds) {
  if (Node* n = Find(path))
    n->modify = seconds;
}

}  // namespace ravo
