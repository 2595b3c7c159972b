/*
 * Finds where the desktop client keeps its data and keys, then opens the key store, takes the
 * exchange key from it and builds the main frame with both; a failure is written to stderr.
 */
#include "ClientStart.h"

#include <QMessageBox>
#include <iostream>

#include "platform/DataFolder.h"
#include "settings/KeyStore.h"

namespace kovra::desktop {

std::optional<StartPaths> DefaultStartPaths() {
    Result<std::filesystem::path> keys = DefaultKeyStoreFolder();
    if (!keys.Ok()) {
        std::cerr << keys.status.FullText() << std::endl;
        return std::nullopt;
    }
    return StartPaths{platform::DefaultDataFolder(), keys.value};
}

std::unique_ptr<MainFrame> StartFrame(const StartPaths& paths, bool splash) {
    Result<KeyStore> store = InitKeyStore(paths.keyStoreFolder);
    Result<ExchangeKey> key;
    if (store.Ok()) {
        key = GetExchangeKey(store.value);
    }
    // One Status covers both steps: the store's when it did not open, else the key's, so no key is
    // used from a failed store.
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
