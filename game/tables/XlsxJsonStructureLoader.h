// Reads one table resource: the resource named after the record type (or an explicit name base)
// is Base64 text of the enciphered JSON {"data":[...]}; the result is its rows in file order.
#pragma once

#include "game/foundation/Dbg.h"
#include "game/tables/JsonField.h"
#include "game/tables/XlsxInfo.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

// A table that cannot be read. The message names the resource and the record type, so a broken
// install is diagnosed from the first line.
class TableLoadError : public std::runtime_error {
public:
    TableLoadError(const std::string& message, std::string resourceName, std::string recordType)
        : std::runtime_error(message), resourceName_(std::move(resourceName)), recordType_(std::move(recordType)) {}
    const std::string& ResourceName() const { return resourceName_; }
    const std::string& RecordType() const { return recordType_; }

private:
    std::string resourceName_;
    std::string recordType_;
};

class XlsxJsonStructureLoader {
public:
    template <class T> static std::vector<T> Load() { return Load<T>(T::TypeName); }
    template <class T> static std::vector<T> Load(const std::string& fileName);

    // The resource name of a table: "Jsons\" + the Base64 of the enciphered name base written
    // twice, with every "/" turned into "a".
    static std::string ResourceName(const std::string& nameBase);

    // The shipped form of a table's JSON text (enciphered, Base64), and back. Decipher throws
    // TableLoadError naming `resourceName` and `recordType` when the text is not a table's.
    static std::string Encipher(const std::string& json);
    static std::string Decipher(const std::string& text, const std::string& resourceName,
                                const std::string& recordType);

    // The rows of a table's JSON text. Throws TableLoadError for malformed JSON, a missing "data"
    // list or a row that does not fit the record type (a field of the wrong JSON type or outside
    // its range: the message names the resource, the row and the field).
    template <class T>
    static std::vector<T> Parse(const std::string& json, const std::string& resourceName,
                                const std::string& recordType);

private:
    // The deciphered JSON of the named table resource.
    static std::string LoadText(const std::string& resourceName, const std::string& recordType);
};

template <class T> std::vector<T> XlsxJsonStructureLoader::Load(const std::string& fileName) {
    if constexpr (!XlsxInfo::IsSerializable<T>())
        Dbg::LogError(std::string(T::TypeName) + " doesn't has the SerializableAttribute.please add it!");
    std::string resourceName = ResourceName(fileName);
    return Parse<T>(LoadText(resourceName, T::TypeName), resourceName, T::TypeName);
}

template <class T>
std::vector<T> XlsxJsonStructureLoader::Parse(const std::string& json, const std::string& resourceName,
                                              const std::string& recordType) {
    auto fail = [&](const std::string& why) -> TableLoadError {
        return TableLoadError("XlsxJsonStructureLoader::Load(): " + resourceName + " (table " + recordType +
                                  "): " + why,
                              resourceName, recordType);
    };
    nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded())
        throw fail("not valid JSON");
    auto data = doc.is_object() ? doc.find("data") : doc.end();
    if (!doc.is_object() || data == doc.end() || !data->is_array())
        throw fail("no \"data\" list");
    XlsxInfo::XlsxJsonStructure<T> table;
    table.data.reserve(data->size());
    for (size_t i = 0; i < data->size(); ++i) {
        try {
            table.data.push_back((*data)[i].template get<T>());
        } catch (const JsonFieldError& e) {
            throw fail("row " + std::to_string(i + 1) + ": " + e.what());
        } catch (const nlohmann::json::exception& e) {
            throw fail("row " + std::to_string(i + 1) + ": " + e.what());
        }
    }
    return std::move(table.data);
}
