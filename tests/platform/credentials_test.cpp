/*
 * Tests how passwords are stored: the old scrambled form, which needs no key, and the protected
 * form, which depends on a key file made on first use. They cover round trips, altered values, the
 * mode and content of the key file, and its use by several processes. For the last, InChild forks
 * a child that runs a function and sends the result through a pipe, and Collect reads that result
 * and ends the child. Key files are kept in temporary folders.
 */
#include <gtest/gtest.h>

#include "platform/credentials.h"
#include "tests/support/tempdir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Starts fn in a child process; Collect returns what it wrote to its pipe.
template <class Fn>
std::string InChild(Fn fn, int goFd = -1) {
    // The process id and the read end of this pipe go back to the caller as text such as "4711:5".
    // Give that handle to Collect exactly once, as Collect closes the descriptor and waits for the
    // child.
    int p[2];
    if (::pipe(p) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(p[0]);
        // With a goFd the child blocks until it gets one byte, so several children can be started
        // first and then released together.
        if (goFd >= 0) {
            char c;
            if (::read(goFd, &c, 1) != 1) ::_exit(3);
        }
        std::string r;
        // An exception becomes the output text, so the parent's comparison shows it. It must not
        // leave this block, or the child would go on running the test code it was forked from.
        try {
            r = fn();
        } catch (const std::exception& e) {
            r = std::string("threw: ") + e.what();
        }
        size_t off = 0;
        // A pipe may take only part of the data in one write. The child leaves through _exit,
        // which skips the exit handlers and buffered output copied from the parent.
        while (off < r.size()) {
            ssize_t n = ::write(p[1], r.data() + off, r.size() - off);
            if (n <= 0) ::_exit(2);
            off += size_t(n);
        }
        ::_exit(0);
    }
    ::close(p[1]);
    // The parent has closed its own copy of the write end by now; if it stayed open, Collect would
    // not see the end of the data when the child exits.
    return std::to_string(pid) + ":" + std::to_string(p[0]);
}

// Collects the output of a child started by InChild, waiting at most 20 seconds.
std::string Collect(const std::string& handle) {
    pid_t pid = std::stoi(handle.substr(0, handle.find(':')));
    int fd = std::stoi(handle.substr(handle.find(':') + 1));
    std::string r;
    char buf[4096];
    // One limit for the whole transfer, not for a single read, and on a clock that changes of the
    // system time do not move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
        pollfd pfd{fd, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&pfd, 1, int(left.count())) <= 0) {
            // The child is killed after a timeout so that the waitpid below cannot block for good.
            ADD_FAILURE() << "child " << pid << " did not finish in time";
            ::kill(pid, SIGKILL);
            break;
        }
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        r.append(buf, size_t(n));
    }
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Also catches a child that ended by a signal or with the codes 2 and 3 that InChild uses for
    // failed pipe calls.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return r;
}

}  // namespace

TEST(PasswordScramble, KnownVectorsBothWays) {
    const std::pair<const char*, const char*> cases[] = {
        {"secret", "qZj2sKnnDJa="},
        {"a", "Exe9pq=="},
        {" pass word ", "AwHIsemZBuDemJLzEMnHpq=="},
    };
    for (auto [plain, stored] : cases) {
        EXPECT_EQ(ScramblePassword(plain), stored);
        // The key path does not exist, which shows that the old form is read without a key.
        EXPECT_EQ(DecodePassword(stored, "/nonexistent/key"), plain) << stored;
    }
    // A stored value broken into lines is still read.
    EXPECT_EQ(DecodePassword("AwHIsemZ\r\nBuDemJLz\r\nEMnHpq==\r\n", "/nonexistent/key"), " pass word ");
    EXPECT_EQ(ScramblePassword(""), "");
    EXPECT_EQ(DecodePassword("", "/nonexistent/key"), "");
}

TEST(PasswordScramble, InvalidStoredTextGivesEmpty) {
    // Not Base64 on the outside; valid outside but not on the inside; wrong length.
    for (const char* bad : {"not base64!", "qZj2sKnnDJ", "AAAA", "qZj2sKnnDJa=x"}) {
        std::string pw = "left";
        EXPECT_FALSE(UnscramblePassword(bad, pw)) << bad;
        EXPECT_EQ(pw, "");
        EXPECT_EQ(DecodePassword(bad, "/nonexistent/key"), "") << bad;
    }
    std::string t = "aZ09-mQ";
    SwapLetterCase(t);
    EXPECT_EQ(t, "Az09-Mq");
}

TEST(ProtectedPassword, RoundTripsAnyBytes) {
    testsupport::TempDir dir;
    std::string key = dir.file("k/credentials.key");
    std::string thousand;
    // 7 has no common factor with 256, so the sequence runs through all 256 byte values before it
    // repeats.
    for (int i = 0; i < 1000; ++i) thousand += char(i * 7 % 256);
    // The length 10 is given because the text would otherwise end at the zero byte. The password
    // that begins like a stored value must be encoded like any other.
    const std::string cases[] = {"x", " blanks at both ends ", "\x80\xe9\xff high bytes", std::string("nul\0inside", 10),
                                 "$qp1$looks-like-prefix", thousand};
    for (const auto& pw : cases) {
        std::string stored = EncodePassword(pw, key);
        EXPECT_TRUE(IsProtectedPassword(stored));
        // A very short password such as "x" could turn up in the stored text by chance, so only
        // longer ones are searched for.
        if (pw.size() > 3) {
            EXPECT_EQ(stored.find(pw), std::string::npos);
        }
        for (unsigned char c : stored) EXPECT_TRUE(c > 32 && c < 127) << "stored text is printable ASCII";
        std::string legacy;
        EXPECT_FALSE(UnscramblePassword(stored, legacy)) << "never taken for the old form";
        EXPECT_EQ(DecodePassword(stored, key), pw);
    }
    EXPECT_EQ(EncodePassword("", key), "");
}

