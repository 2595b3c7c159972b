// The message layer: worker queues, PostToThread and synchronous sends to windows.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/Messages.h"
#include "platform/PlainUiThread.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;

TEST(MessageIds, MatchTheCatalogue) {
    EXPECT_EQ(WM_APP, 0x8000u);
    EXPECT_EQ(UM_LOG, 0x8001u);
    EXPECT_EQ(UM_CONNECTION_STATE, 0x800Eu);
    EXPECT_EQ(UM_DOWNLOAD, 0x8012u);
    EXPECT_EQ(UM_DELETE, 0x8016u);
    EXPECT_EQ(UM_OPEN_CONNECTION, 0x8019u);
    EXPECT_EQ(UM_ASK_OVERWRITE, 0x8020u);
}

TEST(PostToThread, TrueAtFirstAcceptedPost) {
    WorkerQueue queue;
    EXPECT_TRUE(PostToThread(queue, MakeMessage(UM_CONNECT), {20, 1ms}));
    auto taken = queue.TryTake();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, UM_CONNECT);
}

TEST(PostToThread, GivesUpAfterAllAttemptsOnAnEndedQueue) {
    WorkerQueue queue;
    queue.Close();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PostToThread(queue, MakeMessage(UM_LIST), {5, 10ms}));
    // It slept after every one of the five attempts.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(ThreadQueue, KeepsOrderAndTakesAbortAhead) {
    WorkerQueue queue;
    queue.Post(MakeMessage(UM_PWD));
    queue.Post(MakeMessage(UM_ABORT));
    queue.Post(MakeMessage(UM_LIST));
    auto abort = queue.TakeFirst([](const Message& m) { return m.id == UM_ABORT; });
    ASSERT_TRUE(abort);
    EXPECT_EQ(abort->id, UM_ABORT);
    EXPECT_FALSE(queue.TakeFirst([](const Message& m) { return m.id == UM_ABORT; }));
    EXPECT_EQ(queue.TryTake()->id, UM_PWD);
    EXPECT_EQ(queue.TryTake()->id, UM_LIST);
    EXPECT_FALSE(queue.TryTake());
}

TEST(ThreadQueue, WaitWakesOnPostAndIdleMeansHandled) {
    WorkerQueue queue;
    std::atomic<int> handled{0};
    std::thread worker([&] {
        while (auto m = queue.Wait(5s)) {
            if (m->id == UM_STOP_WORKER) {
                return;
            }
            std::this_thread::sleep_for(20ms);
            ++handled;
        }
    });
    queue.Post(MakeMessage(UM_PWD));
    queue.Post(MakeMessage(UM_LIST));
    ASSERT_TRUE(queue.WaitUntilIdle(5s));
    EXPECT_EQ(handled, 2);
    queue.Post(MakeMessage(UM_STOP_WORKER));
    worker.join();
}

struct UiFixture : ::testing::Test {
    platform::PlainUiThread ui;
    Windows windows{ui};
};

TEST_F(UiFixture, SendRunsOnTheUiThreadAndBlocksUntilHandled) {
    std::thread::id handlerThread;
    std::string seen;
    WindowId id = windows.Register([&](const Message& m) {
        std::this_thread::sleep_for(30ms);
        handlerThread = std::this_thread::get_id();
        seen = m.text;
    });
    std::thread worker([&] {
        windows.Send(id, MakeMessage(UM_LOG, "hello"));
        // The handler has run completely when the send returns.
        EXPECT_EQ(seen, "hello");
    });
    worker.join();
    std::thread::id uiThread;
    ui.RunSync([&] { uiThread = std::this_thread::get_id(); });
    EXPECT_EQ(handlerThread, uiThread);
}

TEST_F(UiFixture, AnswerCellIsWrittenBeforeTheSendReturns) {
    WindowId id = windows.Register([](const Message& m) { *m.answer = 3; });
    int answer = 0;
    std::thread worker([&] {
        Message m = MakeMessage(UM_ASK_OVERWRITE, "file.txt");
        m.answer = &answer;
        windows.Send(id, std::move(m));
    });
    worker.join();
    EXPECT_EQ(answer, 3);
}

TEST_F(UiFixture, SendToAGoneWindowReturnsAtOnce) {
    int calls = 0;
    WindowId id = windows.Register([&](const Message&) { ++calls; });
    windows.Unregister(id);
    std::thread([&] { windows.Send(id, MakeMessage(UM_LOG, "x")); }).join();
    ui.RunSync([] {});
    EXPECT_EQ(calls, 0);
}

TEST_F(UiFixture, SendWaitingOnABusyUiThreadIsReleasedWhenTheWindowGoes) {
    int calls = 0;
    WindowId id = windows.Register([&](const Message&) { ++calls; });
    std::promise<void> release;
    auto released = release.get_future().share();
    ui.RunAsync([released] { released.wait(); });  // the UI thread is busy
    auto sender =
        std::async(std::launch::async, [&] { windows.Send(id, MakeMessage(UM_LOG, "late")); });
    EXPECT_EQ(sender.wait_for(100ms), std::future_status::timeout);
    windows.Unregister(id);  // the window closes while the worker waits
    EXPECT_EQ(sender.wait_for(5s), std::future_status::ready);
    release.set_value();
    ui.RunSync([] {});
    EXPECT_EQ(calls, 0);  // the abandoned send never runs
}

TEST_F(UiFixture, SendsArriveInOrder) {
    std::vector<std::string> lines;
    WindowId id = windows.Register([&](const Message& m) { lines.push_back(m.text); });
    std::thread([&] {
        for (int i = 0; i < 100; ++i) {
            windows.Send(id, MakeMessage(UM_LIST_LINE, std::to_string(i)));
        }
    }).join();
    ASSERT_EQ(lines.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(lines[static_cast<std::size_t>(i)], std::to_string(i));
    }
}

}  // namespace
}  // namespace kovra
