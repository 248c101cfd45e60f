/*
 * Builds a P-256 key and an X.509 certificate signed with that same key, and returns both as PEM
 * text. The key comes first, since the certificate takes its public half and is signed by its
 * private half; each is then written to a memory BIO and copied into a string. OpenSSL objects are
 * held by owning pointers and each checked step throws on failure, so an exception part-way frees
 * what was already made.
 */
#include "self_signed_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace zv::test {
namespace {

// The free function is a template argument, so the deleter holds no state and each alias below
// calls the right OpenSSL function.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("self-signed certificate: ") + what + " failed");
}

// The extensions make the certificate its own trust anchor (CA, may sign certificates) and a
// server certificate for the address the test server listens on.
void addExtensions(X509* cert) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is both issuer and subject here. The "hash" key identifier is computed from
  // the subject's public key, so that key must already be set.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  const std::pair<int, const char*> extensions[] = {
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,digitalSignature,keyCertSign"},
      {NID_ext_key_usage, "serverAuth"},
      {NID_subject_key_identifier, "hash"},
      {NID_subject_alt_name, "IP:127.0.0.1"},
  };
  for (const auto& [nid, value] : extensions) {
    ExtPtr extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores a copy, so the extension is still freed here; -1 appends it.
    check(extension && X509_add_ext(cert, extension.get(), -1) == 1, "adding an extension");
  }
}

CertPtr makeCertificate(EVP_PKEY* key) {
  CertPtr cert(X509_new());
  check(cert != nullptr, "X509_new");
  check(X509_set_version(cert.get(), 2) == 1, "X509_set_version");  // 2 means version 3
  check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) == 1, "setting the serial");
  check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "setting notBefore");
  check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600) != nullptr, "setting notAfter");
  check(X509_set_pubkey(cert.get(), key) == 1, "X509_set_pubkey");
  // This pointer belongs to the certificate and must not be freed; adding the entry edits the
  // subject in place.
  X509_NAME* name = X509_get_subject_name(cert.get());
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0) == 1,
        "setting the name");
  check(X509_set_issuer_name(cert.get(), name) == 1, "X509_set_issuer_name");
  addExtensions(cert.get());
  // The signature covers all the fields and extensions set above, so signing comes last. X509_sign
  // returns the signature's size, hence the test for more than zero.
  check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

template <typename Write>
std::string toPem(Write write) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(bio && write(bio.get()), "writing PEM");
  char* data = nullptr;
  // The data belongs to the BIO and has no terminating zero, so it is copied by size before the
  // BIO goes.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace

SelfSignedCertificate makeSelfSignedCertificate() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EVP_EC_gen");
  const CertPtr cert = makeCertificate(key.get());
  SelfSignedCertificate result;
  result.certificatePem = toPem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()) == 1; });
  result.privateKeyPem = toPem([&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  return result;
}

}  // namespace zv::test
