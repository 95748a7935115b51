// trayfall-pack paths: the shipped bag paths, and how bad path sources are reported.
#include "tools/pack/PackStep.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/io/Resources.h"
#include "game/paths/PathInfo.h"
#include "game/paths/PathLoader.h"
#include "game/paths/PathMove.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using engine::Vector3;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Runs the paths pack step on the shipped content and on small broken sources, and checks its exit
// code, its messages and the text files it writes. The first test goes further: it parses each
// built path, then lets PathMove carry a bag along it for several laps to see that it stays in the
// play area. Output goes to a temporary folder, also when the sources come from the source tree.
// These four names are the paths the step insists on, so a source folder without one of them
// fails.
const char* const kBagPaths[] = {"BagMove01", "BagMove02", "BagMove03", "BagMove04"};

class PathsStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The console switch belongs to the whole process, so TearDown turns it on again for the
        // tests that follow.
        engine::Log::SetConsoleEnabled(false);
        tmp = fs::temp_directory_path() / ("trayfall-pathsstep-" + std::to_string(::getpid()));
        fs::remove_all(tmp);
        fs::create_directories(tmp / "content" / "paths");
    }
    void TearDown() override {
        engine::Log::SetConsoleEnabled(true);
        fs::remove_all(tmp);
    }
    // The content folder is a parameter because some tests use the shipped sources and others the
    // temporary ones. The streams are emptied so that each run's messages stand alone.
    int Run(const fs::path& content) {
        out.str("");
        err.str("");
        pack::PackContext ctx{content, tmp / "assets", "", {}, out, err};
        return pack::PackSteps().at("paths").run(ctx);
    }
    // Binary mode keeps the leading mark and the line ends as they are on disk. A missing file
    // gives an empty string rather than an error.
    std::string ReadFile(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Replaces a file of the same name and closes it at the end of the statement, so a following
    // Run sees the whole text.
    void WriteSource(const std::string& file, const std::string& text) {
        std::ofstream(tmp / "content" / "paths" / file, std::ios::binary) << text;
    }

    fs::path tmp;
    std::ostringstream out, err;
};

