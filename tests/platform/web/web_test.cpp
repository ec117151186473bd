// Web requests against a server of the test's own on the loopback address: answers handed over on
// the main thread, the caps, time-outs and schemes, settling, and what the trace shows.
#include "platform/web/web.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/core/routine.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "tests/support/loopback_server.h"
#include "tests/support/trace_recorder.h"

namespace bf {
namespace {

// Short time-outs and a small cap, so that faults end quickly.
WebRequestOptions RigOptions() {
    WebRequestOptions o;
    o.connectTimeout = 0.5;
    o.totalTimeout = 0.3;
    // Tied to the routes /exactly (1000 bytes) and /big (1001) and to the error text that names
    // 1000 bytes; change them together.
    o.maxBytes = 1000;
    return o;
}

// Runs a world with web requests attached against a local server. Tests make a request, step
// frames until it is handed over, then check the result and the trace.
class WebTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an earlier test may have left before this world is attached.
        Web::Reset();
        World::SetCurrent(&world);
        Web::Attach(world);
        // Makes each frame wait for its requests to settle, so that the tests can expect exact
        // frame counts instead of depending on the speed of the transfer.
        Web::SetSettleEachFrame(true);
        auto& r = server.routes();
        // Mixed line endings and a blank last line show that the text arrives unaltered. It is 5 +
        // 7 + 2 = 14 bytes long.
        r.Get("/list", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("a;b\r\nc,d,123\n\n", "text/plain");
        });
        r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1001, 'x'), "text/plain");
        });
        r.Get("/exactly", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1000, 'x'), "text/plain");
        });
        r.Get("/empty",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
        r.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // Holds the answer back past the total time-out of 0.3 seconds, so a waiting request fails
        // before "late" can arrive.
        r.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            server.Stall();
            res.set_content("late", "text/plain");
        });
        r.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        // The address is built when the request comes in, by which time the server has started.
        r.Get("/to-list", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.Url("/list"));
        });
        // Started last, once the routes above are in place.
        server.Start();
    }
    void TearDown() override {
        server.Stop();
        Web::Reset();
        // The world is a member and dies with the fixture, so the current-world pointer must not
        // go on naming it.
        World::SetCurrent(nullptr);
    }

    // A request made between frames settles at the end of the next one and is handed over at
    // the start of the one after.
    static constexpr int kBetweenFrames = 2;
    // Frames until the request is handed over; at most `most`.
    int FramesUntilReady(const WebRequest& request, int most = 5) {
        // Counts from 1 and includes the frame in which the request became ready. The -1 for
        // giving up cannot equal kBetweenFrames, so a request that never finishes fails the
        // callers' checks.
        for (int f = 1; f <= most; ++f) {
            world.Frame(1.0 / 60);
            if (request.Ready()) return f;
        }
        return -1;
    }

    World world;
    test::LoopbackServer server;
    test::TraceRecorder trace{true};
};

TEST_F(WebTest, TextArrivesWholeOnTheNextFrameAndIsTraced) {
    WebRequest request = Web::Get(server.Url("/list"), RigOptions());
    // Nothing is handed over outside a frame, however fast the server answers; until then the text
    // reads as empty.
    EXPECT_FALSE(request.Ready());
    EXPECT_EQ(request.text(), "");
    EXPECT_EQ(FramesUntilReady(request), kBetweenFrames);
    EXPECT_TRUE(request.ok());
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.text(), "a;b\r\nc,d,123\n\n");
    EXPECT_EQ(request.error(), "");
    auto events = trace.Events("web");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["op"], "get");
    EXPECT_EQ(events[0]["url"], server.Url("/list"));
    EXPECT_EQ(events[1]["op"], "done");
    EXPECT_EQ(events[1]["bytes"], 14);
    EXPECT_EQ(events[1]["status"], 200);
}

TEST_F(WebTest, ARedirectWithinHttpIsFollowed) {
    WebRequest request = Web::Get(server.Url("/to-list"), RigOptions());
    // Following the redirect takes a second exchange with the server but no extra frame, since
    // both belong to one request.
    ASSERT_EQ(FramesUntilReady(request), kBetweenFrames);
    EXPECT_TRUE(request.ok());
    EXPECT_EQ(request.text(), "a;b\r\nc,d,123\n\n");
}

// The cap is inclusive: 1000 bytes pass here, while the 1001 of /big fail among the faults below.
TEST_F(WebTest, AnAnswerOfExactlyTheCapIsTaken) {
    WebRequest request = Web::Get(server.Url("/exactly"), RigOptions());
    ASSERT_EQ(FramesUntilReady(request), kBetweenFrames);
    EXPECT_TRUE(request.ok()) << request.error();
    EXPECT_EQ(request.text().size(), 1000u);
}

