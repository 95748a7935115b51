// A prefab file (".prefab", JSON node tree) as a packed resource; instantiate it with Prefab.
#pragma once

#include "engine/core/Prefab.h"
#include "engine/io/Resources.h"

namespace engine {

class PrefabAsset : public Asset {
public:
    explicit PrefabAsset(Json tree) : tree_(std::move(tree)) {}
    const Json& Tree() const { return tree_; }
    Node* Instantiate(Node* parent = nullptr) const { return Prefab::Instantiate(tree_, parent); }

private:
    Json tree_;
};

} // namespace engine
