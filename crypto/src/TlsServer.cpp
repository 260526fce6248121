// SPDX-License-Identifier: Apache-2.0
#include <openssl/err.h>
#include <openssl/pem.h>

#include "TlsStream.h"
#include "crypto/Secure.h"
#include "crypto/Tls.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

// Far beyond any certificate chain or key file.
constexpr std::size_t kMaxPemBytes = 1 << 20;

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The BIO reads bytes in place, so bytes must outlive it.
BioPtr MemoryBio(const Bytes& bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Never asks for a passphrase: an encrypted key is no usable key here.
int NoPassphrase(char*, int, int, void*) {
  // Returning 0 reports an empty passphrase, so an encrypted PEM key fails to read instead of
  // prompting.
  return 0;
}

// The leaf certificate and then every chain certificate of the file.
bool UseCertificates(SSL_CTX* context, const Bytes& pem) {
  const BioPtr bio = MemoryBio(pem);
  if (!bio)
    return false;
  // The first certificate in the file is the leaf; the context takes its own reference, so leaf is
  // still freed here.
  X509Ptr leaf(PEM_read_bio_X509(bio.get(), nullptr, NoPassphrase, nullptr));
  if (!leaf || SSL_CTX_use_certificate(context, leaf.get()) != 1)
    return false;
  // Reading stops at the end of the file or at the first block that is not a certificate; each
  // chain certificate gets its own reference in the context and is freed after its turn.
  while (X509Ptr chain{PEM_read_bio_X509(bio.get(), nullptr, NoPassphrase, nullptr)}) {
    if (SSL_CTX_add1_chain_cert(context, chain.get()) != 1)
      return false;
  }
  return true;
}

PkeyPtr ReadPrivateKey(const Bytes& pem) {
  const BioPtr bio = MemoryBio(pem);
  if (!bio)
    return nullptr;
  return PkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
}

// Returns an empty string on success, else a message naming the file at fault; the key file is
// checked and parsed before the certificates are read.
std::string LoadInto(SSL_CTX* context, FileSystem& files, const std::string& certFile,
                     const std::string& keyFile) {
  // A non-empty text from SecretFileProblem is returned as the error unchanged.
  if (std::string problem = SecretFileProblem(files, keyFile, "the key file"); !problem.empty())
    return problem;
  std::optional<Bytes> read = files.ReadFile(keyFile, kMaxPemBytes);
  if (!read)
    return "cannot read the key file " + keyFile;
  const Wiped<Bytes> keyPem(std::move(*read));
  const PkeyPtr key = ReadPrivateKey(*keyPem);
  if (!key)
    return "no usable unencrypted PEM private key in " + keyFile;

  const std::optional<Bytes> certificates = files.ReadFile(certFile, kMaxPemBytes);
  if (!certificates)
    return "cannot read the certificate file " + certFile;
  if (!UseCertificates(context, *certificates))
    return "no usable PEM certificate in " + certFile;
  // The key goes in only after the certificates, so SSL_CTX_check_private_key can compare it with
  // the leaf's public key.
  if (SSL_CTX_use_PrivateKey(context, key.get()) != 1 || SSL_CTX_check_private_key(context) != 1)
    return "the key in " + keyFile + " does not belong to the certificate in " + certFile;
  return {};
}

}  // namespace

struct TlsServerContext::Impl {
  SslCtxPtr context;
  StreamBioMethod method;
};

TlsServerContext::TlsServerContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TlsServerContext::~TlsServerContext() = default;

std::unique_ptr<TlsServerContext> TlsServerContext::Load(FileSystem& files,
                                                         const std::string& certFile,
                                                         const std::string& keyFile,
                                                         std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->context.reset(SSL_CTX_new(TLS_server_method()));
  // The BIO method is built with Impl; a null method means no stream can be made, so it counts as
  // TLS being unavailable.
  if (!impl->context || !SetCommonTlsRules(impl->context.get()) || impl->method.get() == nullptr) {
    ERR_clear_error();
    error = "TLS is not available";
    return nullptr;
  }
  error = LoadInto(impl->context.get(), files, certFile, keyFile);
  // Errors queued by parsing or loading are dropped whether loading succeeded or not.
  ERR_clear_error();
  if (!error.empty())
    return nullptr;
  return std::unique_ptr<TlsServerContext>(new TlsServerContext(std::move(impl)));
}

std::unique_ptr<Stream> TlsServerContext::Accept(std::unique_ptr<Stream> plain) const {
  // On a failed handshake tls is destroyed with the plain stream it owns; no closing alert is
  // sent, since the stream never opened.
  auto tls = std::make_unique<TlsStream>(impl_->context.get(), impl_->method, std::move(plain));
  if (!tls->Accept())
    return nullptr;
  return tls;
}

std::unique_ptr<Stream> AcceptTls(const TlsServerContext& context, int fd, int timeoutMillis) {
  // The timeout goes to the TCP stream, whose own wait bounds each read of the handshake as well
  // as of the data.
  return context.Accept(MakeTcpStream(fd, timeoutMillis));
}

}  // namespace ravo
