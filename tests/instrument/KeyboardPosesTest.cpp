// The keyboard as the player sees it, in every pose it takes: single keys held at the default
// scroll and at both ends, chords of neighbouring keys, the end keys, the shake wave and a key
// on its way back up. Each pose is painted headless and sampled: every black key in view must
// show its top face in its own colour, and no white key may let the background through,
// on its top or in the seams beside it. A failing pose leaves its picture in the build folder.
#include "app/HeadlessApp.h"

#include "app/scene/KeyboardScene.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/render/SceneRenderer.h"
#include "instrument/KeyboardRange.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/KeyboardReady.h"
#include "common/TempDir.h"

namespace navaz {
namespace {

struct Rgb {
    int r, g, b;
};

Rgb PixelAt(const platform::Picture& s, engine::Vector2 canvas) {
    const int x = std::clamp(int(std::floor(canvas.x)), 0, s.width - 1);
    const int y = std::clamp(int(std::floor(canvas.y)), 0, s.height - 1);
    const platform::Picture::Rgba c = s.AtFromBottom(x, y);
    return {c.r, c.g, c.b};
}

// The backdrop's lapis and its pattern: blue well above red. Keys, their sides, the key bed
// and the pressed colours are all neutral or warm.
bool LooksLikeBackground(Rgb c) {
    return c.b - c.r > 18 && c.b > c.g;
}

struct Pose {
    std::string name;
    float scroll = -1; // keyboard scroll 0..1; negative: the view the page opens with
    std::vector<int> held;
    // What happens between the press and the picture (nothing: the press settles).
    std::function<void(HeadlessApp&)> then;
};

class KeyboardPosesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        AppSettings s = KeyboardSettings(dirs->path);
        app = new HeadlessApp(s);
        StepUntilKeyboardReady(*app);
        app->Step(120); // the start-up fade
        // The note names and letters lie on the keys as UI; the poses look at the keys themselves.
        SaveSystem::SetBool(SaveKeys::settingNoteNames, false);
        SaveSystem::SetBool(SaveKeys::settingKeyLetters, false);
        app->Step();
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
        delete dirs;
        dirs = nullptr;
    }

    static OrgManager& Manager() { return *OrgManager::instance; }
    static engine::Camera& Cam() { return *Manager().cameraKeyboard; }

    static void Hold(int keyId, bool down) {
        if (OrgKey* k = Manager().IdToOrgKey(keyId)) k->RecorderPressStatusEvent(down);
    }
    // Lets every key go and waits until none moves.
    static void Settle() {
        for (OrgKey* k : Manager().keys)
            if (k->isDown) k->RecorderPressStatusEvent(false);
        app->Step(60);
    }

    // Where a point of a key's box is drawn: its transform with its animators' poses.
    static engine::Vector3 Painted(const engine::MeshRenderer& mesh, engine::Vector3 local) {
        return mesh.GetNode().DrawnLocalToWorldMatrix().MultiplyPoint3x4(local);
    }
    static engine::Color ShadedTop(const engine::MeshRenderer& mesh) {
        const engine::Vector3 up = mesh.GetNode().DrawnLocalToWorldMatrix().MultiplyVector({0, 1, 0});
        return engine::render::SceneRenderer().Shade(mesh.material.color, up);
    }
    static bool InView(engine::Vector3 screen) {
        const engine::Rect r = Cam().PixelRect();
        return screen.z > 0 && screen.x > r.x + 3 && screen.x < r.XMax() - 3 && screen.y > r.y + 3 &&
               screen.y < r.YMax() - 3;
    }

