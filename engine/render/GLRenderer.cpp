/*
 * Draws a frame with OpenGL: for each camera a shadow map, the meshes with their outlines and the
 * sprites, then the UI canvases over the whole window, then an optional GUI hook. Init must
 * succeed on a current context before Render does anything; it builds the programs, the shadow map
 * and the vertex arrays, and only then takes a context id. Textures and meshes are uploaded on
 * first use and again when their version moves on, each keeping its GPU handle stamped with that
 * id. Handles released elsewhere wait in a shared queue, which Render and the destructor empty
 * while GL can be called. The passes share cached bindings, reused working lists and GL state, so
 * several of them put state back for the next one.
 */
#include "engine/render/GLRenderer.h"

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/render/GuiHook.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/UIGuideMaskShader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace engine {
namespace {

// The id of the context that handles may still be queued for, zero when there is none. Init sets
// it as its last step and the destructor clears it.
uint64_t& LiveContext() {
    static uint64_t id = 0;
    return id;
}
// Counts from 1, so zero stays free to mean "no context", and an id is not handed out twice in a
// run. A handle left from an earlier renderer therefore cannot pass for one of the current
// renderer.
uint64_t NextContextId() {
    static uint64_t next = 0;
    return ++next;
}
// A copy of a handle whose owner has let go of it. The flag tells how to read its objects: a
// texture uses only the first, a mesh has its vertex array first and two buffers after it.
struct PendingRelease {
    GpuHandle handle;
    bool texture;
};
// Deletions wait here because GL calls need a current context, which the code dropping a texture
// or mesh may not have. DrainReleases empties the list. There is no lock, so releases and
// rendering have to share a thread.
std::vector<PendingRelease>& Pending() {
    static std::vector<PendingRelease> list;
    return list;
}

// ---- shaders -------------------------------------------------------------------------------

const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform mat4 uLightViewProj;
out vec3 vNormal;
out vec2 vUv;
out vec4 vLightPos;
out vec3 vWorld;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = normalize(uNormalMat * aNormal);
    vUv = aUv;
    vLightPos = uLightViewProj * world;
    gl_Position = uViewProj * world;
}
)";

// Spliced into the mesh and sprite fragment shaders after the version line, so it carries none
// itself. Points outside the map count as lit. The centre tap and the twelve on the disc are
// averaged, so with a sum of 6.5 and a strength of 0.6 the result is 1 - 0.6 * 0.5 = 0.7.
const char* kShadowFn = R"(
uniform sampler2DShadow uShadow;
uniform int uHasShadow;
uniform float uShadowStrength;
uniform vec2 uShadowRadius; // the blur's radius in the map's coordinates
// Twelve taps on a disc: a soft edge without the rings a square kernel leaves.
const vec2 kDisc[12] = vec2[](vec2(-0.326, -0.406), vec2(-0.840, -0.074), vec2(-0.696, 0.457),
    vec2(-0.203, 0.621), vec2(0.962, -0.195), vec2(0.473, -0.480), vec2(0.519, 0.767),
    vec2(0.185, -0.893), vec2(0.507, 0.064), vec2(0.896, 0.412), vec2(-0.322, -0.933),
    vec2(-0.792, -0.598));
float ShadowVisibility(vec4 lightPos) {
    if (uHasShadow == 0) return 1.0;
    vec3 p = lightPos.xyz / lightPos.w * 0.5 + 0.5;
    if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
    float sum = texture(uShadow, vec3(p.xy, p.z - 0.0015));
    for (int i = 0; i < 12; ++i)
        sum += texture(uShadow, vec3(p.xy + kDisc[i] * uShadowRadius, p.z - 0.0015));
    return 1.0 - uShadowStrength * (1.0 - sum / 13.0);
}
)";

// Needs the version line and kShadowFn in front of it. A surface at right angles to the light
// still gets 0.3 / 1.3, about 0.23, of the diffuse light. Full shadow removes the diffuse and
// specular parts but only half of the ambient. The shader divides by uObject.w, so the radius
// passed in must not be zero.
const char* kMeshFs = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vLightPos;
in vec3 vWorld;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform int uLit;
uniform int uReceive;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uRimColor;
uniform float uRimPower;
uniform vec3 uViewDir;
uniform float uGloss;
uniform float uSpecular;
uniform vec2 uSpecularPower; // matte, glossy
uniform float uRoundness;
uniform vec4 uObject; // the object's centre (world) and radius
out vec4 fragColor;
void main() {
    vec4 base = uColor * texture(uTex, vUv);
    if (uLit == 0) { fragColor = base; return; }
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    // Shaded as if domed: the normal leans out from the object's middle, so that a flat top seen
    // from straight above takes a highlight, a gradient and a rim like a rounded toy.
    vec3 q = (vWorld - uObject.xyz) / uObject.w;
    n = normalize(n + uRoundness * vec3(q.x, 0.0, q.z));
    vec3 l = -uLightDir;
    float visibility = uReceive != 0 ? ShadowVisibility(vLightPos) : 1.0;
    // Wrapped diffuse: the side turned from the light falls off softly instead of going flat.
    float diffuse = clamp((dot(n, l) + 0.3) / 1.3, 0.0, 1.0) * visibility;
    vec3 h = normalize(l + uViewDir);
    float power = mix(uSpecularPower.x, uSpecularPower.y, uGloss);
    float specular = uSpecular * uGloss * pow(max(dot(n, h), 0.0), power) * (power + 8.0) / 64.0 * visibility;
    float facing = clamp(dot(n, uViewDir), 0.0, 1.0);
    float fresnel = pow(1.0 - facing, uRimPower);
    vec3 ambient = mix(uGroundAmbient, uAmbient, n.y * 0.5 + 0.5) * mix(1.0, visibility, 0.5);
    vec3 color = base.rgb * (ambient + uLightColor * diffuse) + uLightColor * specular +
                 uRimColor * fresnel * (0.5 + 0.5 * uGloss);
    fragColor = vec4(color, base.a);
}
)";

// The growth happens in model space, before uModel, so the model's scale also scales the line.
// With a half extent of 2 and a width of 0.1, a point 2 from the centre moves to 2.1 and one at 1
// moves to 1.05. uHalf.x alone picks the branch, so an ink line must pass a positive value there.
const char* kOutlineVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform float uWidth;
uniform vec3 uCenter;
uniform vec3 uHalf; // the mesh's half extents, for an ink line; zero for the selection outline
void main() {
    vec3 grown;
    if (uHalf.x > 0.0) {
        // Each side of the bounds moves out by the width, the points between them in proportion:
        // a long thin item gets a line as wide along its sides as at its ends.
        grown = aPos + (aPos - uCenter) / uHalf * uWidth;
    } else {
        // Away from the mesh's centre rather than along the normal: hard edges stay closed.
        vec3 dir = aPos - uCenter;
        dir = length(dir) > 1e-5 ? normalize(dir) : normalize(aNormal);
        grown = aPos + dir * uWidth;
    }
    gl_Position = uViewProj * uModel * vec4(grown, 1.0);
}
)";

// One plain colour for both kinds of line; the shape comes from the grown vertices and the stencil
// test.
const char* kFlatFs = R"(#version 330 core
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = uColor; }
)";

// Reads only the position, at location 0 as in the mesh shader, so the vertex arrays made by
// BindMesh serve the shadow map as well.
const char* kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPos, 1.0); }
)";

// Empty because the shadow framebuffer has no colour attachment; GL writes the depth without help
// from the shader.
const char* kDepthFs = R"(#version 330 core
void main() {}
)";

