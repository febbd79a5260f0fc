/*
 * Pins down the encoder and the two sets of decoding rules, the strict default and the one for
 * form fields. Known pairs go both ways under both rules, then each set gets texts it must take
 * and texts it must refuse. A refused text gives an empty result, not a partly decoded one. A long
 * round trip covers input that the encoder handles in several chunks.
 */
#include <gtest/gtest.h>

#include "base/Base64.h"

using base::Base64;

TEST(Base64, RfcVectorsBothWays) {
    // The last plain text needs its length given, as its zero byte would end the literal. Its
    // bytes 00 FF FE split into 0, 15, 63 and 62, so the vector covers both '/' and '+'.
    const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"},
                                                           {"سکه", "2LPaqdmH"},
                                                           {std::string("\0\xFF\xFE", 3), "AP/+"}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64::Encode(plain), encoded);
        EXPECT_EQ(Base64::Decode(encoded), plain) << encoded;
        EXPECT_EQ(Base64::Decode(encoded, base::formFieldBase64), plain) << encoded;
    }
    for (const char* text : {"{\"type\": \"Login\"}", "بسیار خوب"})
        EXPECT_EQ(Base64::Decode(Base64::Encode(text), base::formFieldBase64), std::string(text)) << text;
}

// The save store's values: padded groups of four, white space anywhere ignored.
TEST(Base64, StrictRulesIgnoreWhiteSpaceAndRefuseTheRest) {
    EXPECT_EQ(Base64::Decode(" Zm9v\r\nYmFy "), "foobar");
    EXPECT_EQ(Base64::Decode("Zm9v\tYmFy"), "foobar");
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zg=", "Zg==Zg==", "Zm9", "Zm9vYg", "Zg", "===="})
        EXPECT_FALSE(Base64::Decode(bad)) << bad;
}

// The service's form field: padding may be missing, a blank is an unescaped '+'.
TEST(Base64, FormFieldRulesTakeMissingPaddingAndBlanksAsPlus) {
    const auto decode = [](std::string_view text) { return Base64::Decode(text, base::formFieldBase64); };
    EXPECT_EQ(decode("Zm9vYg"), std::string("foob"));
    EXPECT_EQ(decode("Zm9vYmE"), std::string("fooba"));
    EXPECT_EQ(decode("+/8="), decode(" /8=")) << "an unescaped plus arrives as a blank";
    // The blank counts as 62, '/' as 63 and '8' as 60: bits 111110 111111 111100 make FB FF with
    // two spare zero bits.
    EXPECT_EQ(decode(" /8="), std::string("\xFB\xFF"));
    EXPECT_EQ(decode("Zm9v\r\nYmFy"), std::string("foobar"));
    // A lone digit carries six bits, too few for a byte. "Zg=" has one '=' where two are due and
    // is refused, though no padding at all would pass; a tab is refused although line breaks are
    // skipped.
    for (const char* bad : {"Z", "Zm9v!", "Zm=9", "Zm9vY===", "Zg=", "Zm9v\tYmFy", "=Zg="})
        EXPECT_FALSE(decode(bad)) << bad;
}

TEST(Base64, LongTextsRoundTrip) {
    std::string bytes(7u << 20, '\0'); // over one of the encoder's chunks
    // Bits 13 to 20 of the product become the byte, which gives varied data that is the same on
    // each run.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 2654435761u >> 13);
    const std::string text = Base64::Encode(bytes);
    // 7340032 bytes make (7340032 + 2) / 3 = 2446678 groups, so 9786712 characters, with no room
    // for line breaks.
    EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(Base64::Decode(text), bytes);
}
