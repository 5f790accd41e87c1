/*
 * Checks the platform layer's events, worker threads, ids, time, OS version and debug output
 * against real threads, the kernel and the process environment. The thread tests coordinate
 * through events and confirm results with atomics, while short sleeps give a body that started too
 * early time to show itself. Locals captured by reference must outlive the thread that uses them,
 * so the order of declarations, scopes and joins matters. Tests that alter TZ or the debug switch
 * change state shared by the whole process.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/sys.h"

using namespace tolvex;
using namespace std::chrono_literals;

TEST(EventTest, ManualResetReleasesAllUntilReset) {
  Event e(true, false);
  EXPECT_FALSE(e.IsSet());
  EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);
  EXPECT_EQ(e.Wait(20), WAIT_TIMEOUT);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (e.Wait() == WAIT_OBJECT_0) ++released;
    });
  // Some waiters may not have reached Wait yet. A manual-reset event stays set, so late ones pass
  // too and no start-up handshake is needed.
  e.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 4);
  EXPECT_TRUE(e.IsSet());
  EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);  // stays signalled
  e.Reset();
  EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);
  Event initiallySet(true, true);
  EXPECT_EQ(initiallySet.Wait(0), WAIT_OBJECT_0);
}

TEST(EventTest, AutoResetReleasesOneWaiterPerSet) {
  Event e(false, true);
  EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
  EXPECT_FALSE(e.IsSet());  // the wait consumed it
  EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);

  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (e.Wait(5000) == WAIT_OBJECT_0) ++released;
    });
  for (int i = 0; i < 3; ++i) {
    // An auto-reset event holds at most one signal, so two calls with no wait between them could
    // release a single waiter and leave another to time out.
    e.Set();
    // wait until one waiter took it before signalling again
    for (int spin = 0; spin < 5000 && released < i + 1; ++spin) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(released, i + 1);
  }
  for (auto& t : waiters) t.join();
  EXPECT_FALSE(e.IsSet());
}

TEST(WorkerThreadTest, BodyRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  Event started(true);
  WorkerThread t([&]() -> uint32_t {
    ran = true;
    started.Set();
    return 1234;
  });
  std::this_thread::sleep_for(30ms);
  // The 30 ms pause gives a body that started too early time to set the flag.
  EXPECT_FALSE(ran);
  EXPECT_FALSE(t.Running());
  EXPECT_EQ(t.WaitFor(10), WAIT_TIMEOUT);  // a suspended thread does not end
  EXPECT_TRUE(t.Resume());
  EXPECT_FALSE(t.Resume());  // only once
  EXPECT_EQ(started.Wait(5000), WAIT_OBJECT_0);
  EXPECT_EQ(t.Join(), 1234u);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(t.Running());
  EXPECT_EQ(t.Join(), 1234u);  // joining again returns the same code
  EXPECT_EQ(t.WaitFor(0), WAIT_OBJECT_0);
}

TEST(WorkerThreadTest, EmptyBodyEndsWithZero) {
  WorkerThread t(nullptr);
  EXPECT_TRUE(t.Resume());
  EXPECT_EQ(t.Join(), 0u);
}

TEST(WorkerThreadTest, NeverResumedNeverRuns) {
  std::atomic<bool> ran{false};
  {
    WorkerThread t([&]() -> uint32_t {
      ran = true;
      return 1;
    });
    // Join returns 0 here instead of blocking; the body would have returned 1, so the value also
    // tells the two cases apart.
    EXPECT_EQ(t.Join(), 0u);
  }
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(ran);
}

TEST(WorkerThreadTest, DestructorJoinsAResumedThread) {
  std::atomic<bool> finished{false};
  // Declared outside the inner scope because the body still uses it while the destructor of t is
  // joining.
  Event go(true);
  {
    WorkerThread t([&]() -> uint32_t {
      go.Wait();
      std::this_thread::sleep_for(20ms);
      finished = true;
      return 0;
    });
    t.Resume();
    // The body is held at go.Wait(), so Running and the timed-out WaitFor do not depend on
    // scheduling. Its 20 ms sleep after go keeps it busy when the destructor starts.
    EXPECT_TRUE(t.Running());
    EXPECT_EQ(t.WaitFor(10), WAIT_TIMEOUT);
    go.Set();
  }
  EXPECT_TRUE(finished);  // the destructor waited for the body
}

TEST(WorkerThreadTest, BodyMayDestroyItsOwnObject) {
  // Self-deleting threads (the framework's auto-delete pattern).
  Event done(true);
  struct Holder {
    WorkerThread* t = nullptr;
  };
  // The body needs the address of its own WorkerThread, which does not exist until the constructor
  // returns. It captures h by value and reads h->t later.
  auto* h = new Holder;
  Event created(true);
  h->t = new WorkerThread([h, &created, &done]() -> uint32_t {
    created.Wait();
    delete h->t;
    delete h;
    done.Set();
    return 0;
  });
  h->t->Resume();
  // Must come after Resume has returned: once this is set the body may delete both the thread
  // object and h, so neither may be touched from here on.
  created.Set();
  EXPECT_EQ(done.Wait(5000), WAIT_OBJECT_0);
  std::this_thread::sleep_for(20ms);  // let the thread finish its own cleanup
}

TEST(Ids, ProcessAndThreadIds) {
  EXPECT_EQ(ProcessId(), static_cast<uint32_t>(getpid()));
  EXPECT_EQ(ThreadId(), ProcessId());  // the main thread's kernel id is the pid
  uint32_t other = 0;
  // The join comes before the read of other, so a plain integer is enough.
  std::thread([&] { other = ThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, ThreadId());
}

TEST(Time, LocalTimeAndFormat) {
  const char* oldTz = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv; afterwards oldTz only tells
  // whether TZ was set.
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  std::time_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
  std::tm tm = LocalTime(t);
  // tm_year counts from 1900 (2023 - 1900 = 123) and tm_mon from 0, so November is 10.
  EXPECT_EQ(tm.tm_year, 123);
  EXPECT_EQ(tm.tm_mon, 10);
  EXPECT_EQ(tm.tm_mday, 14);
  EXPECT_EQ(tm.tm_hour, 22);
  EXPECT_EQ(FormatLocalTime("%Y%m%d %H:%M:%S", t), "20231114 22:13:20");
  EXPECT_EQ(FormatLocalTime("", t), "");
  // The result is 304 characters, 300 plus a four-digit year, which a small fixed buffer could not
  // hold.
  std::string longFmt(300, 'x');
  EXPECT_EQ(FormatLocalTime((longFmt + "%Y").c_str(), t), longFmt + "2023");
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(OsVersionTest, FromKernelRelease) {
  OsVersionInfo v = OsVersion();
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(v.text, u.release);
  EXPECT_EQ(v.platformId, 2u);
  // atoi stops at the first non-digit: "6.5.0-x" gives major 6, and the text after the first dot,
  // "5.0-x", gives minor 5.
  EXPECT_EQ(v.major, static_cast<uint32_t>(std::atoi(u.release)));
  std::string afterMajor = std::string(u.release).substr(std::string(u.release).find('.') + 1);
  EXPECT_EQ(v.minor, static_cast<uint32_t>(std::atoi(afterMajor.c_str())));
  EXPECT_GE(v.major, 3u);
}

TEST(DebugOutputTest, CaptureAndEnvironmentSwitch) {
  std::vector<std::string> got;
  SetDebugOutputCapture([&](const std::string& s) { got.push_back(s); });
  DebugOutput("first\n");
  DebugOutput("second");
  // The capture refers to the local vector, so it is removed before got goes out of scope.
  SetDebugOutputCapture(nullptr);
  DebugOutput("not captured");
  EXPECT_EQ(got, (std::vector<std::string>{"first\n", "second"}));

  // Without capture: stderr only when TOLVEX_DEBUG_OUTPUT is set.
  unsetenv("TOLVEX_DEBUG_OUTPUT");
  ::testing::internal::CaptureStderr();
  DebugOutput("quiet");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  setenv("TOLVEX_DEBUG_OUTPUT", "1", 1);
  ::testing::internal::CaptureStderr();
  DebugOutput("loud\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "loud\n");
  unsetenv("TOLVEX_DEBUG_OUTPUT");
}
