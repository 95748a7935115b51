// The transport under the server client: the payload cipher, the escape converter and HTTP tasks,
// the tasks sent to the real reference server on a loopback port.
#include "game/net/HttpTask.h"
#include "game/net/HttpUtils.h"
#include "game/net/UTF8String.h"
#include "tests/game/net/NetFixture.h"

#include "engine/crypto/Encoding.h"

#include <gtest/gtest.h>

using engine::crypto::Bytes;

TEST(HttpUtilsTest, EnciphersWithAFreshNonceAndRefusesAChangedBit) {
    std::string empty = HttpUtils::Encrypt("");
    // An empty text still yields 12 + 16 = 28 bytes. Base64 turns each started group of three
    // bytes into four characters, so 28 bytes make ten groups and 40 characters.
    EXPECT_EQ(empty.size(), 40u) << "12 nonce bytes and the 16-byte tag";
    EXPECT_EQ(HttpUtils::Decrypt(empty), std::optional<std::string>(""));

    std::string text = R"({"Ver":"0.1.0","Token":"abc","Ts":1})";
    // The same text enciphered twice must differ, because a new nonce is drawn per call. Both
    // still decipher, since the nonce travels inside the message.
    std::string a = HttpUtils::Encrypt(text), b = HttpUtils::Encrypt(text);
    EXPECT_NE(a, b);
    EXPECT_EQ(HttpUtils::Decrypt(a), text);
    EXPECT_EQ(HttpUtils::Decrypt(b), text);

    LogCapture log;
    Bytes sealed = *engine::crypto::Base64Decode(a);
    // Flipping one bit of the last byte is enough for the authentication to fail. The result is
    // then an empty string, the same as for a genuine empty text, so only the logged error tells
    // the two apart.
    sealed.back() ^= 0x01;
    EXPECT_EQ(HttpUtils::Decrypt(engine::crypto::Base64Encode(sealed)), std::optional<std::string>(""));
    EXPECT_TRUE(log.HasError("HttpUtils::Decrypt(): the message failed authentication"));
    EXPECT_EQ(HttpUtils::Decrypt("not base64"), std::optional<std::string>(""));
    // 27 bytes is one short of the 28 that a nonce and tag need, so the message is turned down on
    // its length.
    EXPECT_EQ(HttpUtils::Decrypt(engine::crypto::Base64Encode(std::string(27, 'x'))), std::optional<std::string>(""));
    EXPECT_TRUE(log.HasError("shorter than its nonce and tag"));
    // Empty input is not treated as a failed message: it gives nullopt, where a damaged one gives
    // an empty string.
    EXPECT_EQ(HttpUtils::Decrypt(""), std::nullopt);
}

TEST(HttpUtilsTest, ReadsHexLeniently) {
    struct Case {
        const char* name;
        const char* hex;
        Bytes bytes;
    };
    // Blanks are dropped before the digits are paired. An odd digit at the end becomes a byte of
    // its own value: "abc" gives ab and then 0c, not c0.
    for (const Case& c : std::vector<Case>{{"pairs", "0a1B", {0x0a, 0x1b}},
                                           {"blanks removed", " 0a 1b ", {0x0a, 0x1b}},
                                           {"odd length padded", "abc", {0xab, 0x0c}},
                                           {"empty", "", {}}})
        EXPECT_EQ(HttpUtils::HexStrTobyte(c.hex), c.bytes) << c.name;
    try {
        // The offset counts characters, not pairs: "00" at 0 is fine, and the bad pair "zz" begins
        // at 2.
        HttpUtils::HexStrTobyte("00zz");
        FAIL() << "a pair that is not hexadecimal is a format error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "HttpUtils::HexStrTobyte(): the pair at offset 2 is not hexadecimal");
    }
    EXPECT_EQ(HttpUtils::KeyBytes().size(), 32u) << "the build's payload key";
    EXPECT_EQ(HttpUtils::NewIv().size(), 12u);
}

TEST(UTF8StringTest, EscapesFourDigitCharactersAndReadsEscapesBack) {
    struct Case {
        const char* name;
        std::string text;
        std::string escaped;
    };
    // Characters with four-digit codes are escaped, while Latin and Cyrillic letters lie below
    // U+1000 and stay. The emoji is U+1F600: less 0x10000 that is 0xF600, whose upper bits 0x3D
    // give D83D and whose lower ten bits 0x200 give DE00.
    for (const Case& c : std::vector<Case>{
             {"Chinese", "你好", "\\u4F60\\u597D"},
             {"Hangul", "한국", "\\uD55C\\uAD6D"},
             {"Latin and Cyrillic stay", "Az Привет", "Az Привет"},
             {"beyond U+FFFF as surrogates", "😀", "\\uD83D\\uDE00"},
         }) {
        EXPECT_EQ(UTF8String::ValueOf(c.text).m_strContent, c.escaped) << c.name;
        EXPECT_EQ(UTF8String(c.escaped).ToString(), c.text) << c.name;
    }
    struct Read {
        const char* name;
        std::string escaped;
        std::string text;
    };
    // Reading is not JSON unescaping. Two backslashes and an n give a line break, because the
    // backslash produced by the first pair goes on to escape the n. Incomplete escapes are kept as
    // they were. The nul row passes a length of 3, as a plain C string would end at the nul.
    for (const Read& r : std::vector<Read>{
             {"letters", "a\\nb\\tc\\rd", "a\nb\tc\rd"},
             {"nul", std::string("x\\0y"), std::string("x\0y", 3)},
             {"quote and slash", "\\\"\\/", "\"/"},
             {"an escaped backslash escapes what follows", "\\\\n", "\n"},
             {"other letters stand for themselves", "\\q", "q"},
             {"upper-case U", "\\U0041", "A"},
             {"a short escape stays", "\\u12", "\\u12"},
             {"a trailing backslash stays", "end\\", "end\\"},
         })
        EXPECT_EQ(UTF8String(r.escaped).ToString(), r.text) << r.name;
    EXPECT_EQ(UTF8String::EscapeCharacter(u'n'), u'\n');
    EXPECT_EQ(UTF8String::HexStringToChar(u"4F60"), std::optional<char16_t>(0x4F60));
    EXPECT_EQ(UTF8String::HexArrayToChar(u"xx00", 2), std::nullopt);
}

