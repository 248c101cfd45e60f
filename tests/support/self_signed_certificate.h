// A self-signed TLS certificate for 127.0.0.1, made in memory for a test's HTTPS server.
#pragma once

#include <string>

namespace zv::test {

struct SelfSignedCertificate {
  std::string certificatePem;  // X.509, subject and issuer CN=127.0.0.1, SAN IP:127.0.0.1
  std::string privateKeyPem;   // its EC P-256 key, PKCS#8, unencrypted
};

// A fresh key and certificate valid from an hour ago for a day. Throws std::runtime_error when
// OpenSSL fails.
SelfSignedCertificate makeSelfSignedCertificate();

}  // namespace zv::test
