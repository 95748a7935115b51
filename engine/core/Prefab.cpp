/*
 * Turns node trees into JSON and back, driven by a registry that ties each component class to its
 * name, factory and field readers and writers. Instantiate builds the nodes depth first, all
 * inactive, while references to other nodes queue up as fixups on the context. The fixups run once
 * the whole tree exists, and only after them are the active flags applied; a throw before that
 * point destroys the tree under the context's root. Serialize walks a live tree through the same
 * registered fields, and Clone feeds its output straight back in.
 */
#include "engine/core/Prefab.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace engine {

// ---- registry -------------------------------------------------------------------------------

ComponentRegistry& ComponentRegistry::Get() {
    // Built on the first call, so static initialisers in other files can register types whatever
    // order they run in.
    static ComponentRegistry registry;
    return registry;
}

ComponentType& ComponentRegistry::Add(std::string name, std::type_index type) {
    auto t = std::make_unique<ComponentType>();
    t->name = name;
    t->type = type;
    ComponentType* raw = t.get();
    // The map owns the type through a pointer, so the entry in byType_ and the reference returned
    // to the builder stay valid while more types are added.
    byName_[name] = std::move(t);
    byType_[type] = raw;
    return *raw;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const std::vector<ComponentType::Field>& ComponentType::AllFields() const {
    if (!resolved_) {
        // The merged list is built once and cached. A field or base registered after the first
        // call would not show up, so this must not run before static initialisation has finished.
        resolved_ = true;
        for (auto& b : bases) {
            const ComponentType* base = ComponentRegistry::Get().Find(b);
            if (!base) {
                Log::Error("ComponentType::AllFields(): a base class of " + name +
                           " is not registered; its fields are left out");
                continue;
            }
            for (auto& f : base->AllFields()) all_.push_back(f);
        }
        for (auto& f : fields) all_.push_back(f);
    }
    return all_;
}

// These names are the JSON keys. Renaming one makes ReadFields reject data that still uses the old
// key.
TRAYFALL_COMPONENT(Transform) {
    type.Property<Vector3>("position", &Transform::LocalPosition, &Transform::SetLocalPosition)
        .Property<Vector3>("euler", &Transform::LocalEulerAngles, &Transform::SetLocalEulerAngles)
        .Property<Vector3>("scale", &Transform::LocalScale, &Transform::SetLocalScale);
}

// ---- values ---------------------------------------------------------------------------------

namespace detail {
// The list may be partly read when this throws, but the callers read into a local array, so the
// field keeps its old value.
void ReadFloats(const Json& j, float* out, size_t n, const std::string& where) {
    if (!ReadJsonFloats(j, out, n))
        throw PrefabError("Prefab::Instantiate(): " + where + " must be a list of " + std::to_string(n) + " numbers");
}
} // namespace detail

// The element order here and below must match the order in which the header's float traits pass
// f[0], f[1] and so on to the type, or a round trip would swap parts of the value.
Json FieldTraits<Vector2>::Write(const Vector2& v, const SerializeContext&) { return Json::array({v.x, v.y}); }
Json FieldTraits<Vector3>::Write(const Vector3& v, const SerializeContext&) { return Json::array({v.x, v.y, v.z}); }
Json FieldTraits<Vector4>::Write(const Vector4& v, const SerializeContext&) {
    return Json::array({v.x, v.y, v.z, v.w});
}
Json FieldTraits<Color>::Write(const Color& v, const SerializeContext&) { return Json::array({v.r, v.g, v.b, v.a}); }
Json FieldTraits<Quaternion>::Write(const Quaternion& v, const SerializeContext&) {
    return Json::array({v.x, v.y, v.z, v.w});
}

// ---- paths ----------------------------------------------------------------------------------

Node* InstantiateContext::NodeAt(const std::string& path, const std::string& what) const {
    Node* n = path.empty() ? root_ : root_->Find(path);
    if (!n) throw PrefabError("Prefab::Instantiate(): " + what + " names \"" + path + "\", which does not exist");
    return n;
}

// Runs in the order queued. A fixup must not defer another one, since growing the vector would
// break this loop.
void InstantiateContext::RunFixups() {
    for (auto& f : fixups_) f();
    fixups_.clear();
}

// Climbs from the node to the root, putting each name in front: for Icon under Panel under the
// root, the path goes from "Icon" to "Panel/Icon". The root's own name is left out, as NodeAt
// starts its search there.
Json SerializeContext::PathOf(const Node* node) const {
    if (node == root_) return "";
    std::string path;
    for (const Node* n = node; n; n = n->Parent()) {
        if (n == root_) return path;
        path = path.empty() ? n->Name() : n->Name() + "/" + path;
    }
    // The climb passed the top without meeting the root. The null reads back as an empty
    // reference, so a link that leaves the tree is dropped.
    return nullptr;
}

// ---- instantiate ----------------------------------------------------------------------------

namespace {

const ComponentType& TypeNamed(const std::string& name, const std::string& where) {
    const ComponentType* t = ComponentRegistry::Get().Find(name);
    if (!t) throw PrefabError("Prefab::Instantiate(): " + where + " has the unknown component type \"" + name + "\"");
    return *t;
}

// Whether a JSON value nests deeper than `limit` levels, found without recursion (a crafted
// value may be nested far deeper than any stack).
bool NestsDeeperThan(const Json& value, size_t limit) {
    // The value itself is level 1 and scalars count too: [[1]] has levels 1, 2 and 3, so it is
    // deeper than a limit of 2 but not of 3.
    std::vector<std::pair<const Json*, size_t>> open{{&value, 1}};
    while (!open.empty()) {
        // Copied out, because pop_back destroys the entry.
        auto [j, depth] = open.back();
        open.pop_back();
        if (depth > limit) return true;
        if (j->is_structured())
            for (const Json& child : *j) open.emplace_back(&child, depth + 1);
    }
    return false;
}

void ReadFields(const ComponentType& type, Component& c, const Json& fields, InstantiateContext& ctx,
                const std::string& where, const char* skip = nullptr) {
    // Absent fields arrive as null and leave the component with the values it was constructed
    // with. The same holds for a single key that is not listed.
    if (fields.is_null()) return;
    if (!fields.is_object()) throw PrefabError("Prefab::Instantiate(): " + where + ".fields must be an object");
    for (auto& [key, value] : fields.items()) {
        if (skip && key == skip) continue;
        const ComponentType::Field* field = nullptr;
        // There is no early exit, so the last match wins: a class's own field takes precedence
        // over an inherited one of the same name, because AllFields lists the bases first.
        for (auto& f : type.AllFields())
            if (f.name == key) field = &f;
        if (!field) throw PrefabError("Prefab::Instantiate(): " + where + " has no field \"" + key + "\"");
        // Checked before the reader runs, because a reader may recurse into the value, as dump()
        // does when it builds an error message.
        if (NestsDeeperThan(value, Prefab::MaxValueDepth))
            throw PrefabError("Prefab::Instantiate(): " + where + " field \"" + key + "\" is nested deeper than " +
                              std::to_string(Prefab::MaxValueDepth) + " levels");
        field->read(c, value, ctx, where);
    }
}

// The active state a node should end up with, held back until the whole tree is wired.
struct PendingActive {
    Node* node;
    bool active;
};

// The member, or null; never a copy (a copied value is copied recursively, however deep).
const Json& Member(const Json& object, const char* name) {
    // Static, so the returned reference stays valid after the call.
    static const Json none;
    auto it = object.find(name);
    return it == object.end() ? none : *it;
}

// Builds one node and, recursively, its children. The recursion is bounded by MaxDepth; the
// node's path (for messages) is one string grown on the way down and cut on the way up.
class TreeBuilder {
public:
    TreeBuilder(InstantiateContext& ctx, std::vector<PendingActive>& actives) : ctx_(ctx), actives_(actives) {}

    Node* Build(const Json& tree, Node* parent) {
        if (!tree.is_object()) throw PrefabError("Prefab::Instantiate(): " + path_ + " must be an object");
        std::string name = tree.value("name", std::string("Node"));
        // depth_ is the number of ancestors within the tree, 0 for the root, so 256 levels pass
        // and the 257th is refused. path_ still names the parent here, which is the node the
        // message speaks of.
        if (depth_ == Prefab::MaxDepth)
            throw PrefabError("Prefab::Instantiate(): " + path_ + " has children nested deeper than " +
                              std::to_string(Prefab::MaxDepth) + " levels");
        // With path_ at "Root" the mark is 4; a child Panel makes it "Root/Panel", and cutting
        // back to 4 restores "Root" for the next sibling.
        const size_t mark = path_.size();
        if (!path_.empty()) path_ += '/';
        path_ += name;
        ++depth_;
        // An alias of path_, not a copy. It grows while a child is being built and names this node
        // again once that call returns.
        const std::string& here = path_;

        const Json& tr = Member(tree, "transform");
        std::string trType = tr.is_object() ? tr.value("type", std::string("Transform")) : "Transform";
        const ComponentType& transformType = TypeNamed(trType, here);
        // Register sets createNode for Transform and its subclasses alone, so an ordinary
        // component type is refused here.
        if (!transformType.createNode)
            throw PrefabError("Prefab::Instantiate(): " + here + " uses \"" + trType + "\", which is not a transform");
        Node* node = transformType.createNode(name, parent);
        // Built inactive so that Awake and OnEnable run once every field is wired.
        node->SetActive(false);
        actives_.push_back({node, tree.value("active", true)});
        // Only the outermost call finds no root yet. NodeAt resolves paths against it, and
        // Instantiate destroys it, with all nodes below, on failure.
        if (!ctx_.Root()) ctx_.SetRoot(node);
        node->SetTag(tree.value("tag", std::string("Untagged")));
        node->SetLayer(tree.value("layer", 0));
        // The transform's fields sit beside its "type" key, which is therefore skipped rather than
        // reported as an unknown field.
        if (tr.is_object()) ReadFields(transformType, node->GetTransform(), tr, ctx_, here + " transform", "type");
        if (tree.contains("components")) {
            const Json& comps = tree["components"];
            if (!comps.is_array()) throw PrefabError("Prefab::Instantiate(): " + here + ".components must be a list");
            for (size_t i = 0; i < comps.size(); ++i) {
                const Json& cj = comps[i];
                std::string cwhere = here + " component " + std::to_string(i);
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                    throw PrefabError("Prefab::Instantiate(): " + cwhere + " needs a \"type\"");
                const ComponentType& ct = TypeNamed(cj["type"].get<std::string>(), cwhere);
                // The factory is empty for transforms and for classes that have no default
                // constructor.
                if (!ct.create) throw PrefabError("Prefab::Instantiate(): " + cwhere + " cannot be created from data");
                Component* c = node->AttachComponent(ct.create());
                c->SetEnabled(cj.value("enabled", true));
                ReadFields(ct, *c, Member(cj, "fields"), ctx_, here + " " + ct.name);
            }
        }
        if (tree.contains("children")) {
            const Json& kids = tree["children"];
            if (!kids.is_array()) throw PrefabError("Prefab::Instantiate(): " + here + ".children must be a list");
            for (auto& k : kids) Build(k, node);
        }
        --depth_;
        path_.resize(mark);
        return node;
    }

private:
    InstantiateContext& ctx_;
    std::vector<PendingActive>& actives_;
    std::string path_;
    int depth_ = 0;
};

} // namespace

Node* Prefab::Instantiate(const Json& tree, Node* parent) {
    std::vector<PendingActive> actives;
    // The queued fixups hold a reference to this context, so they have to run while it is in
    // scope.
    InstantiateContext ctx(nullptr);
    try {
        TreeBuilder(ctx, actives).Build(tree, parent);
        ctx.RunFixups();
    } catch (...) {
        // The root is still null when the failure came before the first node was made, for example
        // on an unknown transform type.
        if (ctx.Root()) Runtime::Current().DestroyImmediate(ctx.Root());
        throw;
    }
    Node* root = ctx.Root();
    // Children first, then the root: the whole tree wakes at once when the root turns active.
    for (auto it = actives.rbegin(); it != actives.rend(); ++it) it->node->SetActive(it->active);
    return root;
}

Json Prefab::Serialize(const Node& node) {
    SerializeContext ctx(&node);
    // A std::function, because the lambda calls itself for the children.
    std::function<Json(const Node&)> write = [&](const Node& n) {
        Json j;
        j["name"] = n.Name();
        // Tag, layer and the flags are written only when they differ from the defaults Build
        // assumes for a missing key. Both sides must change together.
        if (n.Tag() != "Untagged") j["tag"] = n.Tag();
        if (n.Layer() != 0) j["layer"] = n.Layer();
        if (!n.ActiveSelf()) j["active"] = false;
        const Transform& t = n.GetTransform();
        // typeid on a reference gives the dynamic type, so a node with a derived transform finds
        // that class's own entry.
        const ComponentType* tt = ComponentRegistry::Get().Find(typeid(t));
        Json tj;
        tj["type"] = tt ? tt->name : "Transform";
        if (tt)
            for (auto& f : tt->AllFields()) tj[f.name] = f.write(t, ctx);
        j["transform"] = tj;
        Json comps = Json::array();
        for (auto& c : n.Components()) {
            // The transform was written above, and Build would refuse it in this list.
            if (c.get() == &t || c->IsDestroying()) continue;
            const ComponentType* ct = ComponentRegistry::Get().Find(typeid(*c));
            if (!ct) {
                Log::Error("Prefab::Serialize(): " + c->TypeName() + " on \"" + n.Name() + "\" is not registered; left out");
                continue;
            }
            Json cj;
            cj["type"] = ct->name;
            if (!c->Enabled()) cj["enabled"] = false;
            Json fields = Json::object();
            for (auto& f : ct->AllFields()) fields[f.name] = f.write(*c, ctx);
            if (!fields.empty()) cj["fields"] = fields;
            comps.push_back(cj);
        }
        if (!comps.empty()) j["components"] = comps;
        if (n.ChildCount()) {
            Json kids = Json::array();
            for (size_t i = 0; i < n.ChildCount(); ++i) kids.push_back(write(*n.Child(i)));
            j["children"] = kids;
        }
        return j;
    };
    return write(node);
}

// References inside the tree point at the copies, while those to nodes outside it become null.
// State that is not a registered field is not carried over.
Node* Prefab::Clone(const Node& original, Node* parent) { return Instantiate(Serialize(original), parent); }

} // namespace engine