// There is no model matrix: SpritePass has already moved the corners into world space, which lets
// sprites with different transforms share one draw.
const char* kSpriteVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec2 vUv;
out vec4 vColor;
out vec4 vLightPos;
void main() {
    vUv = aUv;
    vColor = aColor;
    vLightPos = uLightViewProj * vec4(aPos, 1.0);
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Joined to the version line and kShadowFn like the mesh shader. Shadow darkens only the colour
// and leaves alpha alone, so a shaded sprite keeps its transparency.
const char* kSpriteFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vLightPos;
uniform sampler2D uTex;
uniform int uReceive;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTex, vUv) * vColor;
    if (uReceive != 0) c.rgb *= ShadowVisibility(vLightPos);
    fragColor = c;
}
)";

// Maps pixels to clip space with the origin at the bottom left: on a screen 1920 wide, x = 960
// becomes 0 and x = 1920 becomes 1. The guide mask program is linked with this same vertex shader,
// so its outputs must suit both fragment shaders.
const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
void main() {
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kUiFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
uniform sampler2D uTex;
uniform vec4 uTint;
out vec4 fragColor;
void main() {
    fragColor = texture(uTex, vUv) * vColor * uTint;
}
)";

// Returns zero on failure, with the compiler's message in error and the shader object already
// deleted. On success the caller owns the shader.
GLuint Compile(GLenum kind, const std::string& src, std::string& error) {
    GLuint s = glCreateShader(kind);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Returns zero when either stage or the link fails, leaving the message in error and no object
// behind. On success the caller owns the program.
GLuint Link(const std::string& vs, const std::string& fs, std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v)
        return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting an attached shader only marks it; GL frees it together with the program. Doing this
    // before the link check covers both outcomes.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

struct Program {
    GLuint id = 0;
    // Gives -1 for a uniform that the linked program does not have or does not use. GL silently
    // ignores writes to location -1, so callers need no check.
    GLint Loc(const char* name) const { return glGetUniformLocation(id, name); }
};

// The locations have no initial values, so Bind must run after the link and before the first
// MeshPass. A new uniform needs a field here, a line in Bind and a write in MeshPass.
struct MeshProgram : Program {
    GLint model, viewProj, normalMat, lightViewProj, color, tex, lit, receive, lightDir, lightColor, ambient,
        groundAmbient, rimColor, rimPower, viewDir, gloss, specular, specularPower, roundness, object, shadow, hasShadow,
        shadowStrength, shadowRadius;
    void Bind() {
        model = Loc("uModel");
        viewProj = Loc("uViewProj");
        normalMat = Loc("uNormalMat");
        lightViewProj = Loc("uLightViewProj");
        color = Loc("uColor");
        tex = Loc("uTex");
        lit = Loc("uLit");
        receive = Loc("uReceive");
        lightDir = Loc("uLightDir");
        lightColor = Loc("uLightColor");
        ambient = Loc("uAmbient");
        groundAmbient = Loc("uGroundAmbient");
        rimColor = Loc("uRimColor");
        rimPower = Loc("uRimPower");
        viewDir = Loc("uViewDir");
        gloss = Loc("uGloss");
        specular = Loc("uSpecular");
        specularPower = Loc("uSpecularPower");
        roundness = Loc("uRoundness");
        object = Loc("uObject");
        shadow = Loc("uShadow");
        hasShadow = Loc("uHasShadow");
        shadowStrength = Loc("uShadowStrength");
        shadowRadius = Loc("uShadowRadius");
    }
};

// The layout is described to GL field by field in Init; a change here needs the same change in the
// attribute pointers there. The colour is four packed bytes, not floats.
struct SpriteVertex {
    Vector3 position;
    Vector2 uv;
    uint32_t color;
};

void SetVec3(GLint loc, Vector3 v) {
    glUniform3f(loc, v.x, v.y, v.z);
}
// Drops alpha and scales the rest by k, which is how a light's intensity reaches its colour.
void SetColor3(GLint loc, Color c, float k = 1) {
    glUniform3f(loc, c.r * k, c.g * k, c.b * k);
}

// The normals' matrix: the inverse transpose of the upper 3x3, up to a positive factor (the shader
// normalises). That is the 3x3's cofactor matrix, signed by its determinant so a mirroring model
// keeps its normals outward; no 4x4 inverse. Column-major.
void NormalMatrix(const Matrix4x4& model, float out[9]) {
    auto a = [&model](int r, int c) { return model(r, c); };
    float cof[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Taking the next two rows and columns cyclically builds the cofactor's sign into the
            // order of the factors. For r = 0 and c = 1 this gives a(1,2) * a(2,0) - a(1,0) *
            // a(2,2), already negated as it has to be.
            int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
        }
    // Expansion along the first row, reusing the cofactors just computed.
    float det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
    bool singular = det == 0 || !std::isfinite(det); // a flattened model: its normals stay as they are
    // A model that mirrors x has the cofactors (1, -1, -1) on its diagonal and a determinant of
    // -1. Multiplying by the sign gives (-1, 1, 1), which flips x alone, as the inverse transpose
    // would.
    float sign = det < 0 ? -1.0f : 1.0f;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[c * 3 + r] = singular ? (r == c ? 1.0f : 0.0f) : cof[r][c] * sign;
}

// Compares exactly, without a tolerance: the smallest movement of a caster counts as a change. A
// NaN never equals itself, so a matrix holding one makes the shadow map be drawn again.
bool SameMatrix(const Matrix4x4& a, const Matrix4x4& b) {
    return std::equal(std::begin(a.m), std::end(a.m), std::begin(b.m));
}

} // namespace

// May be called without a current context, as it only queues. A handle from a context that is no
// longer live is dropped, because its names would mean nothing or something else now. Resetting
// the handle makes a second release do nothing.
void ReleaseGpuHandle(GpuHandle& handle, bool isTexture) {
    if (handle.context != 0 && handle.context == LiveContext())
        Pending().push_back({handle, isTexture});
    handle = GpuHandle{};
}

// The GL objects and per-frame state behind GLRenderer. The passes expect texture unit 0 to be
// active and the cached bindings to be true, so code that binds a texture or vertex array directly
// during a frame must keep the cache in step.
struct GLRenderer::Impl {
    // Zero until Init has finished. Render, ReadPixels and the destructor do no GL work while it
    // is zero.
    uint64_t context = 0;
    MeshProgram mesh;
    Program outline, depth, sprite, ui, guideMask;
    GLint outlineModel = -1, outlineViewProj = -1, outlineWidth = -1, outlineColor = -1, outlineCenter = -1,
          outlineHalf = -1;
    GLint depthModel = -1, depthViewProj = -1;
    GLint spriteViewProj = -1, spriteLightViewProj = -1, spriteTex = -1, spriteReceive = -1, spriteShadow = -1,
          spriteHasShadow = -1, spriteShadowStrength = -1, spriteShadowRadius = -1;
    GLint uiScreen = -1, uiTex = -1, uiTint = -1;
    // The guide mask's own program (UIGuideMaskShader.h).
    GLint guideScreen = -1, guideTex = -1, guideTint = -1, guideCenter = -1, guideExtent = -1, guideRadius = -1,
          guideCorner = -1, guideSoftness = -1, guideRimColor = -1, guideRimWidth = -1;
    // The texture is the framebuffer's only attachment. Its name stays the same when SizeShadowMap
    // gives it new storage, so it need not be attached again.
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 2048;      // the largest side; the map follows the window up to it
    int shadowTexSize = 0;      // the side the texture has now
    // What the shadow map holds: drawn again only when a caster, the light's view or the size changed.
    struct Caster {
        std::shared_ptr<Mesh> mesh; // held, so that a new mesh cannot take its address
        uint64_t version;
        Matrix4x4 model;
    };
    // The casters in scene order at the last drawing of the map. ShadowMapHolds compares against
    // this list and replaces it when anything differs.
    std::vector<Caster> shadowCasters;
    Matrix4x4 shadowViewProj;
    // Cleared when the texture gets new storage, since its contents are then undefined whatever
    // the caster list says.
    bool shadowValid = false;
    // Bindings as this frame left them (texture unit 0, vertex array); forgotten at each frame's
    // start, as the GUI and others bind too. ~0: unknown.
    GLuint boundTexture = ~0u, boundVao = ~0u;
    GLuint spriteVao = 0, spriteVbo = 0;
    GLuint uiVao = 0, uiVbo = 0, uiEbo = 0;
    std::vector<SpriteVertex> spriteVerts;
    // Points at the renderer's own statistics. Render sets it before the passes run, and DrawSub
    // relies on that.
    RenderStats* stats = nullptr;
    // The passes' working lists, kept so that a frame allocates nothing.
    struct Outline {
        // Borrowed from the scene and used only within the MeshPass that filled the list; the next
        // MeshPass clears it first.
        MeshRenderer* renderer;
        size_t sub;
        float width;
        Color color;
        // The stencil value that the mesh wrote over its own pixels, from 1 to 255. The line is
        // drawn where the stencil holds something else.
        int ref;
    };
    std::vector<Vector3> shadowPoints;
    // Kept apart because the two are drawn under different depth rules: outlines are the selection
    // lines, edges the ink lines.
    std::vector<Outline> outlines, edges;
    // Set by ShadowPass, one value for each axis because the map is square while the area it
    // covers need not be. MeshPass and SpritePass read it.
    Vector2 shadowRadius;
    std::vector<SpriteRenderer*> spriteList;
    // Runs parallel to spriteList. Sorting moves only the indices in spriteOrder, so list and
    // distances keep their places.
    std::vector<float> spriteDistance;
    std::vector<size_t> spriteOrder;