TEST_F(PathsStepTest, TheBagPathsAreBuiltClosedFittedAndInsideThePlayArea) {
    ASSERT_EQ(Run(fs::path(TRAYFALL_SOURCE_DIR) / "content"), 0) << err.str();
    fs::path jsons = tmp / "assets" / "Resources" / "Jsons";
    for (const char* name : kBagPaths) {
        SCOPED_TRACE(name);
        std::string bytes = ReadFile(jsons / (std::string(name) + ".txt"));
        ASSERT_GE(bytes.size(), 3u);
        // The UTF-8 byte order mark. It stays in the bytes handed to FromJson below, so the parser
        // has to accept it too.
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        PathMaker::PathInfo info;
        std::string error;
        ASSERT_TRUE(PathMaker::PathInfo::FromJson(bytes, info, error)) << error;
        EXPECT_EQ(info.name, name);
        // Each lap ends where it began, so a looping bag does not drift.
        EXPECT_LT(info.endpoint.Magnitude(), 1e-3f);
        // The target is the play area's middle (0, 0, 1) seen from the bag's rest point (0, 0, 2).
        EXPECT_LT(Vector3::Distance(info.targetPoint, Vector3{0, 0, -1}), 1e-4f);
        // Laps of 1.5 to 3.5 s at the bag's speed of 10.
        EXPECT_GT(info.totalDist, 15);
        EXPECT_LT(info.totalDist, 35);
        // Progress is a fraction of the whole path, so the last waypoint must stand at 1 and no
        // value may drop below the one before it. Equal neighbours pass the sort check.
        EXPECT_FLOAT_EQ(info.waypoints.back().progress, 1);
        EXPECT_TRUE(std::is_sorted(info.waypoints.begin(), info.waypoints.end(),
                                   [](auto& a, auto& b) { return a.progress < b.progress; }));
    }

    // The bag as the board drives it: resting at (0, 0, 2), fitted to (0, 0, 1), looping at 10.
    engine::Resources::SetRoot(tmp / "assets" / "Resources");
    engine::Resources::Refresh();
    // The dictionary is shared by the process. Emptying it keeps a path from an earlier load from
    // standing in for the file just built.
    PathMaker::PathLoader::PathInfoDic.clear();
    for (const char* name : kBagPaths) {
        SCOPED_TRACE(name);
        // A fresh runtime for each path, so no bag or movement carries over from the one before.
        engine::Runtime rt;
        engine::Node* bag = engine::Node::Create("bag");
        bag->GetTransform().SetPosition({0, 0, 2});
        auto* move = bag->AddComponent<PathMaker::PathMove>();
        int laps = 0;
        // The callback counts laps through a reference, so laps has to outlive the frames run
        // below.
        move->Move([&] { ++laps; }, Vector3{0, 0, 1}, name, 10, 0, false, true);
        // From (0, 0, 2) to (0, 0, 1) is a distance of 1, and so is the path's own target (0, 0,
        // -1) from its start. The fit therefore leaves the authored size unchanged.
        EXPECT_NEAR(move->distanceRate, 1, 1e-4);
        // The ranges start at the bag's rest point, so they include it even if no later frame
        // comes back there.
        float minX = 0, maxX = 0, minZ = 2, maxZ = 2;
        // 360 frames, or six seconds at sixty frames a second. At speed 10 that is 60 units, so
        // the two laps asked for below need a path of about 30 at most, tighter than the limit of
        // 35 above.
        for (int frame = 0; frame < 60 * 6; ++frame) {
            rt.RunFrames(1);
            Vector3 p = bag->GetTransform().Position();
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        }
        EXPECT_GE(laps, 2);
        // A 1080 x 1920 screen's play area is 10.8 x 11.2 around z = 1; the bag keeps 1.4 from its sides.
        EXPECT_GE(minX, -4.0f);
        // Half the width is 5.4, and 5.4 - 1.4 = 4.0 on either side.
        EXPECT_LE(maxX, 4.0f);
        // The depth runs from 1 - 5.6 = -4.6 to 1 + 5.6 = 6.6. The margin here is 1.0, so the bag
        // may move between -3.6 and 5.6.
        EXPECT_GE(minZ, -4.6f + 1.0f);
        EXPECT_LE(maxZ, 6.6f - 1.0f);
        EXPECT_GT(maxX - minX, 4.0f); // it wanders, not hovers
        // After several laps the bag must still be near its rest point; an offset added by each
        // lap would show up here.
        EXPECT_LT(Vector3::Distance(bag->GetTransform().Position(), Vector3{0, 0, 2}), 3.5f);
    }
}

TEST_F(PathsStepTest, AnUnchangedPathFileIsNotRewritten) {
    ASSERT_EQ(Run(fs::path(TRAYFALL_SOURCE_DIR) / "content"), 0) << err.str();
    fs::path file = tmp / "assets" / "Resources" / "Jsons" / "BagMove01.txt";
    // Taken between the two runs: an unchanged time shows that the second run left the file alone,
    // which equal bytes would not prove.
    auto stamp = fs::last_write_time(file);
    std::string bytes = ReadFile(file);
    ASSERT_EQ(Run(fs::path(TRAYFALL_SOURCE_DIR) / "content"), 0) << err.str();
    EXPECT_EQ(fs::last_write_time(file), stamp);
    EXPECT_EQ(ReadFile(file), bytes);
}

