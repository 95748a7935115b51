// trayfall-pack models: one model and one item resource per kind, and the content rules.
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"
#include "game/board/Item.h"
#include "game/tables/ItemSizeClass.h"
#include "tools/pack/PackStep.h"
#include "trayfall/BuildSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using ::testing::HasSubstr;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

class ModelsStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("trayfall-modelsstep-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "content" / "tables");
        fs::copy(fs::path(TRAYFALL_SOURCE_DIR) / "content" / "models", root / "content" / "models");
        fs::copy(fs::path(TRAYFALL_SOURCE_DIR) / "content" / "tables" / "ItemInfo.json",
                 root / "content" / "tables" / "ItemInfo.json");
        fs::create_directories(root / "content" / "scenes");
        fs::copy(fs::path(TRAYFALL_SOURCE_DIR) / "content" / "scenes" / "models.json",
                 root / "content" / "scenes" / "models.json");
        savedRoot = engine::Resources::Root();
    }
    void TearDown() override {
        engine::Resources::SetRoot(savedRoot);
        engine::Model::ClearCache();
        fs::remove_all(root);
    }
    int Run() {
        out.str("");
        err.str("");
        pack::PackContext ctx{root / "content", root / "assets", buildsettings::TableKey, {}, out, err};
        return pack::PackSteps().at("models").run(ctx);
    }
    Json Read(const std::string& category) {
        std::ifstream in(root / "content" / "models" / (category + ".json"));
        return Json::parse(in);
    }
    void Write(const std::string& category, const Json& j) {
        std::ofstream(root / "content" / "models" / (category + ".json")) << j.dump(1);
    }
    std::vector<Json> Table() {
        std::ifstream in(root / "content" / "tables" / "ItemInfo.json");
        auto rows = Json::parse(in)["data"];
        return {rows.begin(), rows.end()};
    }

    fs::path root, savedRoot;
    std::ostringstream out, err;
};

TEST_F(ModelsStepTest, EveryKindGetsAModelOfItsSizeAndAnItemResource) {
    ASSERT_EQ(Run(), 0) << err.str();
    engine::Resources::SetRoot(root / "assets" / "Resources");
    engine::Runtime rt;
    auto rows = Table();
    ASSERT_EQ(rows.size(), 70u);
    for (const Json& row : rows) {
        std::string name = row["prefabName"].get<std::string>();
        SCOPED_TRACE(name);
        auto model = engine::Resources::Load<engine::Model>("Models\\Items\\" + name);
        ASSERT_TRUE(model);
        engine::Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (auto& mesh : model->meshes)
            for (auto& v : mesh->vertices) {
                lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
                hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
            }
        engine::Vector3 size = hi - lo;
        float extent = ItemSizeClass::NominalExtent[static_cast<size_t>(row["itemSize"].get<int>())];
        EXPECT_NEAR(std::max({size.x, size.y, size.z}), extent, 2e-3f) << "its largest dimension at the class's extent";
        EXPECT_LT(lo.y, 0) << "the origin, its centre of mass, lies above its base";
        EXPECT_GT(hi.y, 0);

        auto prefab = engine::Resources::Load<engine::PrefabAsset>(row["pathName"].get<std::string>() + name);
        ASSERT_TRUE(prefab);
        engine::Node* node = prefab->Instantiate();
        auto* item = node->GetComponent<Item>();
        ASSERT_TRUE(item);
        EXPECT_EQ(node->Layer(), engine::LayerMask::NameToLayer("Item"));
        EXPECT_TRUE(node->GetComponent<engine::Rigidbody>());
        auto* hull = node->GetComponent<engine::ConvexHullCollider>();
        ASSERT_TRUE(hull);
        EXPECT_GE(hull->Points().size(), 6u);
        EXPECT_LE(hull->Points().size(), 48u);
        item->InitComponent();
        EXPECT_FALSE(item->meshRenderers.empty()) << "the model is shown";
        // In its tray pose, spinning about the item's origin, the model fills its share of the
        // well and rests on the well's floor.
        engine::Quaternion pose = engine::Quaternion::Euler(item->trayEulers);
        float radius = 0, lowest = 1e9f;
        for (auto& mesh : model->meshes)
            for (auto& v : mesh->vertices) {
                engine::Vector3 p = (pose * v.position + item->trayOffset) * item->trayScale;
                radius = std::max(radius, std::sqrt(p.x * p.x + p.z * p.z));
                lowest = std::min(lowest, p.y + item->trayLift);
            }
        EXPECT_NEAR(2 * radius / ItemSizeClass::TraySlotDiameter, ItemSizeClass::TraySlotFill, 0.01f);
        EXPECT_NEAR(lowest, ItemSizeClass::TraySlotFloor, 0.01f);
        item->SetOutlineFactor(0.1f);
        EXPECT_FLOAT_EQ(item->meshRenderers[0]->materials[0]->GetFloat("_OutlineFactor"), 0.1f);
        rt.DestroyImmediate(node);
    }
}