    // Needs this renderer's context to be current. It has to run before the bindings are forgotten
    // for a frame: deleting a bound object resets GL's binding, and GL may give the freed name to
    // a new object.
    void DrainReleases() {
        auto& list = Pending();
        for (auto& p : list) {
            // A name from another context could belong to an unrelated object in this one, so such
            // an entry is dropped without a delete.
            if (p.handle.context != context)
                continue;
            if (p.texture) {
                glDeleteTextures(1, &p.handle.objects[0]);
            } else {
                glDeleteVertexArrays(1, &p.handle.objects[0]);
                glDeleteBuffers(2, &p.handle.objects[1]);
            }
        }
        list.clear();
    }

    void ForgetBindings() {
        boundTexture = boundVao = ~0u;
    }
    // Works on the active texture unit, which has to be unit 0 for the cached name to be true.
    void BindTexture(GLuint id) {
        if (id != boundTexture)
            glBindTexture(GL_TEXTURE_2D, id);
        boundTexture = id;
    }
    void BindVertexArray(GLuint id) {
        if (id != boundVao)
            glBindVertexArray(id);
        boundVao = id;
    }

    // Binds the texture to unit 0 (the active one while drawing), uploading it first when needed.
    GLuint TextureId(const Texture* t) {
        // Without a texture the shared white one is sampled, so the shaders need no untextured
        // variant and the product keeps the plain colour.
        if (!t)
            t = Texture::White().get();
        // A reference into the texture itself, so what is stored here is found again in later
        // frames even though the texture is const.
        GpuHandle& h = t->Gpu();
        bool fresh = false;
        if (!h.Valid(context)) {
            GLuint id = 0;
            glGenTextures(1, &id);
            h = GpuHandle{};
            h.objects[0] = id;
            h.context = context;
            fresh = true;
            BindTexture(id);
            if (t->Format() == TextureFormat::Alpha8) {
                // A single-channel texture reads as white with its value in alpha, so the shaders
                // can multiply it by a colour just as they do an RGBA image.
                GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
                glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
            }
        }
        BindTexture(h.objects[0]);
        if (h.uploadedVersion != t->Version()) {
            GLenum fmt = t->Format() == TextureFormat::Alpha8 ? GL_RED : GL_RGBA;
            GLint internal = t->Format() == TextureFormat::Alpha8 ? GL_R8 : GL_RGBA8;
            // Rows are tightly packed. At GL's default alignment of 4, a one-byte image 5 pixels
            // wide would be read as 8 bytes a row and come out skewed.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // The whole image is sent when GL has no storage of the right size yet. Otherwise only
            // the rows touched since the last upload go over.
            if (fresh || t->SizeChanged() || h.uploadedVersion == 0) {
                glTexImage2D(GL_TEXTURE_2D, 0, internal, t->Width(), t->Height(), 0, fmt, GL_UNSIGNED_BYTE,
                             t->Pixels());
            } else if (t->DirtyRowEnd() > t->DirtyRowBegin()) {
                // The end row is exclusive. Dirty rows 10 to 14 of a one-byte image 256 wide give
                // 4 rows, read from byte 10 * 256 = 2560.
                int begin = t->DirtyRowBegin(), rows = t->DirtyRowEnd() - begin;
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, begin, t->Width(), rows, fmt, GL_UNSIGNED_BYTE,
                                t->Pixels() + static_cast<size_t>(begin) * t->Width() * t->BytesPerPixel());
            }
            GLint mag = t->filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
            // Only the minifying filter can use mipmaps; when magnifying, trilinear falls back to
            // plain linear.
            GLint min = t->filter == FilterMode::Trilinear ? GL_LINEAR_MIPMAP_LINEAR : mag;
            GLint wrap = t->wrap == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            // Filter and wrap are sent along with new pixels, so they take effect with an upload
            // and cost nothing in frames where the version is unchanged.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
            // Has to follow the upload, since the smaller levels are computed from level 0. It
            // covers partial uploads too, so the levels stay in step.
            if (t->filter == FilterMode::Trilinear)
                glGenerateMipmap(GL_TEXTURE_2D);
            // Recorded together with clearing the dirty rows: the next partial upload then starts
            // from exactly what GL holds now.
            h.uploadedVersion = t->Version();
            t->ClearDirty();
        }
        return h.objects[0];
    }

    // Binds the mesh's vertex array, uploading it first when needed.
    bool BindMesh(const Mesh& m) {
        // Nothing to draw, and nothing is created for it. Callers take false as "skip this mesh".
        if (m.vertices.empty() || m.indices.empty())
            return false;
        GpuHandle& h = m.Gpu();
        if (!h.Valid(context)) {
            h = GpuHandle{};
            glGenVertexArrays(1, &h.objects[0]);
            glGenBuffers(2, &h.objects[1]);
            h.context = context;
            BindVertexArray(h.objects[0]);
            glBindBuffer(GL_ARRAY_BUFFER, h.objects[1]);
            // The element buffer binding is stored in the vertex array, so the array must be bound
            // first. From then on, binding the array brings the indices with it.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, h.objects[2]);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(offsetof(MeshVertex, position)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
        }
        BindVertexArray(h.objects[0]);
        if (h.uploadedVersion != m.Version()) {
            // The array buffer binding is not part of the vertex array and must be set again
            // before an upload. The element buffer came with the array bound just above.
            glBindBuffer(GL_ARRAY_BUFFER, h.objects[1]);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(MeshVertex)),
                         m.vertices.data(), GL_STATIC_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)),
                         m.indices.data(), GL_STATIC_DRAW);
            h.uploadedVersion = m.Version();
        }
        return true;
    }

    // BindMesh must have succeeded for this same mesh just before, since the indices are read from
    // the bound vertex array.
    void DrawSub(const Mesh& m, size_t sub) {
        SubMesh s = m.GetSubMesh(sub);
        // A range running past the end of the indices is skipped, because GL would otherwise read
        // outside the buffer.
        if (s.indexCount == 0 || s.indexStart + s.indexCount > m.indices.size())
            return;
        // With a buffer bound, the pointer argument is a byte offset: an index start of 36 becomes
        // 144.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(s.indexStart) * sizeof(uint32_t)));
        ++stats->drawCalls;
    }

    // Appends the eight corners of the bounds in world space without clearing the list, so one
    // list gathers many meshes. The bits of i choose the maximum for each axis: i = 5 takes the
    // maximum in x and z and the minimum in y.
    static void Corners(const Mesh& m, const Matrix4x4& model, std::vector<Vector3>& out) {
        Vector3 a = m.BoundsMin(), b = m.BoundsMax();
        for (int i = 0; i < 8; ++i)
            out.push_back(model.MultiplyPoint({i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z}));
    }

    // The shadow map's side for a view of this size: enough texels for the view's pixels, up to the
    // configured size (a small window does not fill and clear a map made for a large screen).
    int ShadowSizeFor(int viewWidth, int viewHeight) const {
        // With the limit at 2048, a view of 1280 by 720 goes from 512 through 1024 to 2048. The
        // final minimum matters when the limit is below 512 or not a power of two: a limit of 300
        // gives 300.
        int side = 512;
        while (side < std::max(viewWidth, viewHeight) && side < shadowSize)
            side *= 2;
        return std::min(side, shadowSize);
    }

    void SizeShadowMap(int side) {
        if (side == shadowTexSize)
            return;
        // Binds on unit 0 behind the cache's back, which is why the cached name is dropped two
        // steps later.
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, side, side, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        boundTexture = ~0u;
        shadowTexSize = side;
        shadowValid = false;
    }

    // Whether the map already holds these casters seen from this light; remembers them otherwise.
    bool ShadowMapHolds(const SceneView& scene, const Camera& cam, const Matrix4x4& lightViewProj) {
        // Counts the casters met so far and is at the same time the index into the remembered
        // list. Order matters, so the same casters in another order also cause a redraw.
        size_t n = 0;
        bool same = shadowValid && SameMatrix(lightViewProj, shadowViewProj);
        for (MeshRenderer* mr : scene.meshes) {
            // CullsLayer is true for layers the camera does draw; the passes here all skip a node
            // when it is false. This condition must match the one in ShadowPass, or the remembered
            // list would not describe the map.
            if (!mr->castShadows || !cam.CullsLayer(mr->GetNode().Layer()))
                continue;
            const Matrix4x4& model = mr->GetTransform().LocalToWorldMatrix();
            // The size check comes first so that a scene with more casters than before does not
            // index past the end. The mesh is compared before its version, as versions say nothing
            // across different meshes.
            same = same && n < shadowCasters.size() && shadowCasters[n].mesh == mr->mesh &&
                   shadowCasters[n].version == mr->mesh->Version() && SameMatrix(shadowCasters[n].model, model);
            ++n;
        }
        // Catches casters that have gone: the loop alone would find a shorter list equal to the
        // start of the remembered one.
        same = same && n == shadowCasters.size();
        if (same)
            return true;
        // The list is replaced before anything is drawn, so a caller that gets false must draw the
        // map. Two cameras with different light views overwrite each other's record, and the map
        // is then drawn for each of them.
        shadowCasters.clear();
        for (MeshRenderer* mr : scene.meshes)
            if (mr->castShadows && cam.CullsLayer(mr->GetNode().Layer()))
                shadowCasters.push_back({mr->mesh, mr->mesh->Version(), mr->GetTransform().LocalToWorldMatrix()});
        shadowViewProj = lightViewProj;
        shadowValid = true;
        return false;
    }

    // Light view-projection fitted around what the camera sees that casts or receives shadows.
    bool ShadowPass(const SceneView& scene, const Camera& cam, int viewWidth, int viewHeight,
                    Matrix4x4& lightViewProj) {
        const Light* light = scene.light;
        // On false the matrix is left as it was and no shadow is sampled, because the passes hand
        // this result to the shaders as uHasShadow.
        if (!light || light->shadows == LightShadows::None)
            return false;
        std::vector<Vector3>& points = shadowPoints;
        points.clear();
        bool anyCaster = false;
        for (MeshRenderer* mr : scene.meshes) {
            if (!cam.CullsLayer(mr->GetNode().Layer()))
                continue;
            // Every mesh the camera draws goes in, not just the casters, so that the map also
            // covers the surfaces shadows fall on.
            Corners(*mr->mesh, mr->GetTransform().LocalToWorldMatrix(), points);
            anyCaster |= mr->castShadows;
        }
        // Without a caster the map would hold nothing, so the fitting and drawing are skipped.
        if (!anyCaster)
            return false;
        for (SpriteRenderer* sr : scene.sprites) {
            if (!sr->receiveShadows || !cam.CullsLayer(sr->GetNode().Layer()))
                continue;
            Vector2 size = sr->LocalSize();
            Vector2 pivot = sr->sprite->Pivot();
            const Matrix4x4& m = sr->GetTransform().LocalToWorldMatrix();
            // The corners of the sprite's quad around its pivot: with a pivot of 0.5 and a width
            // of 2, x runs from -1 to 1. Unlike the meshes, sprites are added only if they receive
            // shadows.
            for (int i = 0; i < 4; ++i)
                points.push_back(m.MultiplyPoint(
                    {(i & 1 ? 1 - pivot.x : -pivot.x) * size.x, (i & 2 ? 1 - pivot.y : -pivot.y) * size.y, 0}));
        }
        Vector3 d = light->ShadowDirection();
        // The up vector must not be parallel to the light, or the view has no defined orientation.
        // For a light that is nearly vertical, z takes over from y.
        Vector3 up = std::fabs(d.y) > 0.99f ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
        // The eye can stay at the origin: the light has only a direction, and the box fitted below
        // supplies the position.
        Matrix4x4 view = Matrix4x4::LookAt({0, 0, 0}, d, up);
        Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (const Vector3& p : points) {
            Vector3 v = view.MultiplyPoint(p);
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        // Keeps the edge taps inside the map, and the constant part keeps the width above zero
        // when all points coincide. An extent of 10 gives a pad of 0.51.
        float pad = 0.05f * std::max(hi.x - lo.x, hi.y - lo.y) + 0.01f;
        // The view looks down negative z, so the greatest z is the nearest point. Depths from -12
        // to -4 give a near plane of 3 and a far plane of 13, each with one unit to spare.
        Matrix4x4 proj = Matrix4x4::Ortho(lo.x - pad, hi.x + pad, lo.y - pad, hi.y + pad, -hi.z - 1.0f, -lo.z + 1.0f);
        lightViewProj = proj * view;

        // Must come before the texel size is worked out and before ShadowMapHolds, because a new
        // size changes the one and invalidates the other.
        SizeShadowMap(ShadowSizeFor(viewWidth, viewHeight));
        // The blur in the map's coordinates: the light's softness over the map's extent, at
        // least about a texel and a half so that even a hard shadow keeps no stair steps.
        float texel = 1.5f / static_cast<float>(shadowTexSize);
        // A softness of 0.1 over a padded extent of 11.02 is about 0.009, well above the floor of
        // 0.0007 for a side of 2048. This is set before the early return below, since softness can
        // change while the map itself stays good.
        shadowRadius = {std::max(texel, light->shadowSoftness / (hi.x - lo.x + 2 * pad)),
                        std::max(texel, light->shadowSoftness / (hi.y - lo.y + 2 * pad))};
        if (ShadowMapHolds(scene, cam, lightViewProj))
            return true;
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, shadowTexSize, shadowTexSize);
        // Scissor and depth mask both limit glClear, so each is set before the clear rather than
        // left as an earlier pass had it.
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        // Both sides of a face cast, so open or mirrored meshes still throw a whole shadow.
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depths away from the light so that lit surfaces do not shadow
        // themselves. It adds to the small constant bias in ShadowVisibility; change the two
        // together.
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(depth.id);
        glUniformMatrix4fv(depthViewProj, 1, GL_FALSE, lightViewProj.m);
        for (MeshRenderer* mr : scene.meshes) {
            if (!mr->castShadows || !cam.CullsLayer(mr->GetNode().Layer()))
                continue;
            if (!BindMesh(*mr->mesh))
                continue;
            glUniformMatrix4fv(depthModel, 1, GL_FALSE, mr->GetTransform().LocalToWorldMatrix().m);
            for (size_t s = 0; s < mr->mesh->SubMeshCount(); ++s) {
                DrawSub(*mr->mesh, s);
                ++stats->shadowDrawCalls;
            }
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        // Later passes draw to the window again. The viewport still has the map's size here, and
        // Render sets it after this returns.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }

    void MeshPass(const SceneView& scene, const Camera& cam, const Matrix4x4& viewProj, bool shadows,
                  const Matrix4x4& lightViewProj) {
        const Light* light = scene.light;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glUseProgram(mesh.id);
        glUniformMatrix4fv(mesh.viewProj, 1, GL_FALSE, viewProj.m);
        glUniformMatrix4fv(mesh.lightViewProj, 1, GL_FALSE, lightViewProj.m);
        // Without a light the direction is only a placeholder: the colour is black at zero
        // intensity, which leaves the ambient and rim parts.
        SetVec3(mesh.lightDir, light ? light->Direction() : Vector3{0, -1, 0});
        SetColor3(mesh.lightColor, light ? light->color : Color::Black(), light ? light->intensity : 0.0f);
        SetColor3(mesh.ambient, RenderSettings::ambientLight);
        SetColor3(mesh.rimColor, RenderSettings::rimColor);
        glUniform1f(mesh.rimPower, RenderSettings::rimPower);
        // One direction from the scene towards the camera for the whole view, so highlights and
        // rims do not vary with a pixel's position on screen.
        SetVec3(mesh.viewDir, -cam.GetTransform().Forward());
        glUniform1i(mesh.tex, 0);
        // The shadow sampler needs a unit of its own even when shadows are off, because GL refuses
        // to draw with two sampler types on one unit.
        glUniform1i(mesh.shadow, 1);
        glUniform1i(mesh.hasShadow, shadows ? 1 : 0);
        glUniform1f(mesh.shadowStrength, light ? light->shadowStrength : 0.0f);
        glUniform2f(mesh.shadowRadius, shadowRadius.x, shadowRadius.y);
        SetColor3(mesh.groundAmbient, RenderSettings::groundLight);
        glUniform1f(mesh.specular, RenderSettings::specular);
        glUniform2f(mesh.specularPower, RenderSettings::specularPowerMatte, RenderSettings::specularPowerGlossy);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        // BindTexture and the uploads assume unit 0, so it must be active again before the first
        // TextureId.
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_CULL_FACE);

        outlines.clear();
        edges.clear();
        int marked = 0;
        glStencilMask(0xFF);
        // The value is written only where the depth test passes too, so hidden parts of a mesh
        // leave no mark.
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        for (MeshRenderer* mr : scene.meshes) {
            if (!cam.CullsLayer(mr->GetNode().Layer()))
                continue;
            if (!BindMesh(*mr->mesh))
                continue;
            ++stats->meshes;
            // A mesh with an outline or an ink line marks its pixels in the stencil so that the
            // line stays outside them.
            int ref = 0;
            // One material with a line marks the whole mesh, so the line stays off its other
            // sub-meshes too. The values run from 1 to 255 and then start over: the 256th marked
            // mesh gets 1 again, and zero stays for unmarked pixels.
            for (const auto& m : mr->materials)
                if (m && (m->Surface().outlineFactor > 0 || m->Surface().edgeWidth > 0))
                    ref = marked % 255 + 1;
            marked += ref ? 1 : 0;
            if (ref) {
                glEnable(GL_STENCIL_TEST);
                glStencilFunc(GL_ALWAYS, ref, 0xFF);
            } else {
                // Switching the test off also stops stencil writes, so a mesh without a line
                // leaves the marks of others as they are.
                glDisable(GL_STENCIL_TEST);
            }
            const Matrix4x4& model = mr->GetTransform().LocalToWorldMatrix();
            float nm[9];
            NormalMatrix(model, nm);
            glUniformMatrix4fv(mesh.model, 1, GL_FALSE, model.m);
            glUniformMatrix3fv(mesh.normalMat, 1, GL_FALSE, nm);
            glUniform1i(mesh.receive, mr->receiveShadows ? 1 : 0);
            {
                Vector3 lo = mr->mesh->BoundsMin(), hi = mr->mesh->BoundsMax();
                Vector3 c = model.MultiplyPoint((lo + hi) * 0.5f);
                Vector3 half = (hi - lo) * 0.5f;
                // The lengths of the matrix's first three columns are the scales along the axes.
                // The largest is used so that the radius is not too small for an unevenly scaled
                // mesh.
                float scale = std::max({Vector3{model(0, 0), model(1, 0), model(2, 0)}.Magnitude(),
                                        Vector3{model(0, 1), model(1, 1), model(2, 1)}.Magnitude(),
                                        Vector3{model(0, 2), model(1, 2), model(2, 2)}.Magnitude()});
                // Half extents of 1, 0.2 and 1 under a scale of 2 give a radius of 2. The floor
                // protects the shader's division when a mesh has shrunk to a point.
                glUniform4f(mesh.object, c.x, c.y, c.z, std::max(1e-3f, std::max({half.x, half.y, half.z}) * scale));
            }
            for (size_t s = 0; s < mr->mesh->SubMeshCount(); ++s) {
                const MaterialSurface* mat = nullptr;
                // When there are fewer materials than sub-meshes the last one repeats: two
                // materials on four sub-meshes are used as 0, 1, 1, 1. A null material falls back
                // to the defaults below, which are white, lit and matte.
                if (!mr->materials.empty())
                    if (const Material* m = mr->materials[std::min(s, mr->materials.size() - 1)].get())
                        mat = &m->Surface();
                Color c = mat ? mat->color : Color::White();
                glUniform4f(mesh.color, c.r, c.g, c.b, c.a);
                glUniform1i(mesh.lit, mat && mat->shader == ShaderKind::Unlit ? 0 : 1);
                glUniform1f(mesh.gloss, mat ? mat->glossiness : 0.0f);
                glUniform1f(mesh.roundness, mat ? mat->roundness : 0.0f);
                TextureId(mat ? mat->mainTexture : nullptr);
                DrawSub(*mr->mesh, s);
                ++stats->meshDrawCalls;
                float w = mat ? mat->outlineFactor : 0.0f;
                // Lines are only collected here and drawn after the loop, because the stencil must
                // hold the marks of all meshes before any line is tested against it.
                if (w > 0 && ref)
                    outlines.push_back(
                        {mr, s, w, mat->hasOutlineColor ? mat->outlineColor : RenderSettings::defaultOutlineColor, ref});
                // The ink takes 42 percent of the material's colour over black, so a red of 0.5
                // becomes 0.21: a dark shade of the item rather than pure black.
                if (mat && mat->edgeWidth > 0 && ref)
                    edges.push_back({mr, s, mat->edgeWidth, Color::Lerp(Color::Black(), c, 0.42f), ref});
            }
        }
        glDisable(GL_STENCIL_TEST);
        if (outlines.empty() && edges.empty())
            return;
        glUseProgram(outline.id);
        glUniformMatrix4fv(outlineViewProj, 1, GL_FALSE, viewProj.m);
        glEnable(GL_STENCIL_TEST);
        // The lines test the stencil but may not change it, or one line would spoil the marks for
        // those after it.
        glStencilMask(0);
        glEnable(GL_DEPTH_TEST);
        // The ink line is the mesh grown by its width, drawn where the mesh itself did not land
        // and only over what lies below it: an item on top keeps its own face.
        glDepthFunc(GL_LEQUAL);
        // Ink lines leave no depth, so they cannot hide anything drawn later.
        glDepthMask(GL_FALSE);
        DrawGrown(edges, true);
        // The selection outline is drawn over the other meshes, so a selected item reads even
        // when others cover it; its depth is written (not tested) so the background sprites
        // drawn next stay behind it.
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        DrawGrown(outlines, false);
        // The stencil clear for the next camera obeys this mask; left at zero, the old marks would
        // survive it.
        glStencilMask(0xFF);
        glDisable(GL_STENCIL_TEST);
        glDepthFunc(GL_LEQUAL);
    }

    // Each sub-mesh of the list grown outward (see the outline shader), outside its own pixels.
    void DrawGrown(const std::vector<Outline>& list, bool alongBounds) {
        for (const Outline& o : list) {
            if (!BindMesh(*o.renderer->mesh))
                continue;
            const Mesh& m = *o.renderer->mesh;
            Vector3 center = (m.BoundsMin() + m.BoundsMax()) * 0.5f;
            // Zero half extents tell the shader to push vertices away from the centre, which is
            // the selection outline's way of growing.
            Vector3 half = alongBounds ? (m.BoundsMax() - m.BoundsMin()) * 0.5f : Vector3{};
            // The shader divides by these values, and a flat mesh has a zero one. The floor also
            // keeps x positive, without which the shader would take the other branch.
            if (alongBounds)
                half = {std::max(half.x, 1e-3f), std::max(half.y, 1e-3f), std::max(half.z, 1e-3f)};
            // The test rejects just this mesh's own pixels, so the line may cross a neighbour's if
            // the depth test lets it.
            glStencilFunc(GL_NOTEQUAL, o.ref, 0xFF);
            glUniformMatrix4fv(outlineModel, 1, GL_FALSE, o.renderer->GetTransform().LocalToWorldMatrix().m);
            glUniform3f(outlineCenter, center.x, center.y, center.z);
            glUniform3f(outlineHalf, half.x, half.y, half.z);
            glUniform1f(outlineWidth, o.width);
            glUniform4f(outlineColor, o.color.r, o.color.g, o.color.b, o.color.a);
            DrawSub(m, o.sub);
            ++stats->meshDrawCalls;
        }
    }

    void SpritePass(const SceneView& scene, const Camera& cam, const Matrix4x4& viewProj, bool shadows,
                    const Matrix4x4& lightViewProj) {
        std::vector<SpriteRenderer*>& list = spriteList;
        list.clear();
        for (SpriteRenderer* s : scene.sprites)
            if (cam.CullsLayer(s->GetNode().Layer()))
                list.push_back(s);
        if (list.empty())
            return;
        Vector3 camPos = cam.GetTransform().Position(), fwd = cam.GetTransform().Forward();
        std::vector<float>& dist = spriteDistance;
        std::vector<size_t>& order = spriteOrder;
        dist.resize(list.size());
        order.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            order[i] = i;
            // Depth along the view direction rather than the straight distance, so sprites in a
            // plane facing the camera count as equally far wherever they stand on screen.
            dist[i] = Vector3::Dot(list[i]->GetTransform().Position() - camPos, fwd);
        }
        // Lower sorting orders are drawn first, and within one order the farther sprite first, as
        // blending needs. Depths within 0.00001 count as equal, and the stable sort then keeps
        // scene order, so such sprites do not flicker between frames.
        StableSortSmall(order.data(), order.data() + order.size(), [&](size_t a, size_t b) {
            if (list[a]->sortingOrder != list[b]->sortingOrder)
                return list[a]->sortingOrder < list[b]->sortingOrder;
            return dist[a] > dist[b] + 1e-5f;
        });
        spriteVerts.clear();
        for (size_t i : order) {
            SpriteRenderer* s = list[i];
            const Sprite& sp = *s->sprite;
            Vector2 size = s->LocalSize();
            Vector2 pivot = sp.Pivot();
            float x0 = -pivot.x * size.x, y0 = -pivot.y * size.y, x1 = x0 + size.x, y1 = y0 + size.y;
            float u0 = sp.U0(), u1 = sp.U1(), vb = sp.VBottom(), vt = sp.VTop();
            // Flipping swaps the texture coordinates and not the corners, so the sprite stays in
            // place around its pivot.
            if (s->flipX)
                std::swap(u0, u1);
            if (s->flipY)
                std::swap(vb, vt);
            const Matrix4x4& m = s->GetTransform().LocalToWorldMatrix();
            uint32_t col = PackColor(s->color);
            SpriteVertex q[4] = {{m.MultiplyPoint({x0, y0, 0}), {u0, vb}, col},
                                 {m.MultiplyPoint({x1, y0, 0}), {u1, vb}, col},
                                 {m.MultiplyPoint({x1, y1, 0}), {u1, vt}, col},
                                 {m.MultiplyPoint({x0, y1, 0}), {u0, vt}, col}};
            // Two triangles sharing the diagonal from corner 0 to corner 2. Each sprite thus takes
            // six vertices in sorted order, which the draw calls below count on.
            for (int k : {0, 1, 2, 0, 2, 3})
                spriteVerts.push_back(q[k]);
            ++stats->sprites;
        }
        BindVertexArray(spriteVao);
        glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        // Replaces the buffer's storage each time, so GL need not wait for draws still reading the
        // previous camera's sprites.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(spriteVerts.size() * sizeof(SpriteVertex)),
                     spriteVerts.data(), GL_STREAM_DRAW);
        glUseProgram(sprite.id);
        glUniformMatrix4fv(spriteViewProj, 1, GL_FALSE, viewProj.m);
        glUniformMatrix4fv(spriteLightViewProj, 1, GL_FALSE, lightViewProj.m);
        glUniform1i(spriteTex, 0);
        glUniform1i(spriteShadow, 1);
        glUniform1i(spriteHasShadow, shadows ? 1 : 0);
        glUniform1f(spriteShadowStrength, scene.light ? scene.light->shadowStrength : 0.0f);
        glUniform2f(spriteShadowRadius, shadowRadius.x, shadowRadius.y);
        glEnable(GL_BLEND);
        // Alpha has its own source factor: a half transparent sprite over alpha 0 leaves 0.5,
        // where the colour's factors would give 0.25.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_DEPTH_TEST);
        // Sprites are hidden by meshes in front of them but write no depth, so among themselves
        // only the sorted order decides what is on top.
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glActiveTexture(GL_TEXTURE0);
        // Neighbours with the same texture and shadow setting go in one draw.
        size_t start = 0;
        // Only neighbours are merged, which keeps the order intact: sprites with textures A, A, B,
        // A take three draws. A run from 2 to 5 draws 18 vertices starting at vertex 12.
        while (start < order.size()) {
            SpriteRenderer* first = list[order[start]];
            size_t end = start + 1;
            while (end < order.size() && list[order[end]]->sprite->GetTexture() == first->sprite->GetTexture() &&
                   list[order[end]]->receiveShadows == first->receiveShadows)
                ++end;
            TextureId(first->sprite->GetTexture().get());
            glUniform1i(spriteReceive, first->receiveShadows ? 1 : 0);
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(start * 6), static_cast<GLsizei>((end - start) * 6));
            ++stats->drawCalls;
            ++stats->spriteDrawCalls;
            start = end;
        }
        // Depth clears obey this mask, so it is put back for whatever clears next.
        glDepthMask(GL_TRUE);
    }

    void UIPass(const SceneView& scene, int width, int height) {
        if (scene.canvasCount == 0)
            return;
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Uniforms stay with their program, so the screen size and texture unit are set once for
        // both and survive the switching between batches.
        glUseProgram(guideMask.id);
        glUniform2f(guideScreen, static_cast<float>(width), static_cast<float>(height));
        glUniform1i(guideTex, 0);
        glUseProgram(ui.id);
        glUniform2f(uiScreen, static_cast<float>(width), static_cast<float>(height));
        glUniform1i(uiTex, 0);
        GLuint program = ui.id;
        // This vertex array carries uiEbo, so the index uploads in the loop land in the right
        // buffer without binding it again.
        BindVertexArray(uiVao);
        for (size_t c = 0; c < scene.canvasCount; ++c) {
            const UIDrawList& list = scene.canvases[c];
            ++stats->canvases;
            stats->uiElements += static_cast<int>(list.Elements().size());
            if (list.Batches().empty())
                continue;
            glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
            // Each canvas replaces the contents of the same two buffers, so its batches must all
            // be drawn before the next canvas is uploaded.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.Vertices().size() * sizeof(UIVertex)),
                         list.Vertices().data(), GL_STREAM_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(list.BatchedIndices().size() * sizeof(uint32_t)),
                         list.BatchedIndices().data(), GL_STREAM_DRAW);
            for (const UIDrawList::Batch& b : list.Batches()) {
                // A negative clip index means the batch is not clipped. The test must then be
                // switched off, as the batch before may have left it on.
                if (b.clip >= 0) {
                    const Rect& r = list.Clips()[static_cast<size_t>(b.clip)];
                    glEnable(GL_SCISSOR_TEST);
                    // The scissor box takes whole pixels: the origin is rounded down and the size
                    // up, so x = 10.6 and a width of 20.2 become 10 and 21.
                    glScissor(static_cast<GLint>(std::floor(r.x)), static_cast<GLint>(std::floor(r.y)),
                              static_cast<GLsizei>(std::ceil(r.width)), static_cast<GLsizei>(std::ceil(r.height)));
                } else {
                    glDisable(GL_SCISSOR_TEST);
                }
                bool guide = b.material && b.material->Surface().shader == ShaderKind::UIGuideMask;
                GLuint wanted = guide ? guideMask.id : ui.id;
                // The program in use is tracked here, so a run of batches of the same kind
                // switches nothing.
                if (wanted != program) {
                    glUseProgram(wanted);
                    program = wanted;
                }
                if (guide) {
                    // The mask's parameters are read again for each batch, since two batches may
                    // use different materials with the same program.
                    UIGuideMaskShader::Params g = UIGuideMaskShader::FromMaterial(*b.material);
                    glUniform4f(guideTint, g.color.r, g.color.g, g.color.b, g.color.a);
                    glUniform2f(guideCenter, g.center.x, g.center.y);
                    glUniform2f(guideExtent, g.extent.x, g.extent.y);
                    glUniform1f(guideRadius, g.radius);
                    glUniform1f(guideCorner, g.corner);
                    glUniform1f(guideSoftness, g.softness);
                    glUniform4f(guideRimColor, g.rimColor.r, g.rimColor.g, g.rimColor.b, g.rimColor.a);
                    glUniform1f(guideRimWidth, g.rimWidth);
                } else {
                    Color tint = b.material ? b.material->Surface().color : Color::White();
                    glUniform4f(uiTint, tint.r, tint.g, tint.b, tint.a);
                }
                TextureId(b.texture);
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(b.firstIndex) * sizeof(uint32_t)));
                ++stats->drawCalls;
                ++stats->uiDrawCalls;
            }
        }
        // Left on, the last batch's clip would cut off what the GUI hook draws after this pass.
        glDisable(GL_SCISSOR_TEST);
    }
};

