// Web requests: a GET of text or bytes that runs on a worker thread and is handed back on the main
// thread at the start of a frame, where a routine waiting for it (`co_await request`) resumes.
// Only http and https are fetched, redirects only to http or https; each request has a connect
// and a total time-out and a cap on the answer's size (a longer answer is a failure, not cut
// short). Any failure leaves the text empty. Every request and its outcome go to the trace as
// "web" events.
//
// A run that must repeat itself (headless, fixed steps, tests) settles each frame: a frame with
// requests in flight waits for them, each at most its time-out, before it ends, so the answer is
// there at the next frame however fast the network is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/core/routine.h"

namespace bf {

class World;

struct WebRequestOptions {
    double connectTimeout = 10;  // seconds to make the connection
    double totalTimeout = 30;    // seconds for the whole request, redirects included
    size_t maxBytes = 1 << 20;   // the largest answer taken; a longer one fails the request
};

namespace web_detail {
struct Transfer;
}

// One request, from Web::Get. Keep it alive while it is awaited; dropping it abandons the
// transfer (the worker stops at its next progress report).
class WebRequest final : public Pollable {
public:
    WebRequest() = default;
    explicit WebRequest(std::shared_ptr<web_detail::Transfer> transfer);
    WebRequest(WebRequest&&) noexcept = default;
    WebRequest& operator=(WebRequest&&) noexcept;
    ~WebRequest() override;

    // Finished, with success or failure, and handed over to the main thread. A request that was
    // never made reads as finished and failed.
    bool Ready() const override;
    bool ok() const;
    // The answer's body (empty until Ready, and after a failure).
    const std::string& text() const;
    std::span<const uint8_t> bytes() const;
    // Why it failed; empty after success.
    const std::string& error() const;
    long status() const;  // the HTTP status of the last answer, 0 when there was none
    const std::string& url() const;

private:
    void Abandon();
    std::shared_ptr<web_detail::Transfer> transfer_;
};

namespace Web {
// Starts a GET of `url`. An address that is not http or https fails at once (it is still traced).
WebRequest Get(std::string url, const WebRequestOptions& options = {});

// Each frame ends only once no request is in flight (see above). Off until the runner or a test
// switches it on.
void SetSettleEachFrame(bool settle);
bool SettleEachFrame();
// Waits for every request in flight, each at most its time-out.
void Settle();
// Connections go only to loopback addresses (127.0.0.0/8, ::1); any other fails the request.
// A policy of the process for test programs: Reset keeps it.
void SetLoopbackOnly(bool only);
bool LoopbackOnly();
// Requests started and not yet handed over.
size_t InFlight();

// Hands finished requests over at the start of each frame; settles at its end when asked to.
void Attach(World& world);
// Abandons every request and waits for its worker; settling goes off.
void Reset();
}  // namespace Web

}  // namespace bf
