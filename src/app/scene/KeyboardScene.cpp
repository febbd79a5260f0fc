#include "app/scene/KeyboardScene.h"

#include "accompaniment/OrgAcordSystem.h"
#include "accompaniment/OrgPadSystem.h"
#include "accompaniment/OrgRitmSystem.h"
#include "engine/Animator.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/Scene.h"
#include "instrument/KeyboardRange.h"
#include "instrument/KeyboardTouchManager.h"
#include "instrument/MidiKeyboard.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "instrument/OrgOctav.h"
#include "instrument/OrgTuning.h"
#include "instrument/SoundFxManager.h"
#include "persistence/TuningPresets.h"
#include "persistence/ValueResources.h"
#include "platform/Log.h"
#include "platform/audio/AudioEngine.h"
#include "screens/Palette.h"

#include <cmath>
#include <optional>
#include <string>

namespace navaz {

namespace {

// The tuning presets, read once for the process from the assets. A file that does not read leaves
// the keys in equal temperament with the strip; the message says why.
const TuningPresets* Presets(const std::filesystem::path& assetsRoot, platform::Log* log) {
    static std::optional<TuningPresets> presets;
    static std::filesystem::path readFrom;
    static bool told = false;
    if (readFrom != assetsRoot || (!presets && !told)) {
        readFrom = assetsRoot;
        told = false;
        auto loaded = TuningPresets::LoadFile(assetsRoot / "tunings.json");
        if (loaded) {
            presets = *std::move(loaded);
        } else {
            presets.reset();
            told = true;
            if (log) log->Warning(loaded.Error().message);
        }
    }
    return presets ? &*presets : nullptr;
}

constexpr float Pitch = KeyboardScene::WhiteWidth + KeyboardScene::WhiteGap;
// Camera: looks down on the keys at this angle from this distance, showing about three
// octaves. From close by, the wide angle this needs splays the outer black keys; from
// further back with a narrower one they stand almost upright, as a player sees them.
constexpr float CameraTilt = 40.f;
constexpr float CameraDistance = 10.f;
// The depth at which the keyboard scroll measures the screen width.
constexpr float ScrollDepth = 3.6f;
constexpr float WhiteKeysInView = 21.5f;

engine::Material Mat(std::string name, engine::Color color) {
    return {std::move(name), color, {}};
}

engine::MeshRenderer& Box(engine::Node& node, engine::Vector3 center, engine::Vector3 size,
                          engine::Material m) {
    auto& r = node.AddComponent<engine::MeshRenderer>();
    r.center = center;
    r.size = size;
    r.material = std::move(m);
    return r;
}

// Trigger "show" plays a short lift for the shake wave.
void ShakeAnimator(engine::Animator& a) {
    a.AddTrigger("show");
    a.AddState("Idle", 0);
    auto& lift = a.AddState("Shake", 0.18f, engine::AnimatorPose{});
    lift.from = engine::AnimatorPose{1, {1, 1, 1}, {0, 0.06f, 0}};
    lift.next = "Idle";
    a.SetDefaultState("Idle");
    a.AddTransition({"", "Shake", "show", engine::Animator::ConditionMode::If, 0, 0});
}

// Bool "Show" fades the press highlight in quickly and out a little slower.
void HighlightAnimator(engine::Animator& a) {
    a.AddBool("Show");
    a.AddState("Off", 0.12f, engine::AnimatorPose{0, {1, 1, 1}, {}});
    a.AddState("On", 0.05f, engine::AnimatorPose{1, {1, 1, 1}, {}});
    a.SetDefaultState("Off");
    a.AddTransition({"Off", "On", "Show", engine::Animator::ConditionMode::If, 0, 0});
    a.AddTransition({"On", "Off", "Show", engine::Animator::ConditionMode::IfNot, 0, 0});
}

void BuildKey(engine::Node& octave, int keyId, const OrgManager& manager) {
    const bool black = KeyboardRange::IsBlack(keyId);
    const float length = black ? KeyboardScene::BlackLength : KeyboardScene::WhiteLength;
    const float width = black ? KeyboardScene::BlackWidth : KeyboardScene::WhiteWidth;
    const float height = black ? KeyboardScene::BlackHeight : KeyboardScene::WhiteHeight;
    const float z =
        black ? KeyboardScene::KeyZ(keyId) : KeyboardScene::KeyZ(keyId) - KeyboardScene::WhiteWidth / 2;

    engine::Node& node = octave.CreateChild("Key " + std::to_string(keyId));
    node.SetLayer(KeyboardScene::KeyLayer);
    node.SetPosition({0, black ? KeyboardScene::BlackRaise : 0.f, z});
    auto& collider = node.AddComponent<engine::BoxCollider>();
    collider.center = {-length / 2, 0, 0};
    collider.size = {length, height, width};

    engine::Node& spin = node.CreateChild("spin");
    engine::Node& mesh = spin.CreateChild("mesh");
    mesh.SetLayer(KeyboardScene::KeyLayer);
    Box(mesh, {-length / 2, 0, 0}, {length, height, width},
        black ? manager.blackKeyUpMaterial : manager.whiteKeyUpMaterial);
    // The highlight: a thin strip on the key's top near its front, faded by its animator.
    engine::Node& glowNode = spin.CreateChild("glow");
    Box(glowNode, {-length + 0.16f, height / 2 + 0.004f, 0}, {0.22f, 0.008f, width * 0.7f},
        {"KeyGlow", palette::Saffron, {}});
    auto& effect = glowNode.AddComponent<engine::Animator>();
    HighlightAnimator(effect);

    if (black) {
        engine::Node& plinth = octave.CreateChild("Plinth " + std::to_string(keyId));
        Box(plinth, {-length / 2, KeyboardScene::WhiteHeight / 2 + KeyboardScene::PlinthHeight / 2, z},
            {length, KeyboardScene::PlinthHeight, width * 0.92f}, {"Plinth", palette::KeyPlinth, {}});
    }

    // The shake lifts the key's picture; its collider stays where the key rests.
    auto& shake = node.AddComponent<engine::Animator>();
    ShakeAnimator(shake);

    auto& key = node.AddComponent<OrgKey>();
    key.type = black ? OrgKey::Type::Black : OrgKey::Type::White;
    key.keyId = KeyboardRange::PositionInOctave(keyId);
    key.midiNumber = KeyboardRange::MidiNumber(keyId);
    key.EffectAnim = &effect;
    key.scorePoint = &glowNode;
}

} // namespace

float KeyboardScene::KeyZ(int keyId) {
    const int white = KeyboardRange::WhiteIndex(keyId);
    if (KeyboardRange::IsBlack(keyId)) return -(white + 1) * Pitch + WhiteGap / 2;
    return -white * Pitch;
}

float KeyboardScene::ScrollFor(OrgManager& manager, int keyId) {
    if (!manager.startKeyboardPoint || !manager.endKeyboardPoint || !manager.cameraKeyboard) return 0;
    const float w = manager.GetCameraScreenWidthSize();
    const float from = manager.startKeyboardPoint->Position().z - w / 2;
    const float to = manager.endKeyboardPoint->Position().z + w / 2;
    if (to == from) return 0;
    // The key's front left corner, nearer the camera than the depth the scroll measures at,
    // should sit a few pixels in from the left edge; screen x moves linearly with the camera
    // z, so two trial positions give the answer.
    const engine::Vector3 corner{-WhiteLength, WhiteHeight / 2, KeyZ(keyId) + WhiteGap / 2};
    engine::Node& cam = *manager.cameraKeyboardTransform;
    const engine::Vector3 saved = cam.Position();
    auto screenX = [&](float z) {
        cam.SetPosition({saved.x, saved.y, z});
        return manager.cameraKeyboard->WorldToScreenPoint(corner).x;
    };
    const float z0 = corner.z - w / 2, z1 = z0 - 0.5f;
    const float x0 = screenX(z0), x1 = screenX(z1);
    cam.SetPosition(saved);
    const float margin = 6.f;
    const float camZ = x1 == x0 ? z0 : z0 + (margin - x0) * (z1 - z0) / (x1 - x0);
    return engine::Clamp01((camZ - from) / (to - from));
}

float KeyboardScene::VisibleShare(const OrgManager& manager) {
    if (!manager.cameraKeyboard || !manager.startKeyboardPoint || !manager.endKeyboardPoint) return 1;
    const engine::Camera& cam = *manager.cameraKeyboard;
    const float a = cam.WorldToScreenPoint({-WhiteLength, WhiteHeight / 2, 0}).x;
    const float b = cam.WorldToScreenPoint({-WhiteLength, WhiteHeight / 2, -1}).x;
    const float length = KeyboardRange::WhiteKeyCount() * Pitch;
    if (a == b || length <= 0) return 1;
    return engine::Clamp01(cam.PixelRect().width / std::fabs(b - a) / length);
}

OrgManager& KeyboardScene::Build(engine::Scene& scene, const Services& services,
                                 const ValueResources& catalogue, engine::Node* parent,
                                 engine::Camera* givenCamera) {
    scene.BeginBuild();
    engine::Node& root = parent ? parent->CreateChild("Keyboard") : scene.CreateNode("Keyboard");

    // Camera over the bottom of the screen; see the class comment for the axes.
    engine::Camera& camera =
        givenCamera ? *givenCamera : root.CreateChild("KeyboardCamera").AddComponent<engine::Camera>();
    engine::Node& camNode = camera.GetNode();
    camera.orthographic = false;
    camera.rect = {0, 0, 1, ScreenShare};
    camera.backgroundColor = palette::NightLapis;
    camera.nearClipPlane = 0.3f;
    camera.farClipPlane = 40.f;
    const float aspect = 1280.f * 1.f / (720.f * ScreenShare);
    const float halfWidth = WhiteKeysInView * Pitch / 2;
    camera.fieldOfView = 2 * std::atan(halfWidth / CameraDistance / aspect) * engine::Rad2Deg;
    const float tilt = CameraTilt * engine::Deg2Rad;
    const engine::Vector3 forward{std::cos(tilt), -std::sin(tilt), 0};
    const engine::Vector3 target{-WhiteLength * 0.55f, 0, 0};
    camNode.SetPosition(target - forward * CameraDistance);
    camNode.SetRotation(engine::Quaternion::Euler(CameraTilt, 90, 0));

    engine::Node& managerNode = root.CreateChild("OrgManager");
    auto& manager = managerNode.AddComponent<OrgManager>();
    manager.audio = services.audio;
    manager.log = services.log;
    manager.assetsRoot = services.assetsRoot;
    manager.devMode = services.devMode;
    manager.defaultProfile = catalogue.defaultProfile;
    manager.cameraKeyboard = &camera;
    manager.cameraKeyboardTransform = &camNode;
    manager.whiteKeyUpMaterial = Mat("WhiteKeyUp", palette::WhiteKey);
    manager.whiteKeyDownMaterial = Mat("WhiteKeyDown", palette::WhiteKeyPressed);
    manager.blackKeyUpMaterial = Mat("BlackKeyUp", palette::BlackKey);
    manager.blackKeyDownMaterial = Mat("BlackKeyDown", palette::BlackKeyPressed);
    // Before the keys: a key's voice asks for the tuning at its first press.
    managerNode.AddComponent<OrgTuning>().presets = Presets(services.assetsRoot, services.log);
    auto& touch = managerNode.AddComponent<KeyboardTouchManager>();
    touch._camera = &camera;
    touch._layers = engine::Physics::LayerMask(KeyLayer);
    auto& midiKeys = managerNode.AddComponent<MidiKeyboard>();
    midiKeys.manager = &manager;

    const float lastEdge = -KeyboardRange::WhiteKeyCount() * Pitch + WhiteGap;
    // The scroll keeps half the width seen at its measuring depth between a marker and the
    // view's centre; the keys' front lies further off, where the view is wider, so the
    // markers sit inside the ends by the difference and the scroll's ends show the ends.
    const engine::Vector3 frontCorner{-WhiteLength, WhiteHeight / 2, 0};
    const engine::Vector3 toFront = frontCorner - camNode.Position();
    const float frontDepth = toFront.x * forward.x + toFront.y * forward.y + toFront.z * forward.z;
    const float inset = halfWidth * (frontDepth - ScrollDepth) / CameraDistance;
    engine::Node& start = root.CreateChild("StartKeyboardPoint");
    start.SetPosition({0, 0, -inset});
    engine::Node& end = root.CreateChild("EndKeyboardPoint");
    end.SetPosition({0, 0, lastEdge + inset});
    manager.startKeyboardPoint = &start;
    manager.endKeyboardPoint = &end;
    engine::Node& alert = root.CreateChild("KeyboardAlert");
    alert.SetActive(false);
    manager.keyboardAlert = &alert;

    // The case: a key bed under the keys, a back rail with a felt strip, end cheeks.
    engine::Node& body = root.CreateChild("Case");
    const float span = -lastEdge + 0.3f, midZ = lastEdge / 2;
    Box(body, {-WhiteLength / 2 - 0.05f, -WhiteHeight / 2 - 0.06f, midZ}, {WhiteLength + 0.4f, 0.1f, span},
        Mat("Bed", palette::KeyBed));
    Box(body.CreateChild("Rail"), {0.22f, 0.12f, midZ}, {0.42f, 0.46f, span},
        Mat("Rail", palette::PanelRaised));
    Box(body.CreateChild("Felt"), {0.02f, WhiteHeight / 2 + 0.005f, midZ}, {0.05f, 0.02f, span - 0.3f},
        Mat("Felt", palette::Pomegranate));
    for (float cheekZ : {0.08f, lastEdge - 0.08f})
        Box(body.CreateChild("Cheek"), {-WhiteLength / 2 + 0.1f, 0.05f, cheekZ},
            {WhiteLength + 0.2f, 0.36f, 0.14f}, Mat("Cheek", palette::PanelRaised));

    for (int octave = 1; octave <= KeyboardRange::OctaveCount; ++octave) {
        engine::Node& o = root.CreateChild("Octave " + std::to_string(octave));
        o.AddComponent<OrgOctav>().id = octave;
        for (int position = 1; position <= 12; ++position) {
            const int keyId = (octave - 1) * 12 + position;
            if (keyId > KeyboardRange::KeyCount) break;
            BuildKey(o, keyId, manager);
        }
    }

    engine::Node& acc = root.CreateChild("Accompaniment");
    auto& ritm = acc.AddComponent<OrgRitmSystem>();
    ritm.audio = services.audio;
    ritm.assetsRoot = services.assetsRoot;
    auto& acord = acc.AddComponent<OrgAcordSystem>();
    acord.audio = services.audio;
    acord.assetsRoot = services.assetsRoot;
    auto& pad = acc.AddComponent<OrgPadSystem>();
    pad.audio = services.audio;
    pad.assetsRoot = services.assetsRoot;
    auto& sfx = acc.AddComponent<SoundFxManager>();
    sfx.audio = services.audio;
    // Decoded in the background; a sound asked for before it is there is simply not heard.
    auto load = [&](const char* use, std::shared_ptr<const platform::AudioClip> SoundFxManager::*slot) {
        auto it = catalogue.soundEffects.find(use);
        if (it == catalogue.soundEffects.end() || !services.audio) return;
        if (it->second.clip) {
            sfx.*slot = it->second.clip;
            return;
        }
        services.audio->LoadClipAsync(services.assetsRoot / it->second.file,
                                      [s = &sfx, slot](platform::AudioClipResult r) {
                                          if (SoundFxManager::P == s) s->*slot = r.clip;
                                      });
    };
    load("audioFx", &SoundFxManager::audioFx);
    load("alertAudioClip", &SoundFxManager::alertAudioClip);

    scene.EndBuild();
    manager.SetKeyboardPos(ScrollFor(manager, StartViewKeyId));
    return manager;
}

} // namespace navaz
