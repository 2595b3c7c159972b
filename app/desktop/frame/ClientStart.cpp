#include "frame/ClientStart.h"

#include <QMessageBox>
#include <iostream>

#include "platform/DataFolder.h"
#include "settings/KeyStore.h"

namespace kovra::desktop {
namespace {

// On stderr and in a box, as the program's last word before it ends with exit code 1.
void ShowStartError(const Status& failure) {
    std::cerr << failure.FullText() << std::endl;
    QMessageBox::critical(nullptr, "Error", QString::fromStdString(failure.FullText()));
}

}  // namespace

std::optional<StartPaths> DefaultStartPaths() {
    Result<std::filesystem::path> keys = DefaultKeyStoreFolder();
    if (!keys.Ok()) {
        std::cerr << keys.status.FullText() << std::endl;
        return std::nullopt;
    }
    Result<std::filesystem::path> data = platform::DefaultDataFolder();
    if (!data.Ok()) {
        ShowStartError(data.status);
        return std::nullopt;
    }
    return StartPaths{data.value, keys.value};
}

std::unique_ptr<MainFrame> StartFrame(const StartPaths& paths, bool splash) {
    // Settings in a folder others can change might trust their certificate: none is read.
    if (Status folder = platform::CheckDataFolder(paths.dataFolder); !folder.Ok()) {
        ShowStartError(folder);
        return nullptr;
    }
    Result<KeyStore> store = InitKeyStore(paths.keyStoreFolder);
    Result<ExchangeKey> key;
    if (store.Ok()) {
        key = GetExchangeKey(store.value);
    }
    const Status& failure = store.Ok() ? key.status : store.status;
    if (!failure.Ok()) {
        std::cerr << failure.FullText() << std::endl;
        QMessageBox::critical(nullptr, "Error", kInitEncryptionError);
        return nullptr;
    }
    FrameOptions options;
    options.dataFolder = paths.dataFolder;
    options.key = key.value;
    options.splash = splash;
    return std::make_unique<MainFrame>(std::move(options));
}

}  // namespace kovra::desktop
