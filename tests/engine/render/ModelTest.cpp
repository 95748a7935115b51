/*
 * Writes small glTF files to a temporary folder, loads them and checks the resulting meshes,
 * materials and node parts. The fixture prepares a textured set of options, which the tests pass
 * to the builder with a cube. Other tests cover caching, instances, buffer paths and refused
 * files. The last group alters a document in memory and parses it without a file.
 */
#include "engine/render/Model.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/MeshRenderer.h"
#include "tests/engine/render/GltfBuilder.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

class ModelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        dir = fs::path(::testing::TempDir()) / ("model_test_" + std::to_string(::getpid()));
        fs::create_directories(dir / "models");
        // The cache is static and several tests write to the same path, so an entry left from an
        // earlier test could hide the new file.
        Model::ClearCache();
        // A 2 x 1 texture: red then blue.
        Texture t(2, 1);
        t.SetPixel(0, 0, {1, 0, 0, 1});
        t.SetPixel(1, 0, {0, 0, 1, 1});
        t.WritePng(dir / "tex.png");
        std::ifstream in(dir / "tex.png", std::ios::binary);
        // The extra parentheses round the first iterator stop the line from being parsed as a
        // function declaration.
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        options.color[0] = 0.5f;
        options.color[1] = 0.25f;
        // The picture goes through a real PNG file and back, so the loader has to decode it as it
        // would any image.
        options.textureDataUri = "data:image/png;base64," + gltftest::Base64(png);
        options.translation[0] = 2;
        options.translation[2] = 3;
    }
    void TearDown() override {
        Model::ClearCache();
        fs::remove_all(dir);
    }
    fs::path dir;
    gltftest::Options options;
};

TEST_F(ModelFiles, BinaryAndTextFilesGiveTheSameModel) {
    auto geometry = gltftest::Cube(2.0f);
    gltftest::WriteFile((dir / "models" / "cube.glb").string(), gltftest::Glb(geometry, options));
    gltftest::WriteFile((dir / "models" / "cube.gltf").string(), gltftest::Gltf(geometry, options));
    for (const char* name : {"cube.glb", "cube.gltf"}) {
        SCOPED_TRACE(name);
        std::string why;
        auto m = Model::Load(dir / "models" / name, &why);
        ASSERT_TRUE(m) << why;
        ASSERT_EQ(m->meshes.size(), 1u);
        const Mesh& mesh = *m->meshes[0];
        // Four vertices for each of six faces, and two triangles of three indices per face.
        EXPECT_EQ(mesh.vertices.size(), 24u);
        EXPECT_EQ(mesh.indices.size(), 36u);
        // An edge of 2 centred on the origin reaches from -1 to 1. The node's translation is not
        // baked into the vertices; it appears in the part below.
        EXPECT_EQ(mesh.BoundsMin(), (Vector3{-1, -1, -1}));
        EXPECT_EQ(mesh.BoundsMax(), (Vector3{1, 1, 1}));
        ASSERT_EQ(m->materials.size(), 1u);
        EXPECT_EQ(m->materials[0]->GetMainColor(), (Color{0.5f, 0.25f, 1, 1}));
        EXPECT_TRUE(m->materials[0]->HasProperty("_OutlineFactor"));
        auto tex = m->materials[0]->MainTexture();
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->GetPixel(0, 0), (Color{1, 0, 0, 1}));
        ASSERT_EQ(m->parts.size(), 2u);
        EXPECT_EQ(m->parts[1].name, "Body");
        // Parts name their parent by index: 0 is "Root", the node above "Body".
        EXPECT_EQ(m->parts[1].parent, 0);
        // glTF's right-handed space arrives mirrored along x.
        EXPECT_EQ(m->parts[1].position, (Vector3{-2, 0, 3}));
    }
}

TEST_F(ModelFiles, WindingFacesOutwardAfterTheMirror) {
    gltftest::WriteFile((dir / "models" / "cube.glb").string(), gltftest::Glb(gltftest::Cube(), options));
    auto m = Model::Load(dir / "models" / "cube.glb");
    ASSERT_TRUE(m);
    const Mesh& mesh = *m->meshes[0];
    // The engine's front faces have (b - a) x (c - a) pointing into the surface.
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        const auto& a = mesh.vertices[mesh.indices[i]];
        const auto& b = mesh.vertices[mesh.indices[i + 1]];
        const auto& c = mesh.vertices[mesh.indices[i + 2]];
        // Negating x reverses a cross product relative to its surface, so triangles that were
        // counter-clockwise from outside now have it pointing inwards, against the normal.
        Vector3 cr = Vector3::Cross(b.position - a.position, c.position - a.position);
        EXPECT_LT(Vector3::Dot(cr, a.normal), 0) << "triangle " << i / 3;
        // Works because the cube is centred on the origin: for a unit cube the product is 0.5 at
        // each vertex.
        EXPECT_GT(Vector3::Dot(a.position, a.normal), 0) << "normals point outwards";
    }
}

