/*
 * Encrypts passwords for storage and reads them back, with a key file that is made on first use.
 * Encoding loads or creates the key, puts a random nonce before the sealed box and writes both as
 * prefixed Base64 text. Decoding looks at the prefix first: text without it goes through the
 * keyless scramble in reverse, and text with it needs the existing key. Encoding reports key
 * trouble by exception, whereas decoding answers such trouble with an empty password. Processes
 * may race to create the key, so they must all end up using the one that got the name first.
 */
#include "platform/credentials.h"

#include "platform/base64.h"
#include "platform/configdir.h"

#include <sodium.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace plat {

namespace {

const std::string_view kPrefix = "$qp1$";
constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;

// The library is initialised once per process, and the outcome is remembered, so after a failure
// each later call throws as well. sodium_init returns 1 when it was already initialised, hence the
// test for >= 0.
void InitSodium() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    if (!ok) throw ECredentialError("The encryption library could not be initialised.");
}

// The key in memory, wiped when it goes.
struct Key {
    unsigned char bytes[kKeyBytes];
    // sodium_memzero is used because a compiler may drop a plain memset on memory that is about to
    // go out of use.
    Key() { sodium_memzero(bytes, sizeof bytes); }
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
    // Without copies, each key buffer has one owner whose destructor wipes it.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
};

// shortFile is kept apart from bad because a short file may still be growing under another process
// and is worth reading again. missing is the one result that leads to a new key.
enum class KeyRead { ok, missing, shortFile, bad };

KeyRead ReadKey(const std::string& path, Key& key, std::string& cause) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return KeyRead::missing;
        cause = std::strerror(errno);
        return KeyRead::bad;
    }
    struct stat st;
    KeyRead r = KeyRead::ok;
    // The checks use the open descriptor, so they concern the same file that is read below, even
    // if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        cause = "not a regular file";
        r = KeyRead::bad;
    } else if (st.st_size < static_cast<off_t>(kKeyBytes)) {
        cause = "file too short";
        r = KeyRead::shortFile;
    } else if (st.st_size > static_cast<off_t>(kKeyBytes)) {
        cause = "file too long";
        r = KeyRead::bad;
    } else {
        size_t got = 0;
        while (got < kKeyBytes) {
            ssize_t n = ::read(fd, key.bytes + got, kKeyBytes - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got != kKeyBytes) {
            cause = "file too short";
            r = KeyRead::shortFile;
        }
    }
    ::close(fd);
    return r;
}

// Reads the key, waiting a bounded time while another process is still writing it.
KeyRead ReadKeySettled(const std::string& path, Key& key, std::string& cause) {
    KeyRead r = ReadKey(path, key, cause);
    // Up to 50 retries of 10 ms wait about half a second in all. Any result other than shortFile
    // ends the wait at once.
    for (int i = 0; i < 50 && r == KeyRead::shortFile; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r = ReadKey(path, key, cause);
    }
    return r;
}

// A write may take only part of the data, so the loop goes on from the offset reached. The fsync
// counts as part of success: a key must be on disk before passwords depend on it.
bool WriteAll(int fd, const unsigned char* p, size_t n) {
    size_t off = 0;
    while (off < n) {
        ssize_t w = ::write(fd, p + off, n - off);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        off += static_cast<size_t>(w);
    }
    return ::fsync(fd) == 0;
}

// The default folder goes through the helper that also sets its access mode; any other path only
// gets its missing parents made. Both routes report failure as ECredentialError, the one type that
// encoding callers are told to expect.
void EnsureKeyFolder(const std::string& path) {
    if (path == DefaultCredentialKeyFile()) {
        try {
            EnsureQnbkConfigFolder();
        } catch (const std::exception& e) {
            throw ECredentialError(e.what());
        }
        return;
    }
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) throw ECredentialError("Cannot create folder \"" + parent.string() + "\". " + ec.message());
}

// Makes a new key file: the key is written completely to a private temp file, which is then
// linked to its name, so no reader ever sees a partial key. When another process got there
// first, its key is the one used.
void CreateKey(const std::string& path, Key& key) {
    EnsureKeyFolder(path);
    Key fresh;
    randombytes_buf(fresh.bytes, kKeyBytes);
    std::string tmp = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(randombytes_random());
    // The process id and a random number keep the temp names of competing creators apart, and
    // O_EXCL refuses a name that exists. The fchmod below sets the mode to exactly 0600 whatever
    // the umask is.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw ECredentialError("Cannot create the key file \"" + path + "\". " + std::strerror(errno));
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, fresh.bytes, kKeyBytes);
    // errno is saved at once because close and unlink may overwrite it before the message is
    // built.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        throw ECredentialError("Cannot write the key file \"" + path + "\". " + std::strerror(err));
    }
    // link fails with EEXIST when the name is taken. A rename would replace the other process's
    // key and make whatever was encrypted under it unreadable.
    int linked = ::link(tmp.c_str(), path.c_str());
    int linkErr = errno;
    ::unlink(tmp.c_str());
    if (linked == 0) {
        std::memcpy(key.bytes, fresh.bytes, kKeyBytes);
        return;
    }
    if (linkErr != EEXIST) {
        // File systems without hard links: create the name itself exclusively.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Here the key is written under its final name, so another process can meet a short file
        // for a moment. ReadKeySettled waits for that case.
        if (fd >= 0) {
            ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, fresh.bytes, kKeyBytes);
            err = errno;
            ::close(fd);
            if (!ok) {
                ::unlink(path.c_str());
                throw ECredentialError("Cannot write the key file \"" + path + "\". " + std::strerror(err));
            }
            std::memcpy(key.bytes, fresh.bytes, kKeyBytes);
            return;
        }
        if (errno != EEXIST)
            throw ECredentialError("Cannot create the key file \"" + path + "\". " + std::strerror(errno));
    }
    // Reached only when the name already exists, from either attempt. The fresh key is dropped and
    // the one on disk is used, so both processes encrypt under the same key.
    std::string cause;
    if (ReadKeySettled(path, key, cause) != KeyRead::ok)
        throw ECredentialError("Cannot read the key file \"" + path + "\". " + cause);
}