    // The keyboard's solid boxes as they are drawn now (the highlight strips are see-through).
    struct Solid {
        const engine::MeshRenderer* mesh;
        engine::Matrix4x4 toLocal;
        engine::Vector3 min, max;
    };
    static std::vector<Solid> Solids() {
        std::vector<Solid> out;
        for (engine::MeshRenderer* m :
             Manager().GetNode().Parent()->GetComponentsInChildren<engine::MeshRenderer>()) {
            if (!m->Enabled() || m->material.name == "KeyGlow") continue;
            out.push_back({m, m->GetNode().DrawnLocalToWorldMatrix().Inverse(), m->center - m->size / 2,
                           m->center + m->size / 2});
        }
        return out;
    }
    // Whether another box stands between the eye and a point on `own`'s surface: a slab test of
    // the sight line against each box, in the box's own space.
    static bool Hidden(const std::vector<Solid>& solids, const engine::MeshRenderer& own,
                       engine::Vector3 point) {
        const engine::Vector3 eye = Cam().GetNode().Position();
        for (const Solid& b : solids) {
            if (b.mesh == &own) continue;
            const engine::Vector3 o = b.toLocal.MultiplyPoint3x4(eye), e = b.toLocal.MultiplyPoint3x4(point);
            const engine::Vector3 d = e - o;
            float t0 = 0, t1 = 1 - 1e-3f;
            bool hit = true;
            for (int axis = 0; axis < 3 && hit; ++axis) {
                const float oa = axis == 0 ? o.x : axis == 1 ? o.y : o.z;
                const float da = axis == 0 ? d.x : axis == 1 ? d.y : d.z;
                const float lo = axis == 0 ? b.min.x : axis == 1 ? b.min.y : b.min.z;
                const float hi = axis == 0 ? b.max.x : axis == 1 ? b.max.y : b.max.z;
                if (std::fabs(da) < 1e-9f) {
                    hit = oa >= lo && oa <= hi;
                    continue;
                }
                float a = (lo - oa) / da, c = (hi - oa) / da;
                if (a > c) std::swap(a, c);
                t0 = std::max(t0, a);
                t1 = std::min(t1, c);
                hit = t0 <= t1;
            }
            if (hit) return true;
        }
        return false;
    }

