// Field registrations of the path classes, so scenes and prefabs can author them. Kept in one
// file: the chains inherit the fields of their base, which must be registered first.
#include "engine/core/Prefab.h"
#include "game/paths/BezierMove.h"
#include "game/paths/BezierWaypointMaker.h"
#include "game/paths/PathGroup.h"
#include "game/paths/PathMaker.h"
#include "game/paths/PathMove.h"
#include "game/paths/StraightMove.h"
#include "game/paths/StraightWaypointMaker.h"
#include "game/paths/Test.h"

namespace engine {

// A unit is written {"waypointMaker": "<node path>", "invert": false}.
template <> struct FieldTraits<::PathMaker::WaypointUnit> {
    // Reads over the unit it is given: a key left out keeps the member as it was, so a new unit
    // naming only its waypointMaker is used forwards. A value that is not an object throws, and
    // `where` grows by the key so that an error can name the exact place.
    static void Read(::PathMaker::WaypointUnit& v, const Json& j, InstantiateContext& ctx, const std::string& where) {
        if (!j.is_object())
            throw PrefabError("Prefab::Instantiate(): " + where + " must be an object");
        if (auto it = j.find("waypointMaker"); it != j.end())
            FieldTraits<Ref<::PathMaker::WaypointMaker>>::Read(v.waypointMaker, *it, ctx, where + ".waypointMaker");
        if (auto it = j.find("invert"); it != j.end())
            FieldTraits<bool>::Read(v.invert, *it, ctx, where + ".invert");
    }
    // Writes both keys even when invert is false. They must stay the same as the keys in Read, or
    // a saved unit would lose that member on loading.
    static Json Write(const ::PathMaker::WaypointUnit& v, const SerializeContext& ctx) {
        return Json{{"waypointMaker", FieldTraits<Ref<::PathMaker::WaypointMaker>>::Write(v.waypointMaker, ctx)},
                    {"invert", v.invert}};
    }
};

} // namespace engine

using namespace PathMaker;

// The strings are the keys used in authored data: a member can be renamed freely as long as its
// string stays.
TRAYFALL_COMPONENT(WaypointMaker) {
    type.Field("m_waypoints", &WaypointMaker::m_waypoints)
        .Field("targetPoint", &WaypointMaker::targetPoint)
        .Field("m_drawSmoothLines", &WaypointMaker::m_drawSmoothLines)
        .Field("m_drawDirection", &WaypointMaker::m_drawDirection)
        .Field("m_endPointColor", &WaypointMaker::m_endPointColor)
        .Field("m_pointColor", &WaypointMaker::m_pointColor)
        .Field("color3", &WaypointMaker::color3)
        .Field("m_lineColor", &WaypointMaker::m_lineColor)
        .Field("gizmoSize", &WaypointMaker::gizmoSize)
        .Field("gizmoRadius", &WaypointMaker::gizmoRadius)
        .Field("customPointName", &WaypointMaker::customPointName)
        .Field("pathDetailMultiplier", &WaypointMaker::pathDetailMultiplier)
        .Field("pathDetail", &WaypointMaker::pathDetail)
        .Field("customDetail", &WaypointMaker::customDetail)
        .Field("segmentDetail", &WaypointMaker::segmentDetail)
        .Field("replaceObject", &WaypointMaker::replaceObject);
}

// Adds no keys of its own; it takes those of the base chain.
TRAYFALL_COMPONENT(StraightWaypointMaker) {
    type.Base<WaypointMaker>();
}

TRAYFALL_COMPONENT(BezierWaypointMaker) {
    type.Base<WaypointMaker>()
        .Field("m_controlPointColor", &BezierWaypointMaker::m_controlPointColor)
        .Field("showControlPoints", &BezierWaypointMaker::showControlPoints)
        .Field("connectControlPoints", &BezierWaypointMaker::connectControlPoints);
}

// PathGroup::Start() clears waypointUnits and refills it from the child chains, so units authored
// here last only until then. An authored targetPoint stays unless the group has a child of that
// name.
TRAYFALL_COMPONENT(PathGroup) {
    type.Field("waypointUnits", &PathGroup::waypointUnits).Field("targetPoint", &PathGroup::targetPoint);
}

// The class shares its name with the namespace, so it is spelled in full and its registered name
// is given separately.
TRAYFALL_COMPONENT_NAMED(::PathMaker::PathMaker, PathMaker) {}

// AcceptParatem() overwrites all four with the arguments of each Move() call.
TRAYFALL_COMPONENT(PathMove) {
    type.Field("autoRotate", &PathMove::autoRotate)
        .Field("speed", &PathMove::speed)
        .Field("acceleration", &PathMove::acceleration)
        .Field("loop", &PathMove::loop);
}

// StraightMove::Move() replaces both with its arguments.
TRAYFALL_COMPONENT(StraightMove) {
    type.Field("autoRotate", &StraightMove::autoRotate).Field("loop", &StraightMove::loop);
}

TRAYFALL_COMPONENT_NAMED(::BezierMove, BezierMove) {}

// The key "acclection" is spelled like the member, and authored data has to match it. Authoring
// startMove as true starts a run at the first Update() that finds pathMove set.
TRAYFALL_COMPONENT_NAMED(::PathMaker::Test, Test) {
    type.Field("pathName", &::PathMaker::Test::pathName)
        .Field("targetPoint", &::PathMaker::Test::targetPoint)
        .Field("speed", &::PathMaker::Test::speed)
        .Field("acclection", &::PathMaker::Test::acclection)
        .Field("autoRotate", &::PathMaker::Test::autoRotate)
        .Field("startMove", &::PathMaker::Test::startMove);
}
