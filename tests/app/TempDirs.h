/*
 * Gives a test its own folder tree under the system's temporary directory and app settings that
 * point into it.
 */
#pragma once
// Data and cache folders of one test, removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/AppSettings.h"

class TempDirs {
  public:
    TempDirs() {
        root = std::filesystem::temp_directory_path() /
               ("navaz-app-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left, so the test starts
        // without old data.
        std::filesystem::remove_all(root);
    }
    ~TempDirs() { std::filesystem::remove_all(root); }
    navaz::AppSettings Settings() const {
        navaz::AppSettings s;
        s.dataDir = root / "data";
        s.cacheDir = root / "cache";
        return s;
    }
    std::filesystem::path root;
};