    // Everything wrong with the picture of the current pose, one line each. A point of a top
    // face that another key hides (a held key sinks below its neighbours' edges) is not
    // sampled, nor one within a few pixels of such an edge.
    static std::vector<std::string> Faults(const platform::Picture& s) {
        std::vector<std::string> faults;
        const std::vector<Solid> solids = Solids();
        auto describe = [](Rgb c) {
            return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
        };
        auto where = [](engine::Vector3 p) {
            return std::to_string(int(p.x)) + "," + std::to_string(720 - int(p.y));
        };
        for (int id = 1; id <= KeyboardRange::KeyCount; ++id) {
            OrgKey* key = Manager().IdToOrgKey(id);
            const engine::MeshRenderer* mesh = key ? key->_renderer : nullptr;
            if (!mesh) {
                faults.push_back("key " + std::to_string(id) + " has no mesh");
                continue;
            }
            const float length = mesh->size.x, height = mesh->size.y, width = mesh->size.z;
            const engine::Color want = ShadedTop(*mesh);
            const Rgb expected{int(want.r * 255 + 0.5f), int(want.g * 255 + 0.5f), int(want.b * 255 + 0.5f)};
            auto matches = [&](Rgb c) {
                return std::abs(c.r - expected.r) <= 10 && std::abs(c.g - expected.g) <= 10 &&
                       std::abs(c.b - expected.b) <= 10;
            };
            auto top = [&](float along, float across) {
                return Painted(*mesh, mesh->center + engine::Vector3{-length / 2 + along * length, height / 2,
                                                                     -width / 2 + across * width});
            };
            auto clearlySeen = [&](float along, float across) {
                const float margin = 0.015f / width;
                for (float a : {across - margin, across, across + margin})
                    if (Hidden(solids, *mesh, top(along, a))) return false;
                return true;
            };
            // Black keys: along the middle of the top, behind the highlight strip at the front.
            // White keys: two lines across the top in front of the black keys, behind the highlight.
            const bool black = KeyboardRange::IsBlack(id);
            for (float along :
                 black ? std::vector<float>{0.45f, 0.6f, 0.75f} : std::vector<float>{0.22f, 0.33f}) {
                for (float across :
                     black ? std::vector<float>{0.5f} : std::vector<float>{0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
                    const engine::Vector3 p = Cam().WorldToScreenPoint(top(along, across));
                    if (!InView(p) || !clearlySeen(along, across)) continue;
                    const Rgb c = PixelAt(s, {p.x, p.y});
                    if (!matches(c)) {
                        faults.push_back(std::string(black ? "black" : "white") + " key " +
                                         std::to_string(id) + " at " + where(p) + " shows " + describe(c) +
                                         ", not its top " + describe(expected));
                        break;
                    }
                }
                if (black || id == KeyboardRange::KeyCount) continue;
                // The seam to the next white key (screen right is world -z): its sides or the
                // key bed, never the background.
                const engine::Vector3 edge = Cam().WorldToScreenPoint(top(along, 0));
                const float keyPixels = std::fabs(Cam().WorldToScreenPoint(top(along, 1)).x - edge.x);
                const float gapPixels = KeyboardScene::WhiteGap / width * keyPixels;
                for (float dx = 0; dx <= gapPixels + 1; dx += 1) {
                    const engine::Vector3 p{edge.x + dx, edge.y, edge.z};
                    if (!InView(p)) break;
                    const Rgb c = PixelAt(s, {p.x, p.y});
                    if (LooksLikeBackground(c)) {
                        faults.push_back("the background shows beside white key " + std::to_string(id) +
                                         " at " + where(p) + ": " + describe(c));
                        break;
                    }
                }
            }
        }
        return faults;
    }

    static void Check(const Pose& pose) {
        SCOPED_TRACE(pose.name);
        Settle();
        Manager().SetKeyboardPos(pose.scroll >= 0
                                     ? pose.scroll
                                     : KeyboardScene::ScrollFor(Manager(), KeyboardScene::StartViewKeyId));
        for (int id : pose.held)
            Hold(id, true);
        app->Step(4); // the highlight has faded in
        if (pose.then) pose.then(*app);
        const platform::Picture* s = app->Render();
        ASSERT_NE(s, nullptr);
        const std::vector<std::string> faults = Faults(*s);
        std::string file = pose.name;
        std::replace_if(
            file.begin(), file.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '-');
        // NAVAZ_KEEP_SCREENSHOTS=DIR keeps the pictures of the poses other than single keys.
        if (const char* keep = std::getenv("NAVAZ_KEEP_SCREENSHOTS"); keep && pose.name.rfind("key ", 0) != 0)
            s->SavePng(std::filesystem::path(keep) / ("pose-" + file + ".png"));
        if (faults.empty()) return;
        const std::filesystem::path picture =
            std::filesystem::path(NAVAZ_TEST_OUTPUT_DIR) / "keyboard-poses" / (file + ".png");
        s->SavePng(picture);
        std::ostringstream text;
        for (size_t i = 0; i < faults.size() && i < 12; ++i)
            text << "\n  " << faults[i];
        if (faults.size() > 12) text << "\n  … " << faults.size() - 12 << " more";
        ADD_FAILURE() << pose.name << ": " << faults.size() << " faults, picture " << picture.string()
                      << text.str();
    }

    // The keys whose front is in view at a scroll.
    static std::vector<int> KeysInView(float scroll) {
        Manager().SetKeyboardPos(scroll);
        std::vector<int> ids;
        for (int id = 1; id <= KeyboardRange::KeyCount; ++id) {
            const engine::MeshRenderer* mesh = Manager().IdToOrgKey(id)->_renderer;
            const engine::Vector3 p = Cam().WorldToScreenPoint(
                Painted(*mesh, mesh->center + engine::Vector3{-mesh->size.x / 2, mesh->size.y / 2, 0}));
            if (InView(p)) ids.push_back(id);
        }
        return ids;
    }

    static inline TempDir* dirs = new TempDir;
    static inline HeadlessApp* app = nullptr;
};

TEST_F(KeyboardPosesTest, EverySingleKeyHeldAtTheOpeningViewAndBothEnds) {
    ASSERT_TRUE(app->Ready());
    ASSERT_TRUE(Manager().KeyboardReady());
    const float opening = KeyboardScene::ScrollFor(Manager(), KeyboardScene::StartViewKeyId);
    for (float scroll : {opening, 0.0f, 1.0f}) {
        const std::vector<int> keys = KeysInView(scroll);
        ASSERT_GT(keys.size(), 30u) << "scroll " << scroll;
        Check({"nothing held at scroll " + std::to_string(scroll), scroll, {}, {}});
        for (int id : keys)
            Check({"key " + std::to_string(id) + " held at scroll " + std::to_string(scroll),
                   scroll,
                   {id},
                   {}});
    }
}

TEST_F(KeyboardPosesTest, ChordsEndKeysShakeAndTilt) {
    ASSERT_TRUE(app->Ready());
    auto stepFrames = [](int n) { return [n](HeadlessApp& a) { a.Step(n); }; };
    auto shake = [](int frames) {
        return [frames](HeadlessApp& a) {
            Manager().ShakeKeyborad();
            a.Step(frames);
            int lifted = 0;
            for (OrgKey* k : Manager().keys)
                if (const engine::AnimatorPose* pose = k->GetNode().DrawPose();
                    pose && pose->offset.y > 0.01f)
                    ++lifted;
            EXPECT_GT(lifted, 0) << "the wave is under way";
        };
    };
    // Lets the given keys go and catches them on the way back up.
    auto release = [](std::vector<int> ids, int frames) {
        return [ids, frames](HeadlessApp& a) {
            for (int id : ids)
                Hold(id, false);
            a.Step(frames);
            for (int id : ids) {
                const float angle = Manager().IdToOrgKey(id)->spin->LocalEulerAngles().z;
                EXPECT_GT(angle, 0.5f) << "key " << id << " has already come up";
                EXPECT_LT(angle, 5.5f) << "key " << id << " has not started up";
            }
        };
    };
    const std::vector<Pose> poses = {
        {"C, C sharp and D together", -1, {13, 14, 15}, {}},
        {"E, F, F sharp and G together", -1, {17, 18, 19, 20}, {}},
        {"a black key between two held white keys", -1, {20, 21, 22}, {}},
        {"an octave of white keys", -1, {13, 15, 17, 18, 20, 22, 24, 25}, {}},
        {"every black key of an octave", -1, {14, 16, 19, 21, 23}, {}},
        {"the bottom key", 0, {1}, {}},
        {"the bottom two keys", 0, {1, 2}, {}},
        {"the top key", 1, {KeyboardRange::KeyCount}, {}},
        {"the top two white keys and the black key below", 1, {58, 59, 60, 61}, {}},
        {"the keyboard shaking, early", -1, {}, shake(3)},
        {"the keyboard shaking, mid-wave", -1, {}, shake(14)},
        {"the keyboard shaking at the top end", 1, {}, shake(50)},
        {"a held chord while the keyboard shakes", -1, {13, 14, 15}, shake(8)},
        {"a white key on its way up", -1, {13}, release({13}, 2)},
        {"a black key on its way up", -1, {14}, release({14}, 2)},
        {"a black key on its way up between held white keys", -1, {20, 21, 22}, release({21}, 2)},
        {"a key held while its neighbour comes up", -1, {15, 17}, release({17}, 3)},
        {"a long hold", -1, {25}, stepFrames(120)},
    };
    for (const Pose& p : poses)
        Check(p);
}

} // namespace
} // namespace navaz
