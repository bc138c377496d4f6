// A fresh, empty temporary folder for a test, removed with all it holds
// when the object goes. Entered, it is also the working directory while it
// lives, and the previous working directory comes back first.
#pragma once

#include <filesystem>
#include <string_view>

class ScratchDirectory {
public:
    // `stem` names the folder (a unique suffix is added).
    explicit ScratchDirectory(std::string_view stem, bool enter = true);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Empty when the folder could not be made (the constructor has then
    // already failed the test).
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    bool entered_ = false;
};
