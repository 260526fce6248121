// SPDX-License-Identifier: Apache-2.0
#include "Floors.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace ravo::bench {

void Sha512Floor(const std::uint8_t* data, std::size_t size, std::uint8_t out[64]) {
  unsigned int written = 0;
  // Any library failure aborts the run instead of reporting a figure without a digest.
  if (EVP_Digest(data, size, out, &written, EVP_sha512(), nullptr) != 1)
    std::abort();
}

struct CbcFloor::Context {
  // Allocated at construction and freed with the object. Keeping Context out of the header keeps
  // OpenSSL out of it.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

CbcFloor::CbcFloor(const std::uint8_t key[16], bool encrypt)
    : context_(std::make_unique<Context>()) {
  // The key and direction are set once here. The IV is left out and supplied per record.
  if (EVP_CipherInit_ex(context_->ctx, EVP_aes_128_cbc(), nullptr, key, nullptr, encrypt ? 1 : 0) !=
          1 ||
      EVP_CIPHER_CTX_set_padding(context_->ctx, 0) != 1) {
    std::abort();
  }
}

CbcFloor::~CbcFloor() = default;

void CbcFloor::Record(const std::uint8_t* in, std::uint8_t* out, std::size_t size,
                      const std::uint8_t iv[16]) const {
  int written = 0;
  // Re-initialising with only the IV and -1 keeps the key and direction. No final call is made,
  // since with padding off the update writes every whole block.
  if (EVP_CipherInit_ex(context_->ctx, nullptr, nullptr, nullptr, iv, -1) != 1 ||
      EVP_CipherUpdate(context_->ctx, out, &written, in, static_cast<int>(size)) != 1) {
    std::abort();
  }
}

void Sha1Iv(const std::string& text, std::uint8_t iv[16]) {
  std::uint8_t digest[20];
  unsigned int written = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &written, EVP_sha1(), nullptr) != 1)
    std::abort();
  // SHA-1 gives 20 bytes; only the first 16 become the IV.
  for (int i = 0; i < 16; ++i)
    iv[i] = digest[i];
}

bool ReadWhole(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  // Sized from fstat. If fewer bytes can be read, the result is false.
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    // Stops at end of file or on an error; the size check below decides the result.
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == out.size();
}

bool WriteSyncRename(const std::string& path, const std::uint8_t* data, std::size_t size) {
  // The staging file lies beside the target, so the rename stays on one file system.
  const std::string staging = path + ".tmp";
  const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  // A single write; a short write counts as failure.
  bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
  // Each call comes before `&& ok`, so fsync and close run even after a failed write and the
  // descriptor is always closed.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // The rename happens only if every step succeeded. Otherwise `path` keeps its old contents and
  // the staging file stays.
  return ok && std::rename(staging.c_str(), path.c_str()) == 0;
}

}  // namespace ravo::bench
