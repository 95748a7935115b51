// The steps of trayfall-pack. Each step lives in its own .cpp of this folder and registers itself:
//   TRAYFALL_PACK_STEP(tables, "encipher and validate the tables") (const PackContext& ctx) { ...; return 0; }
// A step reads authored content under ctx.contentDir and writes shipped assets under ctx.assetsDir
// (Resources/ and StreamingAssets/). It reports problems on ctx.err, naming the file and the rule,
// and returns non-zero so the build stops.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace pack {

struct PackContext {
    std::filesystem::path contentDir; // the repository's content/
    std::filesystem::path assetsDir;  // the build's share/trayfall
    std::string tableKey;             // the local cipher's key from the build settings
    std::vector<std::string> args;    // what followed the step's name on the command line
    std::ostream& out;
    std::ostream& err;

    std::filesystem::path ResourcesDir() const { return assetsDir / "Resources"; }
    std::filesystem::path StreamingDir() const { return assetsDir / "StreamingAssets"; }
};

using PackStepFn = std::function<int(const PackContext&)>;

struct PackStepInfo {
    std::string description;
    PackStepFn run;
};

std::map<std::string, PackStepInfo>& PackSteps();

struct PackStepRegistrar {
    PackStepRegistrar(const std::string& name, std::string description, PackStepFn run);
};

// Writes `bytes` to `file` (creating folders) only when the content differs, so that unchanged
// assets keep their time stamps. Returns false (and reports on err) when it cannot write.
bool WriteIfChanged(const std::filesystem::path& file, const std::string& bytes, std::ostream& err);

} // namespace pack

#define TRAYFALL_PACK_STEP(name, description)                                                                          \
    static int TrayfallPackStep_##name(const ::pack::PackContext& ctx);                                                \
    static const ::pack::PackStepRegistrar trayfallPackStepRegistrar_##name(#name, description,                        \
                                                                            &TrayfallPackStep_##name);                 \
    static int TrayfallPackStep_##name([[maybe_unused]] const ::pack::PackContext& ctx)
