#pragma once
// Runs of the app's online client against a real peer: each run is a new world with its own
// registry (a new start of the app), over one data and cache folder, one log and one HTTP
// client. The manager's start-up login is off unless a test asks for it, so a test decides which
// call comes first. Routines run on a "Page" node, as a page's calls would.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ServiceProcess.h"
#include "base/ServiceRegistry.h"
#include "common/StepUntil.h"
#include "common/TempDir.h"
#include "engine/Component.h"
#include "engine/ManualClock.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "online/OrgNetworkManager.h"
#include "persistence/SaveSystem.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/analytics/JsonLinesAnalytics.h"
#include "platform/clock/WallClock.h"
#include "platform/http/CurlHttpClient.h"

struct OnlineFixture : ::testing::Test {
    TempDir dir{"online"};
    std::ostringstream logText;
    platform::StreamLog log{logText};
    // Real UTC, with Tehran's offset, so the service's clock can be checked against it.
    platform::ManualWallClock clock{
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count(),
        12600};
    std::unique_ptr<platform::DesktopFiles> files;
    std::unique_ptr<platform::DesktopDevice> device;
    std::unique_ptr<platform::JsonLinesAnalytics> analytics;
    // The service goes last: its shutdown waits for the client's kept-alive connections.
    std::unique_ptr<servicetest::ServiceProcess> service;
    platform::CurlHttpClient http;
    std::unique_ptr<engine::World> world;
    navaz::OrgNetworkManager* network = nullptr;
    engine::Component* page = nullptr;
    std::vector<std::string> toasts;

    void SetUp() override {
        files = std::make_unique<platform::DesktopFiles>(
            platform::FolderSettings{dir / "data", dir / "cache", {}}, log);
        device = std::make_unique<platform::DesktopDevice>(*files, log);
        analytics =
            std::make_unique<platform::JsonLinesAnalytics>(dir / "analytics.jsonl", clock, true, &log);
    }

    void TearDown() override {
        world.reset();
        navaz::SaveSystem::Reset();
    }

    // A real navaz-service on a free loopback port, counting its requests.
    void StartService() {
        service = std::make_unique<servicetest::ServiceProcess>(dir / "service");
        service->LogRequestsTo(dir / "requests.log");
        ASSERT_TRUE(service->Start());
    }
    std::string ServiceUrl() const { return "http://127.0.0.1:" + std::to_string(service->Port()) + "/"; }

    // A new start of the app, pointed at `url`.
    void NewRun(const std::string& url, bool loginOnStart = false, std::string apiKey = "") {
        world.reset();
        navaz::SaveSystem::Reset();
        world = std::make_unique<engine::World>();
        world->SetClock(std::make_unique<engine::ManualClock>(0.025));
        world->AddCompletionDrain([this] { http.Drain(); });
        base::ServiceRegistry& services = world->GetScene().Services();
        services.Provide<platform::Log>(log);
        services.Provide<platform::Files>(*files);
        services.Provide<platform::Device>(*device);
        services.Provide<platform::WallClock>(clock);
        services.Provide<platform::AnalyticsService>(*analytics);
        services.Provide<platform::HttpClient>(http);
        services.Emplace<navaz::SaveSystem::Wiring>().dataFolder = dir / "data";
        auto& seams = services.Get<navaz::OrgNetworkManager::Seams>();
        seams.toast = [this](const std::string& text, float) { toasts.push_back(text); };
        toasts.clear();

        engine::Node& node = world->GetScene().CreateNode("OrgNetworkManager");
        network = &node.AddComponent<navaz::OrgNetworkManager>();
        network->apiAddress = url;
        network->apiKey = apiKey.empty() && service ? service->Key() : apiKey;
        network->loginOnStart = loginOnStart;
        page = &world->GetScene().CreateNode("Page").AddComponent<engine::Component>();
    }

    // Steps frames (about a millisecond of real time each) until `done`, for at most `seconds`.
    bool StepUntil(const std::function<bool()>& done, double seconds = 20) {
        return live::StepUntil(*world, done, seconds);
    }

    // Runs a routine on the page until it ends.
    bool Run(engine::Routine routine, double seconds = 20) {
        engine::RoutineHandle running = page->StartRoutine(std::move(routine));
        return StepUntil([&] { return !running.IsRunning(); }, seconds);
    }

    struct Outcome {
        bool succeeded = false, failed = false;
        nlohmann::json answer;
        std::string error;
    };
    // One API call with the given options, run to its end on the page.
    Outcome Call(navaz::ApiRequest request, bool registerCheck = true, bool loginCheck = true,
                 bool logToast = true, float cacheTime = -1) {
        Outcome out;
        EXPECT_TRUE(Run(navaz::OrgNetworkManager::IECallApi(
            std::move(request),
            [&out](const nlohmann::json& answer) {
                out.succeeded = true;
                out.answer = answer;
            },
            [&out](const std::string& error) {
                out.failed = true;
                out.error = error;
            },
            registerCheck, loginCheck, logToast, cacheTime)));
        return out;
    }

    // The design events sent so far, in order.
    std::vector<std::string> Events() const {
        std::vector<std::string> names;
        std::ifstream in(dir / "analytics.jsonl");
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("kind", "") == "design") names.push_back(j.value("event", ""));
        }
        return names;
    }

    // The service's request lines ("POST /api.php 200"). A line is written just after its
    // answer, so the count is read after a short pause.
    std::vector<std::string> Requests() const {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return service->RequestLines();
    }
};
