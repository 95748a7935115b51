/*
 * Derives a table's resource name and turns the resource's text back into JSON for the header's
 * templates. Both directions share one cipher: ResourceName enciphers the doubled name base, while
 * LoadText fetches the asset, trims it and hands it to Decipher. A missing resource and a cipher
 * error both leave as TableLoadError.
 */
#include "game/tables/XlsxJsonStructureLoader.h"

#include "engine/io/Resources.h"
#include "game/foundation/ResourceManager.h"
#include "game/foundation/Utils.h"

#include <algorithm>
#include <string_view>

namespace {

// An editor or a checkout may end a resource with a newline (or CRLF): white space around the
// Base64 is no part of it. The network payloads keep the strict decoder.
std::string_view TrimAsciiSpace(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    // Text of blanks alone has no first character to keep; passing npos to substr would throw
    // std::out_of_range.
    if (first == std::string_view::npos)
        return {};
    // For " ab\n" the first kept index is 1 and the last 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

std::string XlsxJsonStructureLoader::Encipher(const std::string& json) {
    return CoreUtils::Utils::AESEncrypt(json).value_or(std::string());
}

std::string XlsxJsonStructureLoader::Decipher(const std::string& text, const std::string& resourceName,
                                              const std::string& recordType) {
    auto fail = [&](const std::string& why) {
        return TableLoadError("XlsxJsonStructureLoader::Load(): " + resourceName + " (table " + recordType +
                                  "): cannot be deciphered: " + why,
                              resourceName, recordType);
    };
    try {
        auto plain = CoreUtils::Utils::AESDecrypt(text);
        // This error passes the handler below, which catches CipherError only.
        if (!plain)
            throw fail("the resource is empty");
        return *plain;
    } catch (const CoreUtils::CipherError& e) {
        throw fail(e.what());
    }
}

std::string XlsxJsonStructureLoader::ResourceName(const std::string& nameBase) {
    std::string name = Encipher(nameBase + nameBase);
    // The replacement loses information: a resource name cannot be turned back into its base.
    std::replace(name.begin(), name.end(), '/', 'a');
    return "Jsons\\" + name;
}

std::string XlsxJsonStructureLoader::LoadText(const std::string& resourceName, const std::string& recordType) {
    auto asset = ResourceManager::LoadResource<engine::TextAsset>(resourceName, false);
    if (!asset)
        throw TableLoadError(resourceName + ": was not found (table " + recordType + ")", resourceName, recordType);
    return Decipher(std::string(TrimAsciiSpace(asset->Text())), resourceName, recordType);
}
