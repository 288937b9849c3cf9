/*
 * Tests Base64 in both directions with known pairs, all byte values and malformed text, and the
 * TipwNetCode wrapper, which throws where Base64Decode returns false.
 */
#include <gtest/gtest.h>

#include "platform/base64.h"

using namespace plat;

TEST(Base64, StandardVectorsBothWays) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
    };
    for (auto [plain, coded] : cases) {
        EXPECT_EQ(Base64Encode(plain), coded) << plain;
        std::string back = "junk";
        ASSERT_TRUE(Base64Decode(coded, back)) << coded;
        EXPECT_EQ(back, plain);
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    // The lengths leave remainders of 2, 0 and 1 when divided by three, so one "=", no padding and
    // "==" all occur.
    for (size_t len : {size_t(254), size_t(255), size_t(256)}) {
        std::string back;
        ASSERT_TRUE(Base64Decode(Base64Encode(all.substr(0, len)), back));
        EXPECT_EQ(back, all.substr(0, len));
    }
}

TEST(Base64, LineBreaksIgnoredOtherFaultsRefused) {
    std::string out;
    ASSERT_TRUE(Base64Decode("Zm9v\r\nYmFy\n", out));
    EXPECT_EQ(out, "foobar");
    // Only CR and LF are skipped. A blank, a tab, wrong padding or text after the padding refuses
    // the whole input, and the output is then emptied, not left half filled.
    for (const char* bad : {"Zg=", "Zm9v!A==", "Zm 9v", "Z===", "Zg==Zg==", "====", "Zm=v", "Zm9v\t"}) {
        out = "left";
        EXPECT_FALSE(Base64Decode(bad, out)) << bad;
        EXPECT_EQ(out, "") << bad;
    }
    TipwNetCode coder;
    EXPECT_EQ(coder.Decode(coder.Encode("x y")), "x y");
    EXPECT_THROW(coder.Decode("%%%%"), std::runtime_error);
}
