// The local cipher of the table resources, random-number helpers on the engine's shared generator, and
// the day and month counters of the device's local date.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace CoreUtils {

// Thrown by Utils::AESDecrypt for a text that is not a well-formed cipher text under the table key; the
// message says which check failed, and the caller adds the resource's name.
class CipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Utils {
public:
    // The 16-character table key of the build settings; its UTF-8 bytes are the AES-128 key.
    static const std::string& AESKey();

    // Base64 (with padding) of AES-128-ECB / PKCS#7 of the text's bytes under AESKey; std::nullopt for
    // the empty text.
    static std::optional<std::string> AESEncrypt(std::string_view str);
    // The inverse; std::nullopt for the empty text. Throws CipherError when the text is not Base64, its
    // bytes are not whole 16-byte blocks with valid PKCS#7 padding under AESKey, or the plain bytes are
    // not UTF-8.
    static std::optional<std::string> AESDecrypt(std::string_view str);

    // Uniform in [min(num1, num2), max(num1, num2)], both included.
    static int Random(int num1, int num2);
    // -1 or +1, even odds.
    static int RandomOne();
    static bool RandomBool();
    // returnCount distinct integers of [min, max] in random order. Asked for more than the range holds,
    // it logs an error and returns the whole range shuffled.
    static std::vector<int> RandomUnduplicated(int min, int max, int returnCount);
    // needCount items drawn without replacement from originList, which loses them. A seed above 0 first
    // re-seeds the engine's shared generator. Asked for more than the list holds, it logs an error and
    // returns every item.
    static std::vector<int> GetRandomNum(std::vector<int>& originList, int needCount, int seed);

    // The day and month counters (Extensions) of the device's current local date and time.
    static int DaySince1970();
    static int MonthSince1970();
};

} // namespace CoreUtils
