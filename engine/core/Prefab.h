// Node trees as data. A prefab is JSON:
//   {"name": "Root", "tag": "Untagged", "layer": 0, "active": true,
//    "transform": {"type": "Transform", "position": [0,0,0], "euler": [0,0,0], "scale": [1,1,1]},
//    "components": [{"type": "Button", "enabled": true, "fields": {"target": "Panel/Icon", ...}}],
//    "children": [ ... ]}
// Components are made by the registry from their type name; their fields are set through a
// per-class field registration. References to nodes or components inside the tree are written as
// paths relative to the prefab's root ("" is the root itself, null is none) and wired after the
// whole tree exists, before any Awake runs.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

namespace engine {

using Json = nlohmann::ordered_json;

class PrefabError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Wiring state of one instantiation: path lookups are deferred until every node exists.
class InstantiateContext {
public:
    explicit InstantiateContext(Node* root) : root_(root) {}
    Node* Root() const { return root_; }
    void SetRoot(Node* root) { root_ = root; }
    // Node at a path relative to the root; throws PrefabError naming the path and the field.
    Node* NodeAt(const std::string& path, const std::string& what) const;
    void Defer(std::function<void()> fixup) { fixups_.push_back(std::move(fixup)); }
    void RunFixups();

private:
    Node* root_;
    std::vector<std::function<void()>> fixups_;
};

class SerializeContext {
public:
    explicit SerializeContext(const Node* root) : root_(root) {}
    // Path of `node` relative to the root; null when the node lies outside the tree.
    Json PathOf(const Node* node) const;

private:
    const Node* root_;
};

template <class F, class = void> struct FieldTraits; // specialised below

struct ComponentType {
    struct Field {
        std::string name;
        std::function<void(Component&, const Json&, InstantiateContext&, const std::string& where)> read;
        std::function<Json(const Component&, const SerializeContext&)> write;
    };
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;           // components
    std::function<Node*(std::string name, Node* parent)> createNode; // transforms: a node with one
    std::vector<Field> fields;              // declared by this class
    std::vector<std::type_index> bases;     // classes whose fields it inherits, in order

    // Inherited fields first, then its own. Resolved on first use: registrations run from static
    // initialisers of many files, in no fixed order.
    const std::vector<Field>& AllFields() const;

private:
    mutable std::vector<Field> all_;
    mutable bool resolved_ = false;
};

template <class T> class ComponentTypeBuilder {
public:
    explicit ComponentTypeBuilder(ComponentType& type) : type_(type) {}

    template <class F> ComponentTypeBuilder& Field(std::string name, F T::*member) {
        std::string fieldName = name;
        type_.fields.push_back(
            {std::move(name),
             [member, fieldName](Component& c, const Json& j, InstantiateContext& ctx, const std::string& where) {
                 FieldTraits<F>::Read(static_cast<T&>(c).*member, j, ctx, where + "." + fieldName);
             },
             [member](const Component& c, const SerializeContext& ctx) {
                 return FieldTraits<F>::Write(static_cast<const T&>(c).*member, ctx);
             }});
        return *this;
    }
    // A value reached through a getter and a setter.
    template <class V> ComponentTypeBuilder& Property(std::string name, V (T::*getter)() const, void (T::*setter)(V)) {
        std::string fieldName = name;
        type_.fields.push_back(
            {std::move(name),
             [getter, setter, fieldName](Component& c, const Json& j, InstantiateContext& ctx, const std::string& where) {
                 std::decay_t<V> v = (static_cast<T&>(c).*getter)();
                 FieldTraits<std::decay_t<V>>::Read(v, j, ctx, where + "." + fieldName);
                 (static_cast<T&>(c).*setter)(v);
             },
             [getter](const Component& c, const SerializeContext& ctx) {
                 return FieldTraits<std::decay_t<V>>::Write((static_cast<const T&>(c).*getter)(), ctx);
             }});
        return *this;
    }
    // Inherits the fields registered for a base class (in any file, in any order).
    template <class B> ComponentTypeBuilder& Base();

private:
    ComponentType& type_;
};

class ComponentRegistry {
public:
    static ComponentRegistry& Get();

