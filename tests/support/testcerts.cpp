/*
 * Builds a small certificate authority by running openssl in a temp folder, then hands out paths
 * to the files. CertFor and TestCaFile both reach the folder through TheCerts, so whichever is
 * called first pays for making the whole set and later calls only build path strings. Within the
 * constructor the order matters: the CA's database, config and key must exist before Sign can use
 * them.
 */
#include "tests/support/testcerts.h"

#include <mutex>
#include <stdexcept>

#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace testsupport {

namespace {

const char* kOpenssl = "/usr/bin/openssl";

struct Certs {
    TempDir dir;
    std::string log;

    // Output goes to the shared log. args must not be empty, because args[0] names the failed
    // subcommand in the exception.
    void Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{kOpenssl};
        argv.insert(argv.end(), args.begin(), args.end());
        if (RunProgram(argv, log, 60000) != 0)
            throw std::runtime_error("openssl failed: " + args[0] + " (see " + log + ")");
    }

    // A key and a certificate request for a subject with its alternative names.
    void Request(const std::string& name, const std::string& cn, const std::string& san) {
        // -nodes leaves the key unencrypted, so it loads without a passphrase.
        Run({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", dir.file(name + ".key"), "-out", dir.file(name + ".csr"), "-subj", "/CN=" + cn,
             "-addext", "subjectAltName=" + san});
    }

    // Signs a request with the test CA; dates in openssl's YYYYMMDDHHMMSSZ form.
    void Sign(const std::string& name, const std::string& start, const std::string& end) {
        // Uses "ca" because it takes explicit start and end dates, which lets a certificate be
        // expired from birth. -batch stops it asking for confirmation.
        Run({"ca", "-batch", "-notext", "-config", dir.file("ca.cnf"), "-cert", dir.file("ca.pem"),
             "-keyfile", dir.file("ca.key"), "-in", dir.file(name + ".csr"), "-out",
             dir.file(name + ".pem"), "-startdate", start, "-enddate", end});
    }

    Certs() {
        log = dir.file("openssl.log");
        dir.write("index.txt", "");
        // Serials are hexadecimal and count up per signing: good gets 1000, expired 1001,
        // wronghost 1002.
        dir.write("serial", "1000\n");
        // copy_extensions carries subjectAltName from the request into the certificate; without it
        // the host names would be lost. unique_subject = no is needed because good and expired
        // share the subject CN 127.0.0.1.
        dir.write("ca.cnf",
                  "[ ca ]\ndefault_ca = test_ca\n"
                  "[ test_ca ]\ndir = " + dir.path() + "\ndatabase = $dir/index.txt\n"
                  "new_certs_dir = $dir\nserial = $dir/serial\ndefault_md = sha256\n"
                  "policy = any\ncopy_extensions = copy\nunique_subject = no\n"
                  "[ any ]\ncommonName = supplied\n");
        Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", dir.file("ca.key"), "-out", dir.file("ca.pem"), "-days", "3650", "-subj",
             "/CN=prowlscan test CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        const std::string local = "IP:127.0.0.1,DNS:localhost";
        Request("good", "127.0.0.1", local);
        Sign("good", "20200101000000Z", "20491231000000Z");
        // Same names as good, so the dates alone make it fail.
        Request("expired", "127.0.0.1", local);
        Sign("expired", "20200101000000Z", "20200201000000Z");
        Request("wronghost", "wrong.example", "DNS:wrong.example");
        Sign("wronghost", "20200101000000Z", "20491231000000Z");
        // Never passes through Sign, so trusting ca.pem does not make it acceptable.
        Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", dir.file("self.key"), "-out", dir.file("self.pem"), "-days", "3650", "-subj",
             "/CN=127.0.0.1", "-addext", "subjectAltName=" + local});
    }
};

Certs& TheCerts() {
    // Made once per process and removed with its folder when the process ends.
    static Certs certs;
    return certs;
}

std::mutex gMutex;

}  // namespace

CertPair CertFor(TlsCert kind) {
    std::lock_guard<std::mutex> lock(gMutex);
    Certs& c = TheCerts();
    switch (kind) {
        case TlsCert::CaSigned: return {c.dir.file("good.pem"), c.dir.file("good.key")};
        case TlsCert::Expired: return {c.dir.file("expired.pem"), c.dir.file("expired.key")};
        case TlsCert::WrongHost: return {c.dir.file("wronghost.pem"), c.dir.file("wronghost.key")};
        case TlsCert::SelfSigned: return {c.dir.file("self.pem"), c.dir.file("self.key")};
        case TlsCert::None: break;
    }
    // None gives two empty paths, though the certificates have been made by then.
    return {};
}

std::string TestCaFile() {
    std::lock_guard<std::mutex> lock(gMutex);
    return TheCerts().dir.file("ca.pem");
}

}  // namespace testsupport