// Makes no GL calls, so a renderer can be created before there is a context.
GLRenderer::GLRenderer() : impl_(std::make_unique<Impl>()) {}

GLRenderer::~GLRenderer() {
    if (!impl_->context)
        return;
    // The context is still current here (the window destroys the renderer first).
    impl_->DrainReleases();
    for (GLuint p :
         {impl_->mesh.id, impl_->outline.id, impl_->depth.id, impl_->sprite.id, impl_->ui.id, impl_->guideMask.id})
        if (p)
            glDeleteProgram(p);
    glDeleteFramebuffers(1, &impl_->shadowFbo);
    glDeleteTextures(1, &impl_->shadowTex);
    glDeleteVertexArrays(1, &impl_->spriteVao);
    glDeleteVertexArrays(1, &impl_->uiVao);
    GLuint buffers[3] = {impl_->spriteVbo, impl_->uiVbo, impl_->uiEbo};
    glDeleteBuffers(3, buffers);
    // Cleared only if the id is still this renderer's, as a newer one may have put its own there.
    // From then on ReleaseGpuHandle drops handles instead of queueing them.
    if (LiveContext() == impl_->context)
        LiveContext() = 0;
}

void GLRenderer::SetShadowMapSize(int size) {
    // The texture follows at the next frame that draws shadows.
    impl_->shadowSize = std::clamp(size, 256, 8192);
}

