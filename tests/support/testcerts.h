// Throwaway TLS certificates for the HTTPS tests, made with the openssl command once per test
// process in a temp folder: a test CA, a certificate it signs for 127.0.0.1/localhost, an
// expired one and one for another host name (both signed by the CA), and a self-signed one.
#pragma once
#include <string>

namespace testsupport {

enum class TlsCert {
    None,        // plain HTTP
    CaSigned,    // valid, signed by the test CA, for 127.0.0.1 and localhost
    Expired,     // signed by the test CA, for 127.0.0.1, valid only in January 2020
    WrongHost,   // signed by the test CA, valid, for "wrong.example" only
    SelfSigned,  // valid, for 127.0.0.1 and localhost, signed by itself
};

struct CertPair {
    std::string cert, key;   // PEM files
};

// Makes the certificates on first use; throws std::runtime_error when openssl fails.
CertPair CertFor(TlsCert kind);
// PEM file of the test CA, for clients that are to trust it.
std::string TestCaFile();

}  // namespace testsupport
