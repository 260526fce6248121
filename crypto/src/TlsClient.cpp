// SPDX-License-Identifier: Apache-2.0
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "TlsStream.h"
#include "crypto/Tls.h"

namespace ravo {
namespace {

struct X509InfoStackFree {
  void operator()(STACK_OF(X509_INFO) * s) const { sk_X509_INFO_pop_free(s, X509_INFO_free); }
};

// ASCII-only lowercasing; every other byte passes unchanged.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsDottedAddress(const std::string& host) {
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

// The certificates of a PEM text into the context's trust store; how many there were.
int TrustOnly(SSL_CTX* context, const std::string& pem) {
  // The BIO reads pem in place, so pem must stay alive until the BIO is freed just below; infos
  // holds what was parsed.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr)
    return 0;
  const std::unique_ptr<STACK_OF(X509_INFO), X509InfoStackFree> infos(
      PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  int trusted = 0;
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  // Entries with no certificate, such as a lone key or CRL, are passed over, and a failed add is
  // not counted.
  for (int i = 0; infos && i < sk_X509_INFO_num(infos.get()); ++i) {
    X509* certificate = sk_X509_INFO_value(infos.get(), i)->x509;
    if (certificate != nullptr && X509_STORE_add_cert(store, certificate) == 1)
      ++trusted;
  }
  // Parsing may leave queued errors, e.g. at the end of the text, that nobody reads.
  ERR_clear_error();
  return trusted;
}

// The name the certificate must carry: a DNS name (also sent as SNI) or an IPv4 address.
bool ExpectHost(SSL* ssl, const std::string& host) {
  // An IPv4 address is matched against the certificate's IP entries and is not sent as SNI.
  if (IsDottedAddress(host))
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
  // Partial wildcards such as "w*.example.com" are refused; a whole "*" label can still match.
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
}

// Plain-socket calls pass straight to plain_; only StartTls adds TLS, with one SSL_CTX and one BIO
// method shared by every stream it makes.
class TlsSockets : public SocketLayer {
 public:
  TlsSockets(std::unique_ptr<SocketLayer> plain, SslCtxPtr context)
      : plain_(std::move(plain)), context_(std::move(context)) {}

  bool Startup() override { return plain_->Startup(); }
  void Cleanup() override { plain_->Cleanup(); }
  std::optional<std::uint32_t> Resolve(const std::string& host) override {
    return plain_->Resolve(host);
  }
  std::unique_ptr<Stream> Connect(std::uint32_t address, std::uint16_t port,
                                  int* lastError) override {
    return plain_->Connect(address, port, lastError);
  }

  std::unique_ptr<Stream> StartTls(std::unique_ptr<Stream> plain, const std::string& host,
                                   int* lastError) override {
    // A null method_ or failed SSL object leaves ssl() null, which the check below turns into a
    // TLS failure.
    auto tls = std::make_unique<TlsStream>(context_.get(), method_, std::move(plain));
    SSL* ssl = tls->ssl();
    // The expected name must be set before Connect, as the certificate is checked during the
    // handshake; SSL_VERIFY_PEER already fails a bad chain there, and the two later checks confirm
    // a verified certificate was received.
    const bool verified = ssl != nullptr && ExpectHost(ssl, Lower(host)) && tls->Connect() &&
                          SSL_get_verify_result(ssl) == X509_V_OK &&
                          SSL_get0_peer_certificate(ssl) != nullptr;
    ERR_clear_error();
    if (!verified) {
      *lastError = kTlsFailedError;
      return nullptr;
    }
    return tls;
  }

 private:
  std::unique_ptr<SocketLayer> plain_;
  SslCtxPtr context_;
  StreamBioMethod method_;
};

}  // namespace

std::unique_ptr<SocketLayer> MakeTlsSockets(std::unique_ptr<SocketLayer> plain,
                                            const std::optional<std::string>& caPem,
                                            std::string& error) {
  SslCtxPtr context(SSL_CTX_new(TLS_client_method()));
  if (!context || !SetCommonTlsRules(context.get())) {
    ERR_clear_error();
    error = "TLS is not available";
    return nullptr;
  }
  // Every server must present a certificate that chains to a trusted root.
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  // A given CA file replaces the system store: only its certificates are trusted.
  if (caPem) {
    if (TrustOnly(context.get(), *caPem) == 0) {
      error = "no certificate in the CA file";
      return nullptr;
    }
  } else if (SSL_CTX_set_default_verify_paths(context.get()) != 1) {
    ERR_clear_error();
    error = "the system's CA certificates cannot be loaded";
    return nullptr;
  }
  return std::make_unique<TlsSockets>(std::move(plain), std::move(context));
}

}  // namespace ravo