TEST(HttpTaskTest, WritesItsFieldsInOrderAndRefusesADuplicate) {
    HttpTask task("http://127.0.0.1:1/x", {}, false);
    // Fields are written in the order they are added. An empty optional is still written, as null,
    // and the timestamp needs the 64-bit overload because it does not fit in 32 bits.
    task.AddField("Ver", "0.1.0");
    task.AddField("Token", std::optional<std::string>());
    task.AddField("Ts", int64_t{1735689600000});
    task.AddField("N1", int32_t{7});
    EXPECT_EQ(task.BodyText(), R"({"Ver":"0.1.0","Token":null,"Ts":1735689600000,"N1":7})");
    try {
        // The name alone decides what a duplicate is: this value has another type than the first
        // Ts and is refused all the same.
        task.AddField("Ts", int32_t{1});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "HttpTask::AddField(): the field \"Ts\" is already set");
    }
    HttpTask sealed("http://127.0.0.1:1/x", {}, true);
    sealed.AddField("A", "b");
    EXPECT_EQ(HttpUtils::Decrypt(sealed.BodyText()), std::optional<std::string>(R"({"A":"b"})"));
    // Without fields nothing is enciphered. Otherwise the body would be the 40 characters that an
    // empty text enciphers to.
    EXPECT_EQ(HttpTask("u", {}, true).BodyText(), "") << "no fields, no body, enciphered or not";
}

TEST(HttpTaskTest, HidesEveryTokenInTheLog) {
    EXPECT_EQ(HttpTask::HideTokens(R"j({"Token":"42.abc","A":{"Token":"x"},"B":1})j"),
              R"j({"Token":"(hidden)","A":{"Token":"(hidden)"},"B":1})j");
    // A log line may be cut off in the middle, so hiding has to work on text that does not parse
    // as JSON.
    EXPECT_EQ(HttpTask::HideTokens(R"j(cut {"Token":"42.abc", "Lev)j"), R"j(cut {"Token":"(hidden)", "Lev)j");
    EXPECT_EQ(HttpTask::HideTokens("12345"), "12345");
}

struct HttpTaskServerTest : NetFixture {};

TEST_F(HttpTaskServerTest, AnAnswerReachesTheCallbackOnALaterFrameAndItsTokenStaysOutOfTheLog) {
    int calls = 0;
    std::string text;
    auto task = std::make_shared<HttpTask>(NetManager::GameUrl::regist, [&](HttpTask& t) {
        ++calls;
        EXPECT_EQ(t.StatusCode(), 200);
        text = t.DataAsText();
    });
    task->AddField("N1", int32_t{1});
    task->AddField("Ver", "0.1.0");
    task->AddField("Ts", int64_t{0});
    task->AddField("Cc", "US");
    task->Send();
    // Send() only starts the exchange. The callback runs from a later frame, so the count is still
    // zero here, and the test must keep running frames before its captured locals go out of scope.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    auto answer = nlohmann::json::parse(text);
    std::string token = answer["Token"];
    EXPECT_TRUE(log.HasInfo("\"Token\":\"(hidden)\""));
    // The part of the token after the full stop is searched for in the logged lines. The check
    // before it makes sure the answer was logged at all, without which this loop would prove
    // nothing.
    for (const auto& line : log.infos) EXPECT_EQ(line.find(token.substr(token.find('.') + 1)), std::string::npos);
}

TEST_F(HttpTaskServerTest, ATaskWithoutFieldsPostsNoBodyAndAFailureStillRunsTheCallback) {
    // -1 marks a callback that has not run yet; the wait below ends when both have stored a status
    // of zero or more.
    int64_t timeStatus = -1, deadStatus = -1;
    std::string body;
    NetManager::Instance()->DoPost(server->Origin() + "/ctime", [&](HttpTask& t) {
        timeStatus = t.StatusCode();
        body = t.DataAsText();
    }, true)->Send();
    NetManager::Instance()->DoPost("http://127.0.0.1:1/orb/login", [&](HttpTask& t) { deadStatus = t.StatusCode(); },
                                   true)->Send();
    ASSERT_TRUE(RunUntil([&] { return timeStatus >= 0 && deadStatus >= 0; }));
    EXPECT_EQ(timeStatus, 200);
    // The server's clock counts milliseconds and the answer is in whole seconds, so 1735689600123
    // would be sent as 1735689600.
    EXPECT_EQ(body, std::to_string(server->now.load() / 1000));
    EXPECT_NE(deadStatus, 200) << "nothing listens there";
}
