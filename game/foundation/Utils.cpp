/*
 * Encrypts and decrypts text with the table key, draws random numbers and reads the local day and
 * month counters. Decryption goes through Base64, the cipher and a UTF-8 check in that order, and
 * a CipherError names the stage that refused the input. The random helpers that call the engine's
 * generator directly share its one state, so re-seeding it in GetRandomNum also determines what
 * the others draw next.
 */
#include "game/foundation/Utils.h"

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/crypto/Aes.h"
#include "engine/crypto/Encoding.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/ExtensionsText.h"
#include "trayfall/BuildSettings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>
#include <string>

namespace CoreUtils {
namespace {

// Cipher() dereferences the parsed key without a check, so a key of another length has to stop the
// build here.
static_assert(std::char_traits<char>::length(buildsettings::TableKey) == 16, "the table key must be 16 bytes of UTF-8");

// Built on the first call and then shared by encryption and decryption, so the key is set up once.
const engine::crypto::Aes128Ecb& Cipher() {
    static const engine::crypto::Aes128Ecb cipher(*engine::crypto::Aes128Key::FromText(Utils::AESKey()));
    return cipher;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<uint8_t>(text[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        // The smallest code point that needs this many bytes. A smaller result is an overlong
        // form: C0 80 decodes to 0, which is below 0x80.
        uint32_t lowest = 0;
        uint32_t code = 0;
        if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            lowest = 0x80;
            code = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            lowest = 0x800;
            code = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            lowest = 0x10000;
            code = b0 & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of
        // the text is refused before it is read.
        if (i + extra >= text.size())
            return false;
        for (std::size_t j = 1; j <= extra; ++j) {
            const auto b = static_cast<uint8_t>(text[i + j]);
            if ((b & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            code = code << 6 | (b & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

const std::string& Utils::AESKey() {
    static const std::string key = buildsettings::TableKey;
    return key;
}

std::optional<std::string> Utils::AESEncrypt(std::string_view str) {
    if (str.empty())
        return std::nullopt;
    return engine::crypto::Base64Encode(Cipher().Encrypt(str));
}

std::optional<std::string> Utils::AESDecrypt(std::string_view str) {
    if (str.empty())
        return std::nullopt;
    std::optional<engine::crypto::Bytes> cipherText = engine::crypto::Base64Decode(str);
    if (!cipherText)
        throw CipherError("Utils::AESDecrypt(): the text is not valid Base64");
    std::optional<engine::crypto::Bytes> plain = Cipher().Decrypt(*cipherText);
    if (!plain) {
        throw CipherError("Utils::AESDecrypt(): the bytes are not whole 16-byte blocks with valid PKCS#7 padding "
                          "under the table key");
    }
    std::string text = engine::crypto::AsText(*plain);
    // Padding can come out valid by chance under a different key, so the text check is a further
    // guard against returning garbage.
    if (!IsUtf8(text))
        throw CipherError("Utils::AESDecrypt(): the deciphered bytes are not UTF-8 text");
    return text;
}

// The engine's Range excludes its upper bound, hence hi + 1: Random(7, 3) draws from Range(3, 8).
int Utils::Random(int num1, int num2) {
    const int lo = std::min(num1, num2);
    const int hi = std::max(num1, num2);
    if (hi < INT_MAX)
        return engine::Random::Range(lo, hi + 1);
    // hi + 1 would overflow: draw the range shifted down by one instead.
    if (lo > INT_MIN)
        return engine::Random::Range(lo - 1, hi) + 1;
    // The range covers every int here, so raw generator bits serve as the result without scaling.
    return static_cast<int>(static_cast<int32_t>(engine::Random::Generator()()));
}

int Utils::RandomOne() {
    return engine::Random::Range(0, 2) == 1 ? 1 : -1;
}

bool Utils::RandomBool() {
    return engine::Random::Range(0, 2) == 1;
}

std::vector<int> Utils::RandomUnduplicated(int min, int max, int returnCount) {
    // Counted in 64 bits because the size of a wide range does not fit an int; 3 to 7 gives 5, and
    // max below min gives 0.
    const int64_t available = std::max<int64_t>(0, int64_t{max} - min + 1);
    if (available < returnCount)
        Dbg::LogError("UnduplicatedRandom error! num Count doesn't enought");
    // The whole range is laid out before the cut, so memory and time grow with the range and not
    // with returnCount.
    std::vector<int> all(static_cast<std::size_t>(available));
    std::iota(all.begin(), all.end(), min);
    Extensions::Shuffle(all);
    // A negative returnCount becomes 0, and one beyond the range becomes the whole range.
    const auto count = static_cast<std::size_t>(std::clamp<int64_t>(returnCount, 0, available));
    all.resize(count);
    return all;
}

std::vector<int> Utils::GetRandomNum(std::vector<int>& originList, int needCount, int seed) {
    std::vector<int> result;
    const std::size_t need = needCount > 0 ? static_cast<std::size_t>(needCount) : 0;
    result.reserve(std::min(need, originList.size()));
    if (originList.size() < need)
        engine::Log::Error("originList Count is not enough");
    if (seed > 0)
        engine::Random::InitState(static_cast<uint32_t>(seed));
    while (result.size() < need && !originList.empty()) {
        const int index = engine::Random::Range(0, static_cast<int>(originList.size()));
        result.push_back(originList[static_cast<std::size_t>(index)]);
        // Erasing keeps the order of the remaining items, so the same seed and the same list order
        // give the same draw.
        originList.erase(originList.begin() + index);
    }
    return result;
}

int Utils::DaySince1970() {
    return Extensions::DaySince1970(engine::Clock::LocalNow());
}

int Utils::MonthSince1970() {
    return Extensions::MonthSince1970(engine::Clock::LocalNow());
}

} // namespace CoreUtils