void LoadOrCreateKey(const std::string& path, Key& key) {
    std::string cause;
    switch (ReadKeySettled(path, key, cause)) {
        case KeyRead::ok: return;
        case KeyRead::missing: CreateKey(path, key); return;
        default:
            // Never replaced: a new key would make every stored password unreadable.
            throw ECredentialError("Cannot read the key file \"" + path + "\". " + cause);
    }
}

}  // namespace

std::string DefaultCredentialKeyFile() { return QnbkConfigFolder() + "credentials.key"; }

bool IsProtectedPassword(std::string_view stored) { return stored.substr(0, kPrefix.size()) == kPrefix; }

std::string EncodePassword(std::string_view password) { return EncodePassword(password, DefaultCredentialKeyFile()); }

std::string EncodePassword(std::string_view password, const std::string& keyFile) {
    if (password.empty()) return {};
    InitSodium();
    Key key;
    LoadOrCreateKey(keyFile, key);
    // The layout is nonce, then authentication tag and ciphertext, the latter as long as the
    // password. With a 24-byte nonce and a 16-byte tag, a password of 6 bytes makes a box of 46
    // bytes, or 62 Base64 characters after the prefix.
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(password.data()),
                          password.size(), out, key.bytes);
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string text(sodium_base64_encoded_len(box.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), out, box.size(), variant);
    // The encoded length includes the terminating zero, which must not become part of the stored
    // text.
    text.resize(std::strlen(text.c_str()));
    return std::string(kPrefix) + text;
}

std::string DecodePassword(std::string_view stored) { return DecodePassword(stored, DefaultCredentialKeyFile()); }

std::string DecodePassword(std::string_view stored, const std::string& keyFile) {
    if (stored.empty()) return {};
    if (!IsProtectedPassword(stored)) {
        std::string password;
        // The result can be ignored because a failure leaves the password empty, which is this
        // method's answer for unreadable text.
        UnscramblePassword(stored, password);
        return password;
    }
    try {
        InitSodium();
    } catch (const ECredentialError&) {
        return {};
    }
    std::string_view text = stored.substr(kPrefix.size());
    // Base64 text is longer than the bytes it stands for, so its own length is room enough; boxLen
    // then tells how much was filled.
    std::string box(text.size(), '\0');
    size_t boxLen = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), text.data(), text.size(), "\r\n",
                          &boxLen, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return {};
    // This must come before the subtraction below, which would wrap round to a huge size for a
    // shorter box. A box of exactly this length passes and holds an empty password.
    if (boxLen < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return {};
    Key key;
    std::string cause;
    // Uses ReadKey directly: decoding neither waits for a key nor creates one, since a new key
    // could not open an existing box.
    if (ReadKey(keyFile, key, cause) != KeyRead::ok) return {};
    const auto* in = reinterpret_cast<const unsigned char*>(box.data());
    std::string password(boxLen - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()), in + crypto_secretbox_NONCEBYTES,
                                   boxLen - crypto_secretbox_NONCEBYTES, in, key.bytes) != 0)
        return {};
    return password;
}

void SwapLetterCase(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
        else if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
}

// "A" becomes "QQ==", swapped "qq=="; encoding that gives "cXE9PQ==", stored as "CxE9pq==" with
// its letters swapped. No key is involved, so anyone can reverse it.
std::string ScramblePassword(std::string_view password) {
    if (password.empty()) return {};
    std::string s = Base64Encode(password);
    SwapLetterCase(s);
    s = Base64Encode(s);
    SwapLetterCase(s);
    return s;
}

// Takes the steps of ScramblePassword in reverse order. The password is cleared first, so each
// failure leaves it empty; an empty inner text counts as a valid empty password.
bool UnscramblePassword(std::string_view stored, std::string& password) {
    password.clear();
    std::string s(stored), inner;
    SwapLetterCase(s);
    if (!Base64Decode(s, inner)) return false;
    SwapLetterCase(inner);
    if (inner.empty()) return true;
    return Base64Decode(inner, password);
}

}  // namespace plat