TEST_F(PathsStepTest, BadSourcesAreReportedByFileAndRule) {
    // A straight run of 3 units along x, valid in itself and spliced into sources that break some
    // other rule. Its end at (3, 0, 0) is also what fails the closed case, and it lies outside the
    // bounds whose x stops at 1.
    const std::string twoPoints = R"("waypoints": [{"pos": [0, 0, 0]}, {"pos": [3, 0, 0]}])";
    // The message is only the part after the file name; the loop puts the common prefix in front
    // of it.
    struct Case {
        std::string source, message;
    } cases[] = {
        {"not json", "is not JSON"},
        {R"({"units": []})", "\"units\" must list at least one unit"},
        {R"({"unit": []})", "the path has an unknown key \"unit\""},
        {R"({"units": [{"name": "A", "kind": "curvy", )" + twoPoints + "}]}",
         "units[0].kind must be \"straight\" or \"bezier\""},
        {R"({"units": [{"name": "A", "kind": "straight", "waypoints": [{"pos": [0, 0, 0]}]}]})",
         "units[0].waypoints must list at least 2 waypoints"},
        {R"({"units": [{"name": "A", "kind": "straight", "waypoints": [{"pos": [0, 0]}, {"pos": [1, 0, 0]}]}]})",
         "units[0].waypoints[0].pos must be a list of 3 numbers"},
        {R"({"units": [{"name": "A", "kind": "straight", "waypoints": [{"pos": [0, 0, 0], "controls": [[1, 0, 1]]}, {"pos": [1, 0, 0]}]}]})",
         "units[0].waypoints[0].controls: only a bezier unit has control points"},
        {R"({"units": [{"name": "A", "kind": "straight", "pathDetail": 5000, )" + twoPoints + "}]}",
         "units[0]: a segment's detail x pathDetailMultiplier must lie from 1 to 1000"},
        {R"({"units": [{"name": "A", "kind": "straight", "segmentDetail": [1, 2], )" + twoPoints + "}]}",
         "units[0].segmentDetail must list one number per segment (1)"},
        {R"({"units": [{"name": "A", "kind": "straight", )" + twoPoints + R"(}, {"name": "A", "kind": "straight", )" +
             twoPoints + "}]}",
         "units[1].name \"A\" is used twice"},
        {R"({"targetPoint": [0, 0, 1], "closed": true, "units": [{"name": "A", "kind": "straight", )" + twoPoints +
             "}]}",
         "is marked closed but ends at"},
        {R"({"closed": true, "units": [{"name": "A", "kind": "straight", "waypoints": [{"pos": [0, 0, 0]}, {"pos": [3, 0, 0]}, {"pos": [0, 0, 0]}]}]})",
         "is closed, so it needs a \"targetPoint\" to be fitted by"},
        {R"({"bounds": {"min": [-1, 0, -1], "max": [1, 0, 1]}, "units": [{"name": "A", "kind": "straight", )" +
             twoPoints + "}]}",
         "sampled point 1 (3, 0, 0) lies outside the bounds (-1, 0, -1) - (1, 0, 1)"},
        {R"({"targetPoint": [0, 0, 0], "units": [{"name": "A", "kind": "straight", )" + twoPoints + "}]}",
         "has its targetPoint at its start, so it cannot be fitted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        WriteSource("Wander.json", c.source);
        // The four bag paths are missing from this folder as well, which fails the step by itself.
        // The message and the absent output file are therefore what prove the case.
        EXPECT_NE(Run(tmp / "content"), 0);
        EXPECT_THAT(err.str(), HasSubstr("trayfall-pack paths: content/paths/Wander.json: " + c.message));
        // Every case reuses the same file name, so a source that wrongly passed would leave a file
        // that also fails the cases after it.
        EXPECT_FALSE(fs::exists(tmp / "assets" / "Resources" / "Jsons" / "Wander.txt"));
    }
    // Removed first, so that the badly named file is the only source left.
    fs::remove(tmp / "content" / "paths" / "Wander.json");
    WriteSource("two words.json", "{}");
    EXPECT_NE(Run(tmp / "content"), 0);
    EXPECT_THAT(err.str(),
                HasSubstr("content/paths/two words.json: the file name must be letters, digits, '_' and '-'"));
}

TEST_F(PathsStepTest, EveryPathTheBagPicksMustExist) {
    // A valid source with neither "closed" nor "targetPoint", which shows that both may be left
    // out.
    WriteSource("BagMove01.json", R"({"units": [{"name": "A", "kind": "straight",
        "waypoints": [{"pos": [0, 0, 0]}, {"pos": [3, 0, 0]}]}]})");
    EXPECT_NE(Run(tmp / "content"), 0);
    EXPECT_THAT(err.str(), ::testing::Not(HasSubstr("BagMove01.json is missing")));
    for (const char* name : {"BagMove02", "BagMove03", "BagMove04"})
        EXPECT_THAT(err.str(), HasSubstr("trayfall-pack paths: content/paths/" + std::string(name) +
                                         ".json is missing (the bag picks it)"));
    // The good path is written although the step fails over the others, so a failed run can still
    // leave output behind.
    EXPECT_TRUE(fs::exists(tmp / "assets" / "Resources" / "Jsons" / "BagMove01.txt"));
}

} // namespace