// Needs a current context. On failure it logs the reason, copies it to error unless that is null,
// and returns false with the context id still zero, so Render stays idle.
bool GLRenderer::Init(std::string* error) {
    Impl& d = *impl_;
    // The version comes as ten times the major number plus the minor, so 33 stands for 3.3 and the
    // message splits it by dividing by ten.
    if (epoxy_gl_version() < 33) {
        std::string why = "GLRenderer::Init(): OpenGL 3.3 is needed, the context offers " +
                          std::to_string(epoxy_gl_version() / 10) + "." + std::to_string(epoxy_gl_version() % 10);
        Log::Error(why);
        if (error)
            *error = why;
        return false;
    }
    std::string why;
    // GLSL wants the version line before anything else, so it goes in front of the shared shadow
    // function and not into either shader body.
    const std::string header = "#version 330 core\n";
    // Each program is linked only if the one before succeeded. The message therefore belongs to
    // the first failure, and checking the last id is enough to cover them all.
    d.mesh.id = Link(kMeshVs, header + kShadowFn + kMeshFs, why);
    if (d.mesh.id)
        d.outline.id = Link(kOutlineVs, kFlatFs, why);
    if (d.outline.id)
        d.depth.id = Link(kDepthVs, kDepthFs, why);
    if (d.depth.id)
        d.sprite.id = Link(kSpriteVs, header + kShadowFn + kSpriteFs, why);
    if (d.sprite.id)
        d.ui.id = Link(kUiVs, kUiFs, why);
    if (d.ui.id)
        d.guideMask.id = Link(kUiVs, UIGuideMaskShader::FragmentSource, why);
    if (!d.guideMask.id) {
        why = "GLRenderer::Init(): a shader failed: " + why;
        Log::Error(why);
        if (error)
            *error = why;
        return false;
    }
    d.mesh.Bind();
    d.outlineModel = d.outline.Loc("uModel");
    d.outlineViewProj = d.outline.Loc("uViewProj");
    d.outlineWidth = d.outline.Loc("uWidth");
    d.outlineColor = d.outline.Loc("uColor");
    d.outlineCenter = d.outline.Loc("uCenter");
    d.outlineHalf = d.outline.Loc("uHalf");
    d.depthModel = d.depth.Loc("uModel");
    d.depthViewProj = d.depth.Loc("uViewProj");
    d.spriteViewProj = d.sprite.Loc("uViewProj");
    d.spriteLightViewProj = d.sprite.Loc("uLightViewProj");
    d.spriteTex = d.sprite.Loc("uTex");
    d.spriteReceive = d.sprite.Loc("uReceive");
    d.spriteShadow = d.sprite.Loc("uShadow");
    d.spriteHasShadow = d.sprite.Loc("uHasShadow");
    d.spriteShadowStrength = d.sprite.Loc("uShadowStrength");
    d.spriteShadowRadius = d.sprite.Loc("uShadowRadius");
    d.uiScreen = d.ui.Loc("uScreen");
    d.uiTex = d.ui.Loc("uTex");
    d.uiTint = d.ui.Loc("uTint");
    d.guideScreen = d.guideMask.Loc("uScreen");
    d.guideTex = d.guideMask.Loc("uTex");
    d.guideTint = d.guideMask.Loc("uTint");
    d.guideCenter = d.guideMask.Loc("uCenter");
    d.guideExtent = d.guideMask.Loc("uExtent");
    d.guideRadius = d.guideMask.Loc("uRadius");
    d.guideCorner = d.guideMask.Loc("uCorner");
    d.guideSoftness = d.guideMask.Loc("uSoftness");
    d.guideRimColor = d.guideMask.Loc("uRimColor");
    d.guideRimWidth = d.guideMask.Loc("uRimWidth");

    glGenTextures(1, &d.shadowTex);
    glBindTexture(GL_TEXTURE_2D, d.shadowTex);
    // No window size is known yet, so the map starts at the smallest side, which is 512 unless the
    // limit is lower. ShadowPass gives it new storage when a view needs more.
    d.shadowTexSize = d.ShadowSizeFor(0, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, d.shadowTexSize, d.shadowTexSize, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    // Together with the compare mode below, linear filtering blends the results of the comparisons
    // at neighbouring texels, not their depths, which softens each tap.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // sampler2DShadow needs this mode. The lookup then returns how much of the point passes the
    // test, 1 where it is no farther from the light than the stored depth.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &d.shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, d.shadowTex, 0);
    // There is no colour attachment, and the framebuffer is not complete in GL 3.3 while a draw or
    // read buffer names one.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        why = "GLRenderer::Init(): the shadow map framebuffer is incomplete";
        Log::Error(why);
        if (error)
            *error = why;
        return false;
    }

    glGenVertexArrays(1, &d.spriteVao);
    glGenBuffers(1, &d.spriteVbo);
    glBindVertexArray(d.spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.spriteVbo);
    glEnableVertexAttribArray(0);
    // An attribute pointer remembers the array buffer bound at this moment, so the sprite buffer
    // has to be bound before it.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                          reinterpret_cast<void*>(offsetof(SpriteVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                          reinterpret_cast<void*>(offsetof(SpriteVertex, uv)));
    glEnableVertexAttribArray(2);
    // Normalised: a byte of 255 reaches the shader as 1.0, so four bytes serve as a colour vector.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SpriteVertex),
                          reinterpret_cast<void*>(offsetof(SpriteVertex, color)));

    glGenVertexArrays(1, &d.uiVao);
    glGenBuffers(1, &d.uiVbo);
    glGenBuffers(1, &d.uiEbo);
    glBindVertexArray(d.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
    // Stored in the UI vertex array, which is bound at this point; UIPass relies on it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.uiEbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex),
                          reinterpret_cast<void*>(offsetof(UIVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UIVertex),
                          reinterpret_cast<void*>(offsetof(UIVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex),
                          reinterpret_cast<void*>(offsetof(UIVertex, local)));
    // With no array bound, a later element buffer binding elsewhere cannot alter the UI's.
    glBindVertexArray(0);

    // Last on purpose: the id marks the renderer as ready, and publishing it lets ReleaseGpuHandle
    // start queueing handles.
    d.context = NextContextId();
    LiveContext() = d.context;
    return true;
}

// Draws one whole frame into the window's framebuffer. The context must be current and Init must
// have succeeded; otherwise, or with an empty window, only the statistics are reset. Presenting
// the image is left to the caller.
void GLRenderer::Render(Runtime& runtime, int width, int height) {
    Impl& d = *impl_;
    double start = MonotonicSeconds();
    stats_ = {};
    d.stats = &stats_;
    if (!d.context || width <= 0 || height <= 0)
        return;
    Screen::SetSize(width, height);
    // Before ForgetBindings, since deleting objects can change what is bound.
    d.DrainReleases();
    glActiveTexture(GL_TEXTURE0);
    d.ForgetBindings();
    CollectScene(runtime, width, height, scene_);

    // The whole window is cleared first because the cameras' rectangles need not cover it, and
    // what they leave out should be black.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    // A stencil clear writes only the bits this mask allows, so it must be fully open here.
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    for (Camera* cam : scene_.cameras) {
        // The camera's rectangle is in fractions of the window: x = 0.5 of 1280 starts at pixel
        // 640. Width and height are kept at one pixel or more.
        int vx = static_cast<int>(cam->rect.x * static_cast<float>(width)),
            vy = static_cast<int>(cam->rect.y * static_cast<float>(height));
        int vw = std::max(1, static_cast<int>(cam->rect.width * static_cast<float>(width)));
        int vh = std::max(1, static_cast<int>(cam->rect.height * static_cast<float>(height)));
        Matrix4x4 lightViewProj;
        // Comes before the camera's viewport and clear because it may switch the framebuffer and
        // viewport to the shadow map.
        bool shadows = d.ShadowPass(scene_, *cam, vw, vh, lightViewProj);
        glViewport(vx, vy, vw, vh);
        // glClear ignores the viewport but obeys the scissor; without it, one camera's clear would
        // wipe out the others.
        glScissor(vx, vy, vw, vh);
        glEnable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        if (cam->clearFlags == CameraClearFlags::SolidColor) {
            Color c = cam->backgroundColor;
            glClearColor(c.r, c.g, c.b, c.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        } else if (cam->clearFlags == CameraClearFlags::Depth) {
            glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        } else {
            // Even a camera that keeps colour and depth clears the stencil. MeshPass numbers its
            // marks from 1 again for each camera, and old marks with the same number would cut
            // holes in the lines.
            glClear(GL_STENCIL_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        Matrix4x4 viewProj = cam->ViewProjectionMatrix();
        d.MeshPass(scene_, *cam, viewProj, shadows, lightViewProj);
        d.SpritePass(scene_, *cam, viewProj, shadows, lightViewProj);
    }
    d.UIPass(scene_, width, height);
    // Leaves no array or program bound for the GUI hook to change by accident. The cache is
    // forgotten as well, since these calls bypass it.
    glBindVertexArray(0);
    glUseProgram(0);
    d.ForgetBindings();

    GuiBackend& gui = GetGuiBackend();
    // The hook is optional. It draws last and so ends up on top of the canvases.
    if (gui.render)
        gui.render(width, height);
    // Time spent on the CPU, the GUI hook included. GL may still be working on the commands when
    // this is taken.
    stats_.cpuMilliseconds = (MonotonicSeconds() - start) * 1000.0;
}

// Returns RGBA bytes with the top row first. Without a ready context the buffer comes back zeroed,
// in the requested size.
std::vector<uint8_t> GLRenderer::ReadPixels(int width, int height) const {
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
    if (!impl_->context || width <= 0 || height <= 0)
        return rows;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Rows are written without padding, as the stride used for copying below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL reads bottom-up; images are stored top-down.
    std::vector<uint8_t> out(rows.size());
    size_t stride = static_cast<size_t>(width) * 4;
    // Turns the rows over: with a height of 3, output rows 0, 1 and 2 come from rows 2, 1 and 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * stride,
                    rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride);
    return out;
}

} // namespace engine
