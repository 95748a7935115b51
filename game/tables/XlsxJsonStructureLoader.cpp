#include "game/tables/XlsxJsonStructureLoader.h"

#include "engine/io/Resources.h"
#include "game/foundation/ResourceManager.h"
#include "game/foundation/Utils.h"

#include <algorithm>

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
        if (!plain)
            throw fail("the resource is empty");
        return *plain;
    } catch (const CoreUtils::CipherError& e) {
        throw fail(e.what());
    }
}

std::string XlsxJsonStructureLoader::ResourceName(const std::string& nameBase) {
    std::string name = Encipher(nameBase + nameBase);
    std::replace(name.begin(), name.end(), '/', 'a');
    return "Jsons\\" + name;
}

std::string XlsxJsonStructureLoader::LoadText(const std::string& resourceName, const std::string& recordType) {
    auto asset = ResourceManager::LoadResource<engine::TextAsset>(resourceName, false);
    if (!asset)
        throw TableLoadError(resourceName + ": was not found (table " + recordType + ")", resourceName, recordType);
    return Decipher(asset->Text(), resourceName, recordType);
}
