/*
 * Checks that KindCache gives each object a mask of the listed classes it belongs to, and that
 * casts through the cache agree with dynamic_cast. One cache serves a table of objects that is
 * walked twice, so first and repeated lookups meet the same expectations.
 */
#include "engine/core/KindCache.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct Base {
    virtual ~Base() = default;
};
struct Shape : Base {};
struct Circle : Shape {};
// Not listed in Kinds, so it has no bit of its own and shows up as a Shape.
struct Square : Shape {};
struct Drawable {
    virtual ~Drawable() = default;
};
// Its Drawable part lies at another address than its Base part, so As<Drawable> must adjust the
// pointer and not just reinterpret it.
struct Sprite : Base, Drawable {};

using Kinds = KindCache<Base, Shape, Circle, Drawable>;

} // namespace

TEST(KindCacheTest, ClassifiesByTheConcreteClassAndCastsLikeDynamicCast) {
    Kinds kinds;
    Circle circle;
    Square square;
    Sprite sprite;
    Base plain;
    struct Row {
        const char* what;
        Base& object;
        uint32_t kinds;
    } rows[] = {
        {"a circle is a shape and a circle", circle, Kinds::Bit<Shape> | Kinds::Bit<Circle>},
        {"a square is only a shape", square, Kinds::Bit<Shape>},
        {"a sprite is drawable through its other base", sprite, Kinds::Bit<Drawable>},
        {"the base is none of them", plain, 0},
    };
    for (int pass = 0; pass < 2; ++pass) // the second pass reads the cache
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            EXPECT_EQ(kinds.Of(r.object), r.kinds);
            EXPECT_EQ(kinds.As<Shape>(r.object), dynamic_cast<Shape*>(&r.object));
            EXPECT_EQ(kinds.As<Circle>(r.object), dynamic_cast<Circle*>(&r.object));
            EXPECT_EQ(kinds.As<Drawable>(r.object), dynamic_cast<Drawable*>(&r.object));
        }
}