TEST_F(ModelsStepTest, SameContentLeavesTheFilesAlone) {
    ASSERT_EQ(Run(), 0);
    fs::path file = root / "assets" / "Resources" / "Items" / "Toy_Dice.prefab";
    // Equal bytes alone would not tell an untouched file from one rewritten with the same text, so
    // the write time is compared as well.
    auto stamp = fs::last_write_time(file);
    std::ifstream first(file);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::string before((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    ASSERT_EQ(Run(), 0);
    std::ifstream second(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>()), before);
    EXPECT_EQ(fs::last_write_time(file), stamp);
}

TEST_F(ModelsStepTest, EveryRunReportsTheMostAlikePairsTheThinnestAndTheLeastSteadyKind) {
    ASSERT_EQ(Run(), 0) << err.str();
    for (const char* line : {"most alike small:", "most alike medium:", "most alike big:", "most alike giant:",
                             "thinnest:", "least steady:", "faintest on the Floor (L* 19.0):",
                             "faintest on the TrayHolder (L* 13.4):"})
        EXPECT_THAT(out.str(), HasSubstr(line));
}

TEST_F(ModelsStepTest, TheKindsMustStandOutFromAFloorTheSceneDescribes) {
    // A floor as light as the plum: the plum fails, named with both lightnesses.
    Json scene = Json::parse(std::ifstream(root / "content" / "scenes" / "models.json"), nullptr, true, true);
    scene["Floor"]["parts"][0]["color"] = "#6B55C8";
    std::ofstream(root / "content" / "scenes" / "models.json") << scene.dump(1);
    EXPECT_EQ(Run(), 1);
    EXPECT_THAT(err.str(), HasSubstr("Fruit_Plum is too close to the Floor in lightness: CIE L* 47.4 from above on "
                                     "43.9 (3.5 apart, at least 20): make it lighter or darker"));

    fs::remove(root / "content" / "scenes" / "models.json");
    EXPECT_EQ(Run(), 1);
    EXPECT_THAT(err.str(), HasSubstr("scenes/models.json: Floor is missing: the kinds must stand out from its colour"));
}

TEST_F(ModelsStepTest, TheContactSheetIsAPictureOfEveryKindInBothColourVisions) {
    fs::path sheet = root / "sheet.png";
    pack::PackContext ctx{root / "content", root / "assets", buildsettings::TableKey,
                          {"--contact-sheet", sheet.string()}, out, err};
    ASSERT_EQ(pack::PackSteps().at("models").run(ctx), 0) << err.str();
    std::ifstream in(sheet, std::ios::binary);
    // A PNG opens with an 8-byte signature, a 4-byte chunk length and the 4-byte chunk type, so
    // the width lies at offset 16 and the height at 20; 24 bytes cover both.
    std::string head(24, '\0');
    ASSERT_TRUE(in.read(head.data(), 24));
    // Skips the first signature byte, which is not a letter.
    EXPECT_EQ(head.substr(1, 3), "PNG");
    // PNG stores numbers with the high byte first. Each char passes through unsigned char, since a
    // byte of 0x80 or more could otherwise sign-extend and spoil the upper bits. Bytes 00 00 07 08
    // give 7 * 256 + 8 = 1800.
    auto be32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<unsigned char>(head[at])) << 24) |
               (static_cast<uint32_t>(static_cast<unsigned char>(head[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(head[at + 2])) << 8) |
               static_cast<uint32_t>(static_cast<unsigned char>(head[at + 3]));
    };
    // Five categories of up to fourteen kinds, twice (full colour, deuteranopia).
    EXPECT_GT(be32(16), 14u * 120);
    // Ten rows of more than 250 pixels, so the height must exceed 2500, as the width must exceed
    // 14 * 120 = 1680.
    EXPECT_GT(be32(20), 2u * 5 * 250);

    // A wrong argument returns 2, which sets it apart from the 1 returned for bad content.
    pack::PackContext wrong{root / "content", root / "assets", buildsettings::TableKey, {"--sheet"}, out, err};
    EXPECT_EQ(pack::PackSteps().at("models").run(wrong), 2);
    EXPECT_THAT(err.str(), HasSubstr("unknown argument \"--sheet\""));
}

