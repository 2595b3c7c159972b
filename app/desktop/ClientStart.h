#pragma once
// The program's start after the single-instance test: the key store, then the frame.

#include <QApplication>
#include <filesystem>
#include <memory>
#include <optional>

#include "MainFrame.h"

namespace kovra::desktop {

struct StartPaths {
    std::filesystem::path dataFolder;
    std::filesystem::path keyStoreFolder;
};

// Where this user's files and keys live; nothing (with the reason on stderr) when no home folder
// can be found.
std::optional<StartPaths> DefaultStartPaths();

// Opens the key store and creates the frame. When the key store cannot be used, shows
// "Failed to initialize RSA encryption" (caption "Error") and gives nothing: the program then
// ends with exit code 1.
std::unique_ptr<MainFrame> StartFrame(const StartPaths& paths, bool splash);

}  // namespace kovra::desktop