// One way for a request to fail. The error is compared in full, both on the request and in the
// trace, so its wording matters.
struct Fault {
    const char* name;
    const char* path;  // on the test's server; "refused": a port where nothing listens
    const char* error;
};

class WebFault : public WebTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(WebFault, FailsWithAnEmptyTextAndSaysWhy) {
    const Fault& f = GetParam();
    const std::string url = std::string(f.path) == "refused" ? test::LoopbackServer::RefusingBase() + "/list"
                                                             : server.Url(f.path);
    WebRequest request = Web::Get(url, RigOptions());
    // Failures keep the same timing as successes: they too are handed over on the second frame.
    ASSERT_EQ(FramesUntilReady(request), kBetweenFrames);
    EXPECT_FALSE(request.ok());
    EXPECT_EQ(request.text(), "");
    EXPECT_EQ(request.error(), f.error);
    auto events = trace.Events("web");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["op"], "failed");
    EXPECT_EQ(events[1]["error"], f.error);
}

// The 404 case is a completed exchange that still counts as a failure. The redirect case shows
// that the limit on schemes holds for the target of a redirect as well as for the first address.
INSTANTIATE_TEST_SUITE_P(
    Faults, WebFault,
    ::testing::Values(Fault{"Refused", "refused", "Couldn't connect to server"},
                      Fault{"StallPastTheTimeOut", "/stall", "Timeout was reached"},
                      Fault{"OneByteOverTheCap", "/big", "the answer is larger than 1000 bytes"},
                      Fault{"RedirectToAnotherScheme", "/to-file", "Unsupported protocol"},
                      Fault{"NotFound", "/missing", "HTTP status 404"}),
    [](const ::testing::TestParamInfo<Fault>& tc) { return tc.param.name; });

TEST_F(WebTest, AnEmptyAnswerSucceedsWithAnEmptyText) {
    WebRequest request = Web::Get(server.Url("/empty"), RigOptions());
    ASSERT_EQ(FramesUntilReady(request), kBetweenFrames);
    // An empty text also goes with every failure, so ok() is what tells the two apart.
    EXPECT_TRUE(request.ok());
    EXPECT_EQ(request.text(), "");
}

TEST_F(WebTest, OtherSchemesAreRefusedAtOnceWithoutATransfer) {
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "", "market://details?id=a.b"}) {
        WebRequest request = Web::Get(url, RigOptions());
        // No frame has run yet: the refusal is settled inside Get, unlike the faults above, which
        // need two frames.
        EXPECT_TRUE(request.Ready()) << url;
        EXPECT_FALSE(request.ok()) << url;
        EXPECT_EQ(request.error(), "only http and https addresses are fetched") << url;
    }
    EXPECT_EQ(Web::InFlight(), 0u);
}

// A routine waits frame by frame and resumes in the frame after the one that made the request.
class Fetcher : public Behaviour {
public:
    std::string url;
    std::string got;
    // Both frame numbers stay at -1 until the routine reaches the line that sets them.
    int64_t askedAt = -1;
    int64_t resumedAt = -1;
    void Start() override { StartCoroutine(cr_Fetch()); }
    Routine cr_Fetch() {
        // The request is a local of the coroutine and lives on across the wait; dropping it
        // earlier would abandon the transfer.
        WebRequest request = Web::Get(url, RigOptions());
        askedAt = Time::frameCount;
        co_await request;
        got = request.text();
        resumedAt = Time::frameCount;
    }
};

TEST_F(WebTest, ARoutineResumesInTheFrameAfterItsRequest) {
    GameObject* obj = world.CreateObject("Fetcher");
    auto* fetcher = obj->AddComponent<Fetcher>();
    // Set before the first frame, because Start launches the routine that reads it.
    fetcher->url = server.Url("/list");
    world.Frame(1.0 / 60);
    ASSERT_GT(fetcher->askedAt, 0);
    EXPECT_EQ(fetcher->resumedAt, -1);
    world.Frame(1.0 / 60);
    // Asked during a frame, the request settles at the end of that same frame and is handed over
    // in the next. That is one frame fewer than for a request made between frames.
    EXPECT_EQ(fetcher->resumedAt, fetcher->askedAt + 1);
    EXPECT_EQ(fetcher->got, "a;b\r\nc,d,123\n\n");
}

TEST_F(WebTest, ARequestDroppedBeforeItsAnswerIsAbandoned) {
    { WebRequest request = Web::Get(server.Url("/stall"), RigOptions()); }
    world.Frame(1.0 / 60);  // the worker stops at its next progress report, by the frame's end
    world.Frame(1.0 / 60);
    EXPECT_EQ(Web::InFlight(), 0u);
    auto events = trace.Events("web");
    ASSERT_EQ(events.size(), 2u);
    // Dropping the request is traced as its own outcome, not as "failed", even though the server
    // was stalling.
    EXPECT_EQ(events[1]["op"], "abandoned");
}

}  // namespace
}  // namespace bf