TEST(ProtectedPassword, EachEncodingDiffers) {
    testsupport::TempDir dir;
    std::string key = dir.file("credentials.key");
    std::string a = EncodePassword("same", key), b = EncodePassword("same", key);
    // Equal passwords give different stored texts, so compare decoded values, never stored ones.
    EXPECT_NE(a, b);
    EXPECT_EQ(DecodePassword(a, key), "same");
    EXPECT_EQ(DecodePassword(b, key), "same");
}

TEST(ProtectedPassword, TamperedTruncatedOrForeignGivesEmpty) {
    testsupport::TempDir dir;
    std::string key = dir.file("credentials.key"), other = dir.file("other.key");
    std::string stored = EncodePassword("hunter2", key);
    // Called only to create the second key file. The check after it makes sure that the keys
    // differ, as the foreign key test would otherwise show nothing.
    EncodePassword("x", other);
    ASSERT_NE(FileBytes(key), FileBytes(other));
    EXPECT_EQ(DecodePassword(stored, other), "");
    EXPECT_EQ(DecodePassword(stored, dir.file("missing.key")), "");
    EXPECT_FALSE(std::ifstream(dir.file("missing.key")).good()) << "decoding never creates a key";
    // Starts after the five characters of "$qp1$" and changes one position at a time. An "A"
    // becomes "B" and anything else "A", so the text really differs in each round.
    for (size_t i = 5; i < stored.size(); ++i) {
        std::string t = stored;
        t[i] = t[i] == 'A' ? 'B' : 'A';
        EXPECT_EQ(DecodePassword(t, key), "") << "byte " << i;
    }
    EXPECT_EQ(DecodePassword(stored.substr(0, stored.size() - 1), key), "");
    EXPECT_EQ(DecodePassword(stored.substr(0, 20), key), "");
    EXPECT_EQ(DecodePassword("$qp1$", key), "");
    EXPECT_EQ(DecodePassword("$qp1$!!!!", key), "");
}

TEST(ProtectedPassword, DefaultKeyFileIs0600BesideRegistryAndNeverReplaced) {
    testsupport::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    std::string keyFile = dir.file("QNBK/credentials.key");
    EXPECT_EQ(DefaultCredentialKeyFile(), keyFile);
    // The mode is set exactly, whatever the umask would leave.
    mode_t old = ::umask(0277);
    // Under the mask 0277 a file created with 0600 would end up as 0400, so the check below shows
    // that the mode is set explicitly. The mask applies to the whole process and is put back at
    // once.
    std::string stored = EncodePassword("pw");
    ::umask(old);
    struct stat st;
    // st has no defined content if stat fails, so the test must not go on.
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(DecodePassword(stored), "pw");

    // A damaged key file is an error for new values and is left as it is.
    testsupport::TempDir other;
    std::string bad = other.write("credentials.key", "short");
    // A fresh key in place of the damaged file would make the values stored with the old one
    // unreadable for good. Encoding therefore throws, while decoding just gives "".
    EXPECT_THROW(EncodePassword("pw", bad), ECredentialError);
    EXPECT_EQ(FileBytes(bad), "short");
    EXPECT_EQ(DecodePassword(stored, bad), "");
}

TEST(ProtectedPassword, SecondProcessUsesTheSameKey) {
    testsupport::TempDir dir;
    std::string key = dir.file("credentials.key");
    std::string stored = EncodePassword("shared secret", key);
    // Both directions are tried: the child reads what the parent stored, and then the parent reads
    // what the child stored.
    EXPECT_EQ(Collect(InChild([&] { return DecodePassword(stored, key); })), "shared secret");
    std::string fromChild = Collect(InChild([&] { return EncodePassword("from child", key); }));
    EXPECT_EQ(DecodePassword(fromChild, key), "from child");
}

TEST(ProtectedPassword, TwoProcessesCreatingTheKeyAtOnceShareIt) {
    // Whether the two children collide depends on timing, so the attempt is repeated. Each round
    // has a new folder, and since "sub" is missing too, the children also compete to create it.
    for (int round = 0; round < 8; ++round) {
        testsupport::TempDir dir;
        std::string key = dir.file("sub/credentials.key");
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::string h1 = InChild([&] { return EncodePassword("one", key); }, go[0]);
        std::string h2 = InChild([&] { return EncodePassword("two", key); }, go[0]);
        // One byte for each child: both wait in read until now, which brings their first use of
        // the key close together.
        ASSERT_EQ(::write(go[1], "xx", 2), 2);
        ::close(go[0]);
        ::close(go[1]);
        std::string s1 = Collect(h1), s2 = Collect(h2);
        // The file can hold only one key. If each child had encoded with a key of its own, one of
        // these two values could not be decoded.
        EXPECT_EQ(DecodePassword(s1, key), "one") << s1;
        EXPECT_EQ(DecodePassword(s2, key), "two") << s2;
    }
}
