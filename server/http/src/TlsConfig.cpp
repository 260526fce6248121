// SPDX-License-Identifier: Apache-2.0
#include "server/TlsConfig.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace ravo::http {
namespace {

namespace ssl = boost::asio::ssl;

// Stores the message only when the caller gave somewhere to put it; returning false lets a failing
// check end in one statement.
bool Fail(std::string* error, const std::string& message) {
  if (error != nullptr)
    *error = message;
  return false;
}

// The whole file, read through one descriptor so that the mode checked is the mode of the file
// read. `privateKey` refuses a file the group or others may read.
std::optional<std::string> ReadFile(const std::string& path, bool privateKey, std::string* error) {
  // O_CLOEXEC keeps the descriptor out of any program this process execs, and O_NOCTTY stops a
  // terminal device from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    Fail(error, path + ": cannot open: " + std::strerror(errno));
    return std::nullopt;
  }
  struct stat info {};
  std::optional<std::string> text;
  if (::fstat(fd, &info) != 0) {
    Fail(error, path + ": cannot stat: " + std::strerror(errno));
  } else if (!S_ISREG(info.st_mode)) {
    Fail(error, path + ": not a regular file");
  } else if (privateKey && (info.st_mode & 077) != 0) {
    char mode[8];
    // Prints the four octal permission digits, such as "0644"; eight bytes hold them and the
    // terminator.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    Fail(error,
         path + ": private key is readable by group or others (mode " + mode + "); chmod 600 it");
  } else if (info.st_size > 1024 * 1024) {
    Fail(error, path + ": larger than a PEM file should be");
  } else {
    text.emplace();
    char buffer[4096];
    ssize_t n;
    // Reads until read returns 0 at end of file or -1 on error; a short read only means another
    // pass.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
      text->append(buffer, static_cast<std::size_t>(n));
    // On a read error the partial text is dropped, so callers get either the whole file or
    // nothing.
    if (n < 0) {
      Fail(error, path + ": cannot read: " + std::strerror(errno));
      text.reset();
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

TlsConfig::TlsConfig(std::unique_ptr<ssl::context> context) : context_(std::move(context)) {}

TlsConfig::~TlsConfig() = default;

std::unique_ptr<TlsConfig> TlsConfig::Load(const std::string& certPath, const std::string& keyPath,
                                           std::string* error) {
  // The certificate is public, so its mode is not checked; on failure ReadFile has already filled
  // *error.
  const auto certificate = ReadFile(certPath, false, error);
  if (!certificate)
    return nullptr;
  auto key = ReadFile(keyPath, true, error);
  if (!key)
    return nullptr;

  auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  // Refuses protocol versions below TLS 1.2, turns off compression and renegotiation, and lets the
  // server's cipher order win.
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  SSL_CTX_set_options(
      native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);

  boost::system::error_code ec;
  context->use_certificate_chain(boost::asio::buffer(*certificate), ec);
  if (ec) {
    Fail(error, certPath + ": not a PEM certificate chain: " + ec.message());
    return nullptr;
  }
  context->use_private_key(boost::asio::buffer(*key), ssl::context::pem, ec);
  // The key's text is not kept longer than loading it needs.
  OPENSSL_cleanse(key->data(), key->size());
  // Loading the key can itself fail because it does not fit the loaded certificate; that OpenSSL
  // reason is singled out so the message names both files instead of calling the key unreadable.
  const bool mismatch =
      ec && ec.category() == boost::asio::error::get_ssl_category() &&
      ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == X509_R_KEY_VALUES_MISMATCH;
  if (ec && !mismatch) {
    Fail(error, keyPath + ": not a PEM private key: " + ec.message());
    return nullptr;
  }
  // Even when loading succeeded, the key is checked against the certificate before the context is
  // handed out.
  if (mismatch || SSL_CTX_check_private_key(native) != 1) {
    Fail(error, keyPath + ": private key does not match the certificate in " + certPath);
    return nullptr;
  }
  return std::unique_ptr<TlsConfig>(new TlsConfig(std::move(context)));
}

}  // namespace ravo::http
