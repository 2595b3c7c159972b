#pragma once
// The program's start after the single-instance test: the key store, then the frame.

#include <QApplication>
#include <filesystem>
#include <memory>
#include <optional>

#include "frame/MainFrame.h"

namespace kovra::desktop {

struct StartPaths {
    std::filesystem::path dataFolder;
    std::filesystem::path keyStoreFolder;
};

// Where this user's files and keys live; nothing (with the reason on stderr) when no home folder
// can be found, and when the data folder cannot be made or is not private to the user (that
// reason also in a box, caption "Error").
std::optional<StartPaths> DefaultStartPaths();

// Checks the data folder, opens the key store and creates the frame. A data folder that the user
// does not own or that others can change is refused: its path and the reason show in a box
// (caption "Error"). When the key store cannot be used, shows "Failed to initialize RSA
// encryption" (caption "Error"). Either way nothing is given: the program then ends with exit
// code 1.
std::unique_ptr<MainFrame> StartFrame(const StartPaths& paths, bool splash);

}  // namespace kovra::desktop
