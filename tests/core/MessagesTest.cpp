// The message layer: worker queues of typed requests, PostToThread and synchronous sends of typed
// reports to windows.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/ConnectionRequests.h"
#include "core/WorkerReports.h"
#include "platform/PlainUiThread.h"
#include "platform/PostToThread.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;

// The last argument gives the number of attempts and the pause after each. On an open queue the
// first attempt is accepted, so the call returns true and the Connect request can be taken.
TEST(PostToThread, TrueAtFirstAcceptedPost) {
    ConnectionQueue queue;
    EXPECT_TRUE(platform::PostToThread(queue, ConnectionRequest{request::Connect{}}, {20, 1ms}));
    auto taken = queue.TryTake();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(std::holds_alternative<request::Connect>(*taken));
}

// A closed queue refuses every post, so all five attempts fail. With a 10 ms pause after each one,
// the false result comes no sooner than 5 × 10 ms = 50 ms.
TEST(PostToThread, GivesUpAfterAllAttemptsOnAnEndedQueue) {
    ConnectionQueue queue;
    queue.Close();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(
        platform::PostToThread(queue, ConnectionRequest{request::ListFolder{}}, {5, 10ms}));
    // It slept after every one of the five attempts.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

// TakeFirst removes the first request that matches the predicate, wherever it sits, and leaves the
// rest in posting order. Here Abort comes out of the middle, a second TakeFirst finds none, and
// TryTake then yields AskFolder, then ChangeFolder, then nothing.
TEST(ThreadQueue, KeepsOrderAndTakesAbortAhead) {
    ConnectionQueue queue;
    auto isAbort = [](const ConnectionRequest& r) {
        return std::holds_alternative<request::Abort>(r);
    };
    queue.Post(request::AskFolder{});
    queue.Post(request::Abort{});
    queue.Post(request::ChangeFolder{"sub"});
    auto abort = queue.TakeFirst(isAbort);
    ASSERT_TRUE(abort);
    EXPECT_TRUE(isAbort(*abort));
    EXPECT_FALSE(queue.TakeFirst(isAbort));
    EXPECT_TRUE(std::holds_alternative<request::AskFolder>(*queue.TryTake()));
    auto change = queue.TryTake();
    ASSERT_TRUE(change && std::holds_alternative<request::ChangeFolder>(*change));
    EXPECT_EQ(std::get<request::ChangeFolder>(*change).name, "sub");
    EXPECT_FALSE(queue.TryTake());
}

// WaitUntilIdle must return only once both requests have been handled, not merely taken. The
// worker sleeps 20 ms before counting each one, so an idle check that only looked at an empty
// queue would see handled below 2.
TEST(ThreadQueue, WaitWakesOnPostAndIdleMeansHandled) {
    ConnectionQueue queue;
    std::atomic<int> handled{0};
    std::thread worker([&] {
        // The loop ends when Wait yields no request or when StopWorker is taken.
        while (auto m = queue.Wait(5s)) {
            if (std::holds_alternative<request::StopWorker>(*m)) {
                return;
            }
            std::this_thread::sleep_for(20ms);
            ++handled;
        }
    });
    queue.Post(request::AskFolder{});
    queue.Post(request::ListFolder{});
    ASSERT_TRUE(queue.WaitUntilIdle(5s));
    EXPECT_EQ(handled, 2);
    // StopWorker makes the worker return, so join does not wait out the 5 s Wait.
    queue.Post(request::StopWorker{});
    worker.join();
}

// Each test gets a fresh UI thread, with a Windows registry that runs window handlers on it.
struct UiFixture : ::testing::Test {
    platform::PlainUiThread ui;
    Windows windows{ui};
};

// The handler sleeps 30 ms before it records anything. If Send returned early, the worker's check
// would still see an empty string.
TEST_F(UiFixture, SendRunsOnTheUiThreadAndBlocksUntilHandled) {
    std::thread::id handlerThread;
    std::string seen;
    WindowId id = windows.Register([&](const WorkerReport& r) {
        std::this_thread::sleep_for(30ms);
        handlerThread = std::this_thread::get_id();
        seen = std::get<report::LogLine>(r).text;
    });
    std::thread worker([&] {
        windows.Send(id, report::LogLine{"hello"});
        // The handler has run completely when the send returns.
        EXPECT_EQ(seen, "hello");
    });
    worker.join();
    std::thread::id uiThread;
    // RunSync runs the lambda on the UI thread, which gives its id to compare with the handler's.
    ui.RunSync([&] { uiThread = std::this_thread::get_id(); });
    EXPECT_EQ(handlerThread, uiThread);
}

// The report carries a pointer to the worker's answer variable, and the handler writes through it.
// Send blocks until the handler has run, so the value is already set when the worker thread ends.
TEST_F(UiFixture, AnswerCellIsWrittenBeforeTheSendReturns) {
    WindowId id = windows.Register([](const WorkerReport& r) {
        *std::get<report::OverwriteQuestion>(r).answer = OverwriteAnswer::kYesToAll;
    });
    OverwriteAnswer answer = OverwriteAnswer::kNotAnswered;
    std::thread worker([&] {
        windows.Send(id, report::OverwriteQuestion{"file.txt", false, &answer});
    });
    worker.join();
    EXPECT_EQ(answer, OverwriteAnswer::kYesToAll);
}

// Send to an unregistered id returns without calling the handler. The empty RunSync drains the UI
// thread, so any call that had been queued would have run before calls is checked.
TEST_F(UiFixture, SendToAGoneWindowReturnsAtOnce) {
    int calls = 0;
    WindowId id = windows.Register([&](const WorkerReport&) { ++calls; });
    windows.Unregister(id);
    std::thread([&] { windows.Send(id, report::LogLine{"x"}); }).join();
    ui.RunSync([] {});
    EXPECT_EQ(calls, 0);
}

// A RunAsync task blocks the UI thread on a future. The Send cannot be handled, so after 100 ms it
// is still waiting. Unregister must release it without the UI thread's help, within 5 s. After
// that, the UI thread is freed and drained, and the handler was still never called.
TEST_F(UiFixture, SendWaitingOnABusyUiThreadIsReleasedWhenTheWindowGoes) {
    int calls = 0;
    WindowId id = windows.Register([&](const WorkerReport&) { ++calls; });
    std::promise<void> release;
    auto released = release.get_future().share();
    ui.RunAsync([released] { released.wait(); });  // the UI thread is busy
    auto sender =
        std::async(std::launch::async, [&] { windows.Send(id, report::LogLine{"late"}); });
    EXPECT_EQ(sender.wait_for(100ms), std::future_status::timeout);
    windows.Unregister(id);  // the window closes while the worker waits
    EXPECT_EQ(sender.wait_for(5s), std::future_status::ready);
    release.set_value();
    ui.RunSync([] {});
    EXPECT_EQ(calls, 0);  // the abandoned send never runs
}

// Each Send blocks until its handler has run, so after join all 100 lines are present and in the
// order they were sent.
TEST_F(UiFixture, SendsArriveInOrder) {
    std::vector<std::string> lines;
    WindowId id = windows.Register(
        [&](const WorkerReport& r) { lines.push_back(std::get<report::FolderChanged>(r).folder); });
    std::thread([&] {
        for (int i = 0; i < 100; ++i) {
            windows.Send(id, report::FolderChanged{std::to_string(i)});
        }
    }).join();
    ASSERT_EQ(lines.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(lines[static_cast<std::size_t>(i)], std::to_string(i));
    }
}

}  // namespace
}  // namespace kovra