TEST_F(ModelFiles, LoadedOnceAndInstancesOwnTheirMaterials) {
    gltftest::WriteFile((dir / "models" / "cube.glb").string(), gltftest::Glb(gltftest::Cube(), options));
    auto first = Model::Load(dir / "models" / "cube.glb");
    // The same file by a roundabout path must give the same object, so the cache cannot key on the
    // path as written.
    auto again = Model::Load(dir / "models" / ".." / "models" / "cube.glb");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, again);

    // Loading needed no Runtime; the nodes are created only once one exists.
    Runtime rt;
    Node* a = first->Instantiate();
    Node* b = first->Instantiate();
    EXPECT_EQ(a->Name(), "cube");
    // The instance's top node takes the file's name without its extension, and the glTF nodes hang
    // below it, hence the path "Root/Body".
    ASSERT_TRUE(a->Find("Root/Body") && b->Find("Root/Body"));
    auto* ra = a->Find("Root/Body")->GetComponent<MeshRenderer>();
    auto* rb = b->Find("Root/Body")->GetComponent<MeshRenderer>();
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(ra->mesh, rb->mesh) << "meshes are shared";
    EXPECT_EQ(a->Find("Root/Body")->GetTransform().LocalPosition(), (Vector3{-2, 0, 3}));
    // Changes one instance only; the next checks would catch the write reaching the other instance
    // or the model's own material.
    ra->SetFloatOnAll("_OutlineFactor", 0.1f);
    EXPECT_FLOAT_EQ(ra->GetMaterial().GetFloat("_OutlineFactor"), 0.1f);
    EXPECT_FLOAT_EQ(rb->GetMaterial().GetFloat("_OutlineFactor"), 0.0f);
    EXPECT_FLOAT_EQ(first->materials[0]->GetFloat("_OutlineFactor"), 0.0f);
    EXPECT_EQ(ra->GetMaterial().MainTexture(), rb->GetMaterial().MainTexture()) << "textures are shared";
}

TEST_F(ModelFiles, ExternalBufferBesideTheFileLoadsButNotOneOutsideIt) {
    auto geometry = gltftest::Cube();
    std::string bin;
    options.bufferUri = "cube.bin";
    // Gltf only names the external file; the binary comes back through the pointer and has to be
    // written by the test.
    std::string text = gltftest::Gltf(geometry, options, &bin);
    gltftest::WriteFile((dir / "models" / "cube.gltf").string(), text);
    gltftest::WriteFile((dir / "models" / "cube.bin").string(), bin);
    EXPECT_TRUE(Model::Load(dir / "models" / "cube.gltf"));

    options.bufferUri = "../secret.bin";
    // The outside file exists and holds the right bytes, so the refusal can only be due to where
    // it lies.
    gltftest::WriteFile((dir / "secret.bin").string(), bin);
    gltftest::WriteFile((dir / "models" / "escape.gltf").string(), gltftest::Gltf(geometry, options));
    std::string why;
    EXPECT_FALSE(Model::Load(dir / "models" / "escape.gltf", &why));
    EXPECT_NE(why.find("outside the model's folder"), std::string::npos) << why;
}

TEST_F(ModelFiles, BrokenFilesAreRefusedWithTheirReason) {
    // The first four letters are right, so the file gets past a check of those alone and must fail
    // on what follows.
    gltftest::WriteFile((dir / "models" / "junk.glb").string(), "glTF then nothing sensible");
    std::string why;
    EXPECT_FALSE(Model::Load(dir / "models" / "junk.glb", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(Model::Load(dir / "models" / "absent.glb", &why));
    EXPECT_EQ(why, "cannot open the file");
}

// Accessors whose numbers only fit the buffer once a sum or product wraps around 2^64: the
// positions are unreadable, so the primitive is skipped and nothing is read outside the buffer.
struct WrappingAccessor {
    const char* name;
    const char* member; // of the POSITION accessor
    uint64_t value;
    // Lets GoogleTest print the case by name instead of dumping the struct's bytes.
    friend void PrintTo(const WrappingAccessor& c, std::ostream* os) { *os << c.name; }
};

class WrappingAccessors : public ::testing::TestWithParam<WrappingAccessor> {};

TEST_P(WrappingAccessors, AreRefusedAndThePrimitiveSkipped) {
    auto [doc, bin] = gltftest::Build(gltftest::Cube(), gltftest::Options{});
    // Altered between Build and Glb, so the file around the bad accessor stays well formed.
    doc["accessors"][0][GetParam().member] = GetParam().value;
    LogCapture log;
    std::string why;
    auto model = Model::Parse(gltftest::Glb(doc, bin), {}, &why);
    ASSERT_TRUE(model) << why;
    // The mesh keeps its place in the list, though empty, so the node's mesh index 0 still refers
    // to something.
    ASSERT_EQ(model->meshes.size(), 1u);
    EXPECT_TRUE(log.HasError("mesh \"Cube\" has unreadable positions; skipped"));
    EXPECT_TRUE(model->meshes[0]->vertices.empty());
    EXPECT_TRUE(model->meshes[0]->indices.empty());
}

// A position takes 12 bytes: (2^62 + 1) * 12 wraps to 12, which would seem to fit. The offset is
// 2^64 - 4, and adding the 288 bytes of the positions wraps to 284, also inside the buffer.
INSTANTIATE_TEST_SUITE_P(
    Model, WrappingAccessors,
    ::testing::Values(WrappingAccessor{"CountTimesStrideWraps", "count", (uint64_t{1} << 62) + 1},
                      WrappingAccessor{"OffsetWraps", "byteOffset", ~uint64_t{0} - 3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
