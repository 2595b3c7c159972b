#pragma once
// Windows as message targets. A window registers a handler and gets an id; workers send to the id.
// A send runs the handler on the user-interface thread and blocks the sender until it returns, so
// whatever the sender lends stays valid. A send to a target that is gone (or goes while the send
// waits) returns at once without running anything.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/UiThread.h"

namespace kovra::platform {

// GCC 12 reports moving a std::variant that holds a std::string as reading uninitialized memory
// (a known false positive of its variant move); messages are such variants.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

using WindowId = std::uint32_t;
inline constexpr WindowId kNoWindow = 0;

template <typename Msg>
class WindowTargets {
  public:
    using Handler = std::function<void(const Msg&)>;

    explicit WindowTargets(UiThread& ui) : ui_(ui), state_(std::make_shared<State>()) {}

    WindowId Register(Handler handler) {
        std::lock_guard lock(state_->mutex);
        WindowId id = state_->next++;
        state_->handlers[id] = std::make_shared<Handler>(std::move(handler));
        return id;
    }

    void Unregister(WindowId id) {
        {
            std::lock_guard lock(state_->mutex);
            state_->handlers.erase(id);
        }
        state_->changed.notify_all();
    }

    bool Exists(WindowId id) const {
        std::lock_guard lock(state_->mutex);
        return state_->handlers.count(id) != 0;
    }

    void Send(WindowId id, Msg msg) {
        if (ui_.IsUiThread()) {
            if (auto handler = Find(id)) {
                (*handler)(msg);
            }
            return;
        }
        auto pending = std::make_shared<Pending>(std::move(msg));
        if (!Exists(id)) {
            return;
        }
        ui_.RunAsync([state = state_, pending, id] { Deliver(*state, *pending, id); });
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] {
            return pending->done || (!pending->started && state_->handlers.count(id) == 0);
        });
        pending->abandoned = !pending->done;
    }

    // Runs fn on the user-interface thread while the window is there, and waits for it: how a
    // worker reads something that belongs to a window in one step. False when the window is gone.
    bool Call(WindowId id, std::function<void()> fn) {
        bool ran = false;
        Msg unused{};
        if (ui_.IsUiThread()) {
            if (Exists(id)) {
                fn();
                return true;
            }
            return false;
        }
        auto pending = std::make_shared<Pending>(std::move(unused));
        pending->call = [&ran, fn = std::move(fn)] {
            fn();
            ran = true;
        };
        if (!Exists(id)) {
            return false;
        }
        ui_.RunAsync([state = state_, pending, id] { Deliver(*state, *pending, id); });
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] {
            return pending->done || (!pending->started && state_->handlers.count(id) == 0);
        });
        pending->abandoned = !pending->done;
        return ran && pending->done;
    }

    // An asynchronous post to a window: the handler runs later on the user-interface thread.
    void Post(WindowId id, Msg msg) {
        auto pending = std::make_shared<Pending>(std::move(msg));
        ui_.RunAsync([state = state_, pending, id] { Deliver(*state, *pending, id); });
    }

  private:
    struct Pending {
        explicit Pending(Msg m) : msg(std::move(m)) {}
        Msg msg;
        std::function<void()> call;  // runs instead of the handler when set
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::map<WindowId, std::shared_ptr<Handler>> handlers;
        WindowId next = 1;
    };

    static void Deliver(State& state, Pending& pending, WindowId id) {
        std::shared_ptr<Handler> handler;
        {
            std::lock_guard lock(state.mutex);
            if (pending.abandoned) {
                return;
            }
            auto it = state.handlers.find(id);
            if (it != state.handlers.end()) {
                handler = it->second;
                pending.started = true;
            }
        }
        if (handler) {
            if (pending.call) {
                pending.call();
            } else {
                (*handler)(pending.msg);
            }
        }
        {
            std::lock_guard lock(state.mutex);
            pending.done = true;
        }
        state.changed.notify_all();
    }

    std::shared_ptr<Handler> Find(WindowId id) const {
        std::lock_guard lock(state_->mutex);
        auto it = state_->handlers.find(id);
        return it == state_->handlers.end() ? nullptr : it->second;
    }

    UiThread& ui_;
    std::shared_ptr<State> state_;
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace kovra::platform
