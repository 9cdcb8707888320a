// A fresh folder tree per test for everything the page services write: the
// data home, the home folder and the temporary folder all point into it, so
// no test touches the real ones, and a test can list every file written.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, std::optional<std::string> value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnvironment() { set(old_); }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const std::optional<std::string> &value) const {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char *name_;
    std::optional<std::string> old_;
};

class ScratchFolders : public ::testing::Test {
protected:
    std::filesystem::path root = makeRoot();
    std::filesystem::path dataHome = root / "data";
    std::filesystem::path home = root / "home";
    std::filesystem::path temporary = root / "tmp";
    ScopedEnvironment dataHomeVariable{"XDG_DATA_HOME", dataHome.string()};
    ScopedEnvironment homeVariable{"HOME", home.string()};
    ScopedEnvironment temporaryVariable{"TMPDIR", temporary.string()};

    ScratchFolders() {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(temporary);
    }
    ~ScratchFolders() override {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    std::filesystem::path cache(const char *folder) const { return dataHome / "ORVELINCloud" / folder; }

    // Every regular file under the scratch root, relative to it.
    std::vector<std::string> allFiles() const {
        std::vector<std::string> files;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), root).string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

private:
    static std::filesystem::path makeRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvelin-bridge-XXXXXX").string();
        const char *made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        return std::filesystem::path(pattern);
    }
};
