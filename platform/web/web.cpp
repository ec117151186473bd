/*
 * Fetches http and https addresses in the background, with one worker thread per request and
 * results handed out on the main thread. Web::Get starts a worker that runs curl in Perform and
 * sets `finished` under the State's mutex. Deliver, run from the system's Input, joins finished
 * workers, marks their transfers delivered and traces the outcome; only then does a WebRequest
 * show its result. The Transfer is shared by the request, the job and the worker, so dropping a
 * request merely marks it abandoned. With settling on, each frame ends by waiting for all workers,
 * and the next Input delivers.
 */
#include "platform/web/web.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"

namespace bf {

namespace web_detail {
// Fields above `body` are set by Get before the worker starts and then stay as they are, except
// `abandoned`, which is atomic because the main thread sets it while the worker polls it.
// `loopbackOnly` is a copy, so changing the setting affects later requests only.
struct Transfer {
    uint64_t id = 0;
    std::string url;
    WebRequestOptions options;
    bool loopbackOnly = false;
    std::atomic<bool> abandoned{false};
    // Written by the worker, read by the main thread once `finished` is set (under the lock).
    std::string body;
    std::string error;
    long status = 0;
    bool ok = false;
    bool finished = false;
    bool refusedAddress = false;  // worker only
    // Main thread only.
    bool delivered = false;
};
}  // namespace web_detail

using web_detail::Transfer;

namespace {

struct Job {
    std::shared_ptr<Transfer> transfer;
    std::thread worker;
};

struct State {
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<Job> jobs;  // main thread only; `finished` of their transfers under `mutex`
    uint64_t nextId = 1;
    bool settle = false;
    bool loopbackOnly = false;

    ~State() { AbandonAll(); }
    // Joins without holding the mutex, since a worker needs it to set `finished` before it can
    // end. A std::thread destroyed while still joinable would terminate the program.
    void AbandonAll() {
        for (Job& j : jobs) {
            j.transfer->abandoned = true;
            if (j.worker.joinable()) j.worker.join();
        }
        jobs.clear();
    }
};

State& S() {
    static State s;
    return s;
}

bool HttpScheme(const std::string& url) {
    auto starts = [&](std::string_view scheme) {
        return url.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
                   return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
               });
    };
    return starts("http://") || starts("https://");
}

// Returning CURL_WRITEFUNC_ERROR makes curl stop with CURLE_WRITE_ERROR, and Perform then keeps
// the message set here. An answer of exactly `maxBytes` is accepted.
size_t Write(char* data, size_t size, size_t count, void* context) {
    auto* t = static_cast<Transfer*>(context);
    const size_t n = size * count;
    if (t->body.size() + n > t->options.maxBytes) {
        t->error = "the answer is larger than " + std::to_string(t->options.maxBytes) + " bytes";
        return CURL_WRITEFUNC_ERROR;
    }
    t->body.append(data, n);
    return n;
}

// A non-zero return aborts the transfer. curl calls this even while no data flows, so an abandoned
// request ends without waiting for its timeout.
int Progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(context)->abandoned ? 1 : 0;
}