    template <class T> ComponentTypeBuilder<T> Register(std::string name) {
        ComponentType& t = Add(std::move(name), typeid(T));
        if constexpr (std::is_base_of_v<Transform, T>) {
            t.createNode = [](std::string n, Node* parent) { return Node::CreateWith<T>(std::move(n), parent); };
        } else if constexpr (std::is_default_constructible_v<T>) {
            t.create = [] { return std::unique_ptr<Component>(new T()); };
        }
        return ComponentTypeBuilder<T>(t);
    }
    const ComponentType* Find(std::string_view name) const;
    const ComponentType* Find(std::type_index type) const;

private:
    ComponentType& Add(std::string name, std::type_index type);
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName_;
    std::map<std::type_index, ComponentType*> byType_;
};

template <class T> template <class B> ComponentTypeBuilder<T>& ComponentTypeBuilder<T>::Base() {
    static_assert(std::is_base_of_v<B, T>);
    type_.bases.push_back(typeid(B));
    return *this;
}

// Registers a component class from a static initialiser in its .cpp:
//   TRAYFALL_COMPONENT(Button) { type.Field("interactable", &Button::interactable); }
#define TRAYFALL_COMPONENT_NAMED(Class, Name)                                                                          \
    static void TrayfallRegister_##Name(::engine::ComponentTypeBuilder<Class>& type);                                  \
    static const bool trayfallRegistered_##Name = [] {                                                                 \
        auto builder = ::engine::ComponentRegistry::Get().Register<Class>(#Name);                                      \
        TrayfallRegister_##Name(builder);                                                                              \
        return true;                                                                                                   \
    }();                                                                                                               \
    static void TrayfallRegister_##Name([[maybe_unused]] ::engine::ComponentTypeBuilder<Class>& type)
#define TRAYFALL_COMPONENT(Class) TRAYFALL_COMPONENT_NAMED(Class, Class)

namespace Prefab {
// How deep a tree's nodes may nest, and a field's value within a node: a crafted file nested
// deeper is refused with an error instead of exhausting the stack.
inline constexpr int MaxDepth = 256;
inline constexpr size_t MaxValueDepth = 64;
// Builds the tree under `parent` (scene root when null). Throws PrefabError on unknown component
// types, malformed values, paths that name no node or nesting beyond the limits above; nothing is
// left behind on failure.
Node* Instantiate(const Json& tree, Node* parent = nullptr);
// The tree of a live node, with the registered fields of its components.
Json Serialize(const Node& node);
// A copy of a live node tree (through Serialize and Instantiate).
Node* Clone(const Node& original, Node* parent = nullptr);
} // namespace Prefab

// ---- field traits ---------------------------------------------------------------------------

template <class F> struct FieldTraits<F, std::enable_if_t<std::is_arithmetic_v<F> || std::is_same_v<F, std::string>>> {
    static void Read(F& v, const Json& j, InstantiateContext&, const std::string& where) {
        try {
            v = j.get<F>();
        } catch (const Json::exception&) {
            throw PrefabError("Prefab::Instantiate(): " + where + " has a value of the wrong kind: " + j.dump());
        }
    }
    static Json Write(const F& v, const SerializeContext&) { return v; }
};

template <class F> struct FieldTraits<F, std::enable_if_t<std::is_enum_v<F>>> {
    static void Read(F& v, const Json& j, InstantiateContext&, const std::string& where) {
        if (!j.is_number_integer()) throw PrefabError("Prefab::Instantiate(): " + where + " must be a whole number");
        v = static_cast<F>(j.get<int>());
    }
    static Json Write(const F& v, const SerializeContext&) { return static_cast<int>(v); }
};

// A JSON list of exactly `n` numbers into `out`; false (out untouched past the first bad entry)
// when it is anything else. Vectors, colours and rectangles in content are written this way.
template <class J> bool ReadJsonFloats(const J& j, float* out, size_t n) {
    if (!j.is_array() || j.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) return false;
        out[i] = j[i].template get<float>();
    }
    return true;
}

namespace detail {
void ReadFloats(const Json& j, float* out, size_t n, const std::string& where);
}

#define TRAYFALL_FLOAT_TRAITS(Type, N, ...)                                                                            \
    template <> struct FieldTraits<Type> {                                                                             \
        static void Read(Type& v, const Json& j, InstantiateContext&, const std::string& where) {                     \
            float f[N];                                                                                                \
            detail::ReadFloats(j, f, N, where);                                                                        \
            v = Type{__VA_ARGS__};                                                                                     \
        }                                                                                                              \
        static Json Write(const Type& v, const SerializeContext&);                                                     \
    };
TRAYFALL_FLOAT_TRAITS(Vector2, 2, f[0], f[1])
TRAYFALL_FLOAT_TRAITS(Vector3, 3, f[0], f[1], f[2])
TRAYFALL_FLOAT_TRAITS(Vector4, 4, f[0], f[1], f[2], f[3])
TRAYFALL_FLOAT_TRAITS(Color, 4, f[0], f[1], f[2], f[3])
TRAYFALL_FLOAT_TRAITS(Quaternion, 4, f[0], f[1], f[2], f[3])
#undef TRAYFALL_FLOAT_TRAITS

template <class E> struct FieldTraits<std::vector<E>> {
    static void Read(std::vector<E>& v, const Json& j, InstantiateContext& ctx, const std::string& where) {
        if (!j.is_array()) throw PrefabError("Prefab::Instantiate(): " + where + " must be a list");
        v.clear();
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            FieldTraits<E>::Read(v[i], j[i], ctx, where + "[" + std::to_string(i) + "]");
    }
    static Json Write(const std::vector<E>& v, const SerializeContext& ctx) {
        Json a = Json::array();
        for (auto& e : v) a.push_back(FieldTraits<E>::Write(e, ctx));
        return a;
    }
};

// References: a path relative to the prefab root; the target must exist (a component reference
// also needs that component on the node).
template <class T> struct FieldTraits<Ref<T>> {
    static void Read(Ref<T>& v, const Json& j, InstantiateContext& ctx, const std::string& where) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        if (!j.is_string()) throw PrefabError("Prefab::Instantiate(): " + where + " must be a node path");
        std::string path = j.get<std::string>();
        Ref<T>* slot = &v;
        ctx.Defer([slot, path, where, &ctx] {
            Node* n = ctx.NodeAt(path, where);
            if constexpr (std::is_same_v<T, Node>) {
                *slot = n;
            } else {
                T* c = n->GetComponent<T>();
                if (!c)
                    throw PrefabError("Prefab::Instantiate(): " + where + " names \"" + path +
                                      "\", which has no component of the field's type");
                *slot = c;
            }
        });
    }
    static Json Write(const Ref<T>& v, const SerializeContext& ctx) {
        T* p = v.Get();
        if (!p) return nullptr;
        if constexpr (std::is_same_v<T, Node>) return ctx.PathOf(p);
        else return ctx.PathOf(&p->GetNode());
    }
};

} // namespace engine
