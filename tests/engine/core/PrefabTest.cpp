// Trees nested far deeper than any scene: refused with an error naming the limit, never a stack
// overflow, and nothing left behind.
#include "engine/core/Prefab.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace engine;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A node with one child, `depth` nodes in all (built from the inside out, without copies).
Json Chain(int depth) {
    Json node = {{"name", "N"}};
    for (int i = 1; i < depth; ++i) {
        Json parent = {{"name", "N"}, {"children", Json::array()}};
        parent["children"].push_back(std::move(node));
        node = std::move(parent);
    }
    return node;
}

// A list nested `depth` levels deep.
Json NestedList(int depth) {
    Json value = Json::array();
    for (int i = 1; i < depth; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

int DepthOf(const Node* n) {
    int depth = 1;
    while (n->ChildCount() == 1) {
        n = n->Child(0);
        ++depth;
    }
    return depth;
}

std::string ErrorOf(const Json& tree) {
    try {
        Prefab::Instantiate(tree);
    } catch (const PrefabError& e) {
        return e.what();
    }
    return "built";
}

struct PrefabDepthTest : ::testing::Test {
    Runtime rt;
};

} // namespace

TEST_F(PrefabDepthTest, ATreeAtTheLimitIsBuilt) {
    Node* root = Prefab::Instantiate(Chain(Prefab::MaxDepth));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(DepthOf(root), Prefab::MaxDepth);
}

TEST_F(PrefabDepthTest, DeeperTreesAreRefusedAndLeaveNothingBehind) {
    for (int depth : {Prefab::MaxDepth + 1, 20000}) {
        SCOPED_TRACE(depth);
        size_t roots = rt.Roots().size();
        std::string error = ErrorOf(Chain(depth));
        EXPECT_THAT(error, StartsWith("Prefab::Instantiate(): N/N/N/"));
        EXPECT_THAT(error, HasSubstr(" has children nested deeper than 256 levels"));
        EXPECT_EQ(rt.Roots().size(), roots);
    }
}

TEST_F(PrefabDepthTest, AFieldValueNestedTooDeepIsRefused) {
    for (int depth : {65, 20000}) {
        SCOPED_TRACE(depth);
        Json tree = {{"name", "X"}, {"transform", Json::object()}};
        tree["transform"]["position"] = NestedList(depth); // moved in: a copy would recurse as deep
        EXPECT_EQ(ErrorOf(tree),
                  "Prefab::Instantiate(): X transform field \"position\" is nested deeper than 64 levels");
    }
    EXPECT_EQ(rt.Roots().size(), 0u);
}
