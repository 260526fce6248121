// SPDX-License-Identifier: Apache-2.0
#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace ravo::testing {
namespace {

// Deleters for unique_ptr, so keys and certificates are freed on every path, including when Check
// throws halfway through building one.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Seconds in a day, because X509_gmtime_adj takes its offset in seconds from the current time.
constexpr long kDay = 24 * 60 * 60;

// Throws runtime_error naming the failed step, so a broken setup stops the test instead of handing
// out a half-built certificate.
void Check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(std::string("test certificate: ") + what);
}

PkeyPtr NewKey() {
  // A fresh P-256 key on each call; no two certificates share a key.
  PkeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  return key;
}

std::string PemOf(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  Check(bio != nullptr && PEM_write_bio_X509(bio, certificate) == 1, "certificate PEM");
  char* data = nullptr;
  // The pointer aims into the BIO's own buffer, so the text is copied into the string before
  // BIO_free releases it.
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string PemOf(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // Written unencrypted: no cipher and no passphrase are passed.
  Check(bio != nullptr &&
            PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

// The context's issuer is what NID_authority_key_identifier reads its key identifier from; for a
// self-signed certificate the certificate itself is passed as issuer.
void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  // `value` is in OpenSSL's extension config syntax, such as "critical,CA:TRUE" or "hash".
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  Check(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "extension");
  X509_EXTENSION_free(extension);
}

// An unsigned certificate for `key` named `commonName`, valid from `from` to `to` seconds around
// now, under `issuer`'s name (its own when issuer is null).
X509Ptr NewCertificate(EVP_PKEY* key, const std::string& commonName, long from, long to,
                       X509* issuer, long serial) {
  X509Ptr certificate(X509_new());
  Check(certificate != nullptr, "certificate");
  X509* c = certificate.get();
  X509_set_version(c, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  // Offsets from now: from = -kDay sets notBefore to one day ago, to = 30 * kDay sets notAfter
  // thirty days ahead.
  X509_gmtime_adj(X509_getm_notBefore(c), from);
  X509_gmtime_adj(X509_getm_notAfter(c), to);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // With no issuer the issuer name is the certificate's own subject, which makes it self-issued.
  X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  Check(X509_set_pubkey(c, key) == 1, "public key");
  // "hash" derives the identifier from the public key, so this must come after X509_set_pubkey.
  AddExtension(c, issuer != nullptr ? issuer : c, NID_subject_key_identifier, "hash");
  return certificate;
}

}  // namespace

struct TestCa::Impl {
  PkeyPtr key;
  X509Ptr certificate;
  // Mutable so the const IssueServer can hand out the next serial; the CA takes 1 and each issued
  // certificate the number after the last.
  mutable long serial = 1;
};

TestCa::TestCa(const std::string& commonName) : impl_(std::make_unique<Impl>()) {
  impl_->key = NewKey();
  impl_->certificate =
      NewCertificate(impl_->key.get(), commonName, -kDay, 30 * kDay, nullptr, impl_->serial++);
  X509* c = impl_->certificate.get();
  // Extensions are added before X509_sign, because the signature covers them and adding one later
  // would not be signed.
  AddExtension(c, c, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
  Check(X509_sign(c, impl_->key.get(), EVP_sha256()) > 0, "CA signature");
  certPem_ = PemOf(c);
}

TestCa::~TestCa() = default;

TestIdentity TestCa::IssueServer(const std::vector<std::string>& altNames,
                                 Validity validity) const {
  const PkeyPtr key = NewKey();
  // Current: from one day ago to thirty days ahead. Expired: from two days ago to one day ago, so
  // it ended yesterday.
  const bool expired = validity == Validity::kExpired;
  X509* issuer = impl_->certificate.get();
  const X509Ptr certificate =
      NewCertificate(key.get(), "ravo test server", expired ? -2 * kDay : -kDay,
                     expired ? -kDay : 30 * kDay, issuer, impl_->serial++);
  X509* c = certificate.get();
  std::string joined;
  for (const std::string& n : altNames)
    joined += (joined.empty() ? "" : ",") + n;
  if (!joined.empty())
    AddExtension(c, issuer, NID_subject_alt_name, joined);
  // "keyid" copies the CA's subject key identifier, which the CA certificate got from
  // NewCertificate.
  AddExtension(c, issuer, NID_authority_key_identifier, "keyid");
  AddExtension(c, issuer, NID_ext_key_usage, "serverAuth");
  // Signed with the CA's key, not the server's own, so it chains to certPem().
  Check(X509_sign(c, impl_->key.get(), EVP_sha256()) > 0, "server signature");
  return TestIdentity{PemOf(c), PemOf(key.get())};
}

void WriteTestFile(const std::string& path, const std::string& text, unsigned mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    Check(static_cast<bool>(out), "write file");
  }
  // chmod sets the mode exactly, unlike the mode given at creation, which the umask can narrow.
  Check(::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0, "chmod");
}

}  // namespace ravo::testing