// One way to break Fruit.json. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores; edit changes the parsed file in place, and message is a piece
// of the expected error text.
struct BadContent {
    const char* name;
    std::function<void(Json& fruit)> edit;
    const char* message;
    // GoogleTest finds this by argument lookup and prints the case name, where it would otherwise
    // dump the bytes of the struct.
    friend void PrintTo(const BadContent& c, std::ostream* os) { *os << c.name; }
};

// Joins the fixture to the parameter, so every case gets its own SetUp and starts from the shipped
// content.
class ModelsStepRules : public ModelsStepTest, public ::testing::WithParamInterface<BadContent> {};

TEST_P(ModelsStepRules, BadContentFailsTheStepWithItsReason) {
    Json fruit = Read("Fruit");
    GetParam().edit(fruit);
    Write("Fruit", fruit);
    EXPECT_EQ(Run(), 1);
    EXPECT_THAT(err.str(), HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ModelsStepRules,
    ::testing::Values(
        BadContent{"MissingKind", [](Json& f) { f.erase("Plum"); },
                   "models/Fruit.json: no description of \"Plum\", which the item table lists"},
        BadContent{"UnknownKind", [](Json& f) { f["Kiwi"] = f["Plum"]; },
                   "Fruit.json: \"Kiwi\" is no kind of the item table"},
        BadContent{"UnknownShape", [](Json& f) { f["Plum"]["parts"][0]["shape"] = "star"; },
                   "Fruit.json: Plum.parts[0] has the unknown shape \"star\" (sphere, box, cylinder, cone, torus, prism)"},
        BadContent{"BadColour", [](Json& f) { f["Plum"]["parts"][0]["color"] = "purple"; },
                   "Fruit.json: Plum.parts[0].color must be a colour \"#RRGGBB\""},
        BadContent{"BadSize",
                   [](Json& f) {
                       f["Plum"]["parts"][0]["size"] = Json::array({1, 0, 1});
                   },
                   "Fruit.json: Plum.parts[0].size must be above 0"},
        BadContent{"NoParts", [](Json& f) { f["Plum"]["parts"] = Json::array(); },
                   "Fruit.json: Plum needs a non-empty \"parts\" list"},
        BadContent{"SameShapeOtherColour",
                   [](Json& f) {
                       f["Plum"] = f["Apple"];
                       for (auto& p : f["Plum"]["parts"])
                           p["color"] = "#9FE8A0";
                   },
                   "Fruit_Apple has the shape of Fruit_Plum (same primitives and proportions): kinds must differ in "
                   "shape"},
        BadContent{"LooksLikeAnotherKindFromAbove",
                   [](Json& f) {
                       f["Cherry"] = f["Plum"];
                       f["Cherry"]["parts"][0]["size"] = Json::array({1, 0.7, 0.84});
                       for (auto& p : f["Cherry"]["parts"])
                           p["color"] = "#9FE8A0";
                   },
                   "Fruit_Cherry and Fruit_Plum look alike from above (likeness"},
        BadContent{"TooThinToTap",
                   [](Json& f) {
                       f["Plum"]["parts"] = Json::parse(R"([{"shape": "box", "size": [2, 0.1, 0.1], "color": "#4527A0"}])");
                   },
                   "px thick from above at game scale (at least 12): too thin to tap"},
        BadContent{"RollsAway",
                   [](Json& f) {
                       f["Plum"]["parts"] = Json::parse(R"([{"shape": "sphere", "size": [1, 1, 1], "color": "#4527A0"}])");
                   },
                   "Fruit_Plum does not stand on a stable face"},
        BadContent{"CutOnABox",
                   [](Json& f) {
                       f["Plum"]["parts"] = Json::parse(R"([{"shape": "box", "cut": 0.2, "color": "#4527A0"}])");
                   },
                   "Fruit.json: Plum.parts[0].cut belongs to a sphere"},
        BadContent{"OutlineCrossesItself",
                   [](Json& f) {
                       f["Plum"]["parts"] = Json::parse(
                           R"([{"shape": "prism", "outline": [[0, 0], [1, 1], [1, 0], [0, 1]], "color": "#4527A0"},
                               {"shape": "box", "color": "#4527A0"}])");
                   },
                   "Fruit.json: Plum.parts[0].outline crosses itself"},
        BadContent{"SameColoursOtherShape",
                   [](Json& f) {
                       f["Plum"] = f["Orange"];
                       f["Plum"]["parts"][0]["size"] = Json::array({1, 0.7, 1});
                   },
                   "Fruit_Orange has the colours of Fruit_Plum: kinds of a category must differ in colour"}),
    [](const ::testing::TestParamInfo<BadContent>& info) { return info.param.name; });

} // namespace
