// Clip properties of UI nodes, and the particle graphic.
#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIParticles.h"

#include <cmath>

namespace engine {

namespace {

// Offers accessors for one named clip property of a node. Returning true means that `out` is
// filled in; false means that the name is unknown or the node lacks the needed component. Values
// travel in a Vector4, with unused parts set to zero.
bool UIBinder(Node& n, std::string_view p, AnimationBindings::Access& out) {
    // The accessors hold a Ref and test it on each call, since they may be kept longer than the
    // node lives. A lost target reads as a default and ignores writes.
    Ref<Node> ref(&n);
    auto rect = [ref]() -> RectTransform* {
        return ref ? dynamic_cast<RectTransform*>(&ref->GetTransform()) : nullptr;
    };
    if (p == "anchoredPosition" && rect()) {
        out.get = [rect] {
            RectTransform* r = rect();
            return r ? Vector4{r->AnchoredPosition().x, r->AnchoredPosition().y, 0, 0} : Vector4{};
        };
        out.set = [rect](const Vector4& v) {
            if (RectTransform* r = rect())
                r->SetAnchoredPosition({v.x, v.y});
        };
        return true;
    }
    if (p == "sizeDelta" && rect()) {
        out.get = [rect] {
            RectTransform* r = rect();
            return r ? Vector4{r->SizeDelta().x, r->SizeDelta().y, 0, 0} : Vector4{};
        };
        out.set = [rect](const Vector4& v) {
            if (RectTransform* r = rect())
                r->SetSizeDelta({v.x, v.y});
        };
        return true;
    }
    if (p == "color") {
        Graphic* g = n.GetComponent<Graphic>();
        if (!g)
            return false;
        Ref<Graphic> gr(g);
        out.get = [gr] {
            return gr ? Vector4{gr->color.r, gr->color.g, gr->color.b, gr->color.a} : Vector4{1, 1, 1, 1};
        };
        out.set = [gr](const Vector4& v) {
            // Written as given, without the 0..1 clamp that the alpha property applies.
            if (gr)
                gr->color = Color{v.x, v.y, v.z, v.w};
        };
        return true;
    }
    if (p == "alpha") {
        // A canvas group fades the whole subtree; otherwise the node's own graphic.
        if (CanvasGroup* cg = n.GetComponent<CanvasGroup>()) {
            Ref<CanvasGroup> g(cg);
            out.get = [g] { return Vector4{g ? g->alpha : 1.0f, 0, 0, 0}; };
            out.set = [g](const Vector4& v) {
                if (g)
                    g->alpha = Mathf::Clamp01(v.x);
            };
            return true;
        }
        Graphic* gp = n.GetComponent<Graphic>();
        if (!gp)
            return false;
        Ref<Graphic> gr(gp);
        // Only the alpha part is touched, so a clip can fade the graphic without disturbing its
        // red, green and blue.
        out.get = [gr] { return Vector4{gr ? gr->color.a : 1.0f, 0, 0, 0}; };
        out.set = [gr](const Vector4& v) {
            if (gr)
                gr->color.a = Mathf::Clamp01(v.x);
        };
        return true;
    }
    return false;
}

// Initialising this constant registers the binder at program start; the value itself carries no
// information.
const bool uiBinder = [] {
    AnimationBindings::AddBinder(UIBinder);
    return true;
}();

} // namespace

// Emits one image per visible particle and skips those that are almost transparent or have no
// size.
void UIParticles::Draw(UIDrawList& list, const Matrix4x4& toScreen, float groupAlpha) {
    auto* ps = GetNode().GetComponent<ParticleSystem>();
    if (!ps || ps->Particles().empty())
        return;
    const Sprite* sprite = ps->sprite.get();
    Matrix4x4 world = Matrix4x4::Identity();
    // Local particles follow the node through toScreen. For the others the identity matrix is
    // used, so their positions are taken as screen coordinates already.
    bool local = ps->simulationSpace == ParticleSpace::Local;
    Color tint = DrawColor(groupAlpha);
    for (const Particle& p : ps->Particles()) {
        Color c{p.color.r * tint.r, p.color.g * tint.g, p.color.b * tint.b, p.color.a * tint.a};
        if (c.a <= 0.001f || p.size <= 0)
            continue;
        // A square of the particle's size, turned about its centre.
        Matrix4x4 m = Matrix4x4::TRS(p.position, Quaternion::Euler(0, 0, p.rotation), Vector3::One());
        UIImageDraw d;
        // The particle's own turn and offset apply first, then the mapping to the screen.
        d.transform = (local ? toScreen : world) * m;
        float h = p.size * 0.5f;
        // Centred on the origin so that the rotation turns the square about its middle: size 8
        // gives a rectangle from -4 to 4 on both axes.
        d.rect = Rect{-h, -h, p.size, p.size};
        d.sprite = sprite;
        d.color = c;
        d.material = material.get();
        list.AddImage(d);
    }
}

} // namespace engine