bool Loopback(const sockaddr* a) {
    if (a->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (a->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

// curl calls this with the resolved address for each connection it opens, those after a redirect
// included, so a host name that leads elsewhere is refused too.
curl_socket_t OpenSocket(void* context, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(context);
    if (t->loopbackOnly && !Loopback(&address->addr)) {
        t->refusedAddress = true;
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

long Milliseconds(double seconds) {
    // At least 1, because curl takes 0 as "use the default" or "no limit": 0.0004 seconds would
    // otherwise be cut to 0.
    return std::max(1L, static_cast<long>(seconds * 1000));
}

// The worker's whole job. Messages are curl's fixed texts for its codes, never its detailed
// buffer, whose timings would make traces differ from run to run.
void Perform(Transfer& t) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        t.error = "cannot start a transfer";
        return;
    }
    curl_easy_setopt(curl, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(t.options.connectTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, Milliseconds(t.options.totalTimeout));
    // Keeps curl from using signals for timeouts, which act on the whole process and do not suit
    // worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Refuses an answer whose announced length is too large; Write counts the bytes of those that
    // announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.options.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // curl calls the progress function only when this is switched off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &t);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Brinefall");
    // A proxy would carry the request past the loopback check.
    if (t.loopbackOnly) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &t.status);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK && t.status >= 200 && t.status < 300) {
        t.ok = true;
        return;
    }
    // A failed request keeps no partial or error-page body. `refusedAddress` is tested first
    // because curl itself would only report a failed connection.
    t.body.clear();
    if (t.refusedAddress) {
        t.error = "refused: this run connects to loopback addresses only";
    } else if (code == CURLE_FILESIZE_EXCEEDED) {
        t.error = "the answer is larger than " + std::to_string(t.options.maxBytes) + " bytes";
    } else if (code == CURLE_WRITE_ERROR && !t.error.empty()) {
        // The size cap's own message, set in Write.
    } else if (code != CURLE_OK) {
        t.error = curl_easy_strerror(code);
    } else {
        t.error = "HTTP status " + std::to_string(t.status);
    }
}

void Emit(const Transfer& t) {
    if (t.ok) {
        Trace::Emit(
            "web",
            {{"op", "done"}, {"id", t.id}, {"url", t.url}, {"status", t.status}, {"bytes", t.body.size()}});
    } else {
        Trace::Emit("web", {{"op", "failed"}, {"id", t.id}, {"url", t.url}, {"error", t.error}});
        Log::Infof("Web: GET {} failed: {}", t.url, t.error);
    }
}

// Main thread: takes over what the workers finished.
void Deliver() {
    State& s = S();
    std::vector<std::shared_ptr<Transfer>> done;
    {
        std::lock_guard lock(s.mutex);
        std::erase_if(s.jobs, [&](Job& j) {
            if (!j.transfer->finished) return false;
            // Joining under the lock cannot deadlock: the worker set `finished` while holding the
            // mutex and does not take it again.
            j.worker.join();
            done.push_back(std::move(j.transfer));
            return true;
        });
    }
    for (auto& t : done) {
        // From here the request is Ready. The worker has been joined, so the getters can read the
        // transfer without the lock.
        t->delivered = true;
        if (t->abandoned)
            Trace::Emit("web", {{"op", "abandoned"}, {"id", t->id}, {"url", t->url}});
        else
            Emit(*t);
    }
}

class WebSystem final : public System {
public:
    void Input() override { Deliver(); }
    void EndOfFrame() override {
        if (S().settle) Web::Settle();
    }
};
WebSystem g_system;

}  // namespace

WebRequest::WebRequest(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

WebRequest& WebRequest::operator=(WebRequest&& o) noexcept {
    if (this != &o) {
        // Without the self check, assigning a request to itself would abandon it.
        Abandon();
        transfer_ = std::move(o.transfer_);
    }
    return *this;
}

WebRequest::~WebRequest() {
    Abandon();
}

void WebRequest::Abandon() {
    // Does not wait: the job still holds the transfer, and Deliver joins the worker later and
    // traces it as abandoned.
    if (transfer_ && !transfer_->delivered) transfer_->abandoned = true;
    transfer_.reset();
}

bool WebRequest::Ready() const {
    return !transfer_ || transfer_->delivered;
}
bool WebRequest::ok() const {
    return Ready() && transfer_ && transfer_->ok;
}
const std::string& WebRequest::text() const {
    static const std::string none;
    // Empty until delivery, as the worker may still be appending to `body`.
    return Ready() && transfer_ ? transfer_->body : none;
}
std::span<const uint8_t> WebRequest::bytes() const {
    const std::string& b = text();
    return {reinterpret_cast<const uint8_t*>(b.data()), b.size()};
}
const std::string& WebRequest::error() const {
    static const std::string never = "no request was made";
    static const std::string none;
    if (!transfer_) return never;
    return Ready() ? transfer_->error : none;
}
long WebRequest::status() const {
    return Ready() && transfer_ ? transfer_->status : 0;
}
const std::string& WebRequest::url() const {
    static const std::string none;
    return transfer_ ? transfer_->url : none;
}

WebRequest Web::Get(std::string url, const WebRequestOptions& options) {
    static std::once_flag global;
    // Runs before the first worker exists and only once, since curl's global setup should not race
    // with transfers.
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    State& s = S();
    auto t = std::make_shared<Transfer>();
    t->id = s.nextId++;
    t->url = std::move(url);
    t->options = options;
    t->loopbackOnly = s.loopbackOnly;
    Trace::Emit("web", {{"op", "get"}, {"id", t->id}, {"url", t->url}});
    // A refused address gets no worker and no job; it is marked delivered at once, so the caller
    // sees the error right away.
    if (!HttpScheme(t->url)) {
        t->error = "only http and https addresses are fetched";
        t->finished = true;
        t->delivered = true;
        Emit(*t);
        return WebRequest(std::move(t));
    }
    Job job{t, {}};
    // The copy of `t` in the lambda keeps the transfer alive even if the caller drops the request
    // at once.
    job.worker = std::thread([t] {
        Perform(*t);
        State& st = S();
        {
            std::lock_guard lock(st.mutex);
            t->finished = true;
        }
        st.finished.notify_all();
    });
    {
        std::lock_guard lock(s.mutex);
        s.jobs.push_back(std::move(job));
    }
    return WebRequest(std::move(t));
}

void Web::SetSettleEachFrame(bool settle) {
    S().settle = settle;
}
bool Web::SettleEachFrame() {
    return S().settle;
}

// Returns at once when there are no jobs. It only waits; results stay hidden until Deliver runs.
void Web::Settle() {
    State& s = S();
    std::unique_lock lock(s.mutex);
    s.finished.wait(lock, [&] {
        return std::all_of(s.jobs.begin(), s.jobs.end(), [](const Job& j) { return j.transfer->finished; });
    });
}

void Web::SetLoopbackOnly(bool only) {
    S().loopbackOnly = only;
}
bool Web::LoopbackOnly() {
    return S().loopbackOnly;
}

size_t Web::InFlight() {
    std::lock_guard lock(S().mutex);
    // Counts finished transfers not yet delivered, and abandoned ones too.
    return S().jobs.size();
}

void Web::Attach(World& world) {
    world.AddSystem(&g_system);
}

void Web::Reset() {
    State& s = S();
    std::vector<Job> jobs;
    {
        std::lock_guard lock(s.mutex);
        // The jobs are taken out under the lock but joined after it is released, because
        // unfinished workers still need the mutex. The id counter and the loopback setting are
        // kept.
        jobs.swap(s.jobs);
    }
    for (Job& j : jobs) {
        j.transfer->abandoned = true;
        j.worker.join();
    }
    s.settle = false;
}

}  // namespace bf
