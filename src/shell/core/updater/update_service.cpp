/*
 * Checks for updates and installs them on worker threads, so that callers return at once and get
 * their answers through callbacks. A check asks the endpoints in turn and keeps the offer it
 * finds; an installation takes a copy of that offer, downloads the package into memory, verifies
 * its signature, and only then writes it to disk and runs the installer. An installation therefore
 * needs an earlier check that found an offer. The mutex guards the kept offer and the list of
 * workers, while an atomic flag tells running transfers that the service is closing.
 */
#include "shell/core/updater/update_service.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "config/app_config.h"
#include "json/json_writer.h"
#include "shell/core/updater/minisign.h"
#include "shell/core/updater/update_manifest.h"

extern char** environ;

namespace km::shell {
namespace {

// The most a response body may hold in memory: 1 MiB for a manifest, 512 MiB for a package.
constexpr std::size_t kManifestLimit = 1u << 20;
constexpr std::size_t kPackageLimit = 512u << 20;
constexpr const char* kSystemInstaller[] = {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y"};

struct HttpResult {
  long status = 0;
  std::string body;
  std::string error;  // empty when the transfer completed
};

// What the libcurl callbacks share during one transfer. It owns nothing: its pointers lead to
// objects of https_get() and its caller, which must last until curl_easy_perform() returns.
struct Transfer {
  std::string* body;
  std::size_t limit;
  CURL* curl;
  bool started = false;
  bool too_large = false;
  const std::function<void(std::optional<std::size_t>)>* on_start;
  const std::function<void(std::size_t)>* on_chunk;
  const std::atomic<bool>* cancelled;
};

// libcurl calls this about once a second even while no byte arrives, so a closed window ends a
// transfer that the low-speed limit would let run on.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A value other than zero makes libcurl abort the transfer.
  return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // The length is asked for at the first data, when the response headers have been read; libcurl
  // gives -1 if the server named none, which is passed on as no value.
  if (!t->started) {
    t->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t->on_start && *t->on_start) {
      (*t->on_start)(length >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(length)) : std::nullopt);
    }
  }
  // Counts the bytes that really arrive and not the announced length. The test comes before the
  // append, so the body never grows past the limit, though it may reach it exactly. Returning 0
  // for a chunk that holds data makes libcurl stop with an error.
  if (t->body->size() + n > t->limit) {
    t->too_large = true;
    return 0;
  }
  t->body->append(data, n);
  if (t->on_chunk && *t->on_chunk) (*t->on_chunk)(n);
  return n;
}

// One GET over https only, the certificate and the host name checked.
HttpResult https_get(const std::string& url, const UpdateTransport& transport, std::size_t limit,
                     const std::atomic<bool>& cancelled,
                     const std::function<void(std::optional<std::size_t>)>& on_start = {},
                     const std::function<void(std::size_t)>& on_chunk = {}) {
  // The global start must happen once before any handle is made; the static sees to that when
  // several workers arrive together.
  static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  HttpResult result;
  CURL* curl = curl_ready ? curl_easy_init() : nullptr;
  if (curl == nullptr) {
    result.error = "the network library cannot start";
    return result;
  }
  const std::string agent = user_agent();
  Transfer t{&result.body, limit, curl, false, false, &on_start, &on_chunk, &cancelled};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are followed, up to five, so their protocol needs its own limit; with this one a
  // redirect to plain http fails.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!transport.extra_ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, transport.extra_ca_file.c_str());
  if (!transport.proxy.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, transport.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  }
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  // Keeps libcurl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
  // There is no limit on the whole time, since a large package may be slow; a transfer ends when
  // it stays below one byte a second for 60 seconds.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // The progress callback is called only when this is switched off, and cancelling depends on it.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  char message[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(curl);
  // Cancelling and the size limit also end the transfer with a libcurl error, so they are tested
  // first to give their own message. A status such as 404 is no error here; the callers look at
  // `status`.
  if (cancelled.load()) {
    result.error = "the application is closing";
  } else if (t.too_large) {
    result.error = "the download is larger than an update may be";
  } else if (code != CURLE_OK) {
    result.error = std::string("the download failed: ") + (message[0] ? message : curl_easy_strerror(code));
  }
  return result;
}

// Builds {"event":"Progress","data":{"chunkLength":4096}}, for example. A key without a value
// gives null, which stands for an unknown length, and without a key there is no "data" at all.
std::string event_json(const char* event, const char* data_key = nullptr, std::optional<std::size_t> value = {}) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("event");
  w.String(event);
  if (data_key != nullptr) {
    w.Key("data");
    w.StartObject();
    w.Key(data_key);
    if (value) w.Uint64(*value);
    else w.Null();
    w.EndObject();
  }
  w.EndObject();
  return json_text(buffer);
}

// Writes the verified package to a new private file and returns its path.
std::optional<std::string> write_package(const std::string& bytes, const std::string& version, std::string& error) {
  std::error_code ec;
  std::string dir_pattern = (std::filesystem::temp_directory_path(ec) / "kestrimondal-update-XXXXXX").string();
  // mkdtemp() replaces the six X in place and makes the folder accessible to this user alone, so
  // `dir_pattern` holds the real path afterwards.
  if (ec || mkdtemp(dir_pattern.data()) == nullptr) {
    error = "cannot create a folder for the update";
    return std::nullopt;
  }
  const std::string path = dir_pattern + "/kestrimondal_" + version + "_amd64.deb";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::string("cannot write the update: ") + std::strerror(errno);
    return std::nullopt;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("cannot write the update: ") + std::strerror(errno);
      close(fd);
      return std::nullopt;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some write errors show only when the data is flushed or the file is closed, so both must
  // succeed before the installer gets the path.
  if (fsync(fd) != 0 || close(fd) != 0) {
    error = "cannot write the update";
    return std::nullopt;
  }
  return path;
}

// Runs the installer on the package and waits for it; an error text, or empty on success.
std::string run_installer(const UpdateTransport& transport, const std::string& package) {
  std::vector<std::string> args;
  if (!transport.installer.empty()) {
    args = {transport.installer};
  } else {
    if (access(kSystemInstaller[0], X_OK) != 0) return "no system installer is available to install the update";
    args.assign(std::begin(kSystemInstaller), std::end(kSystemInstaller));
  }
  args.push_back(package);
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must not change until the process has
  // been started.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn() returns its error code and does not search PATH, so the installer must be given
  // by its path.
  int err = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (err != 0) return std::string("cannot start the installer: ") + std::strerror(err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "lost the installer";
  }
  // An installer ended by a signal counts as failed, just like one with an exit code other than
  // zero.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the installer did not install the update";
  return {};
}

class UpdateService final : public Updater {
 public:
  UpdateService(const UpdaterConfig& config, UpdateTransport transport)
      : endpoints_(config.endpoints), transport_(std::move(transport)) {
    if (!transport_.endpoint_override.empty()) endpoints_ = {transport_.endpoint_override};
    // The configured key is the base64 of a whole key file, so it is decoded here to text and its
    // key line once more by the parser. A failure is kept for do_install() to report; checking for
    // updates works without a key.
    const std::string& encoded = transport_.pubkey_override.empty() ? config.pubkey : transport_.pubkey_override;
    auto key_file = decode_base64(encoded);
    if (!key_file) {
      key_error_ = "no valid update public key is configured";
    } else {
      key_ = parse_minisign_public_key(*key_file, key_error_);
    }
  }

  // Ends every transfer under way within about a second, and starts no installer after it.
  ~UpdateService() override {
    closing_.store(true);
    std::vector<std::thread> workers;
    {
      // The threads are taken out under the lock but joined without it, because a worker may still
      // need the mutex to finish and would otherwise block the join for good. Joining also keeps
      // `this` valid for the jobs, and waits for an installer that is already running.
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
  }

  void check(ReplyFn reply) override {
    // The callback is copied into the job, since the caller has long returned when the worker
    // replies on its own thread.
    start([this, reply] { answer(reply, [this] { return do_check(); }); });
  }

  void download_and_install(std::function<void(const std::string&)> progress, ReplyFn reply) override {
    start([this, progress, reply] { answer(reply, [this, &progress] { return do_install(progress); }); });
  }

 private:
  // Runs `work` on this worker and replies with its result. What fails on the way (memory for a
  // download, or the reply's own copy) is replied as a refusal instead, as the reply function
  // allows: an exception that left the worker would end the process.
  template <typename Work>
  static void answer(const ReplyFn& reply, const Work& work) noexcept {
    try {
      reply(work());
      return;
    } catch (...) {
    }
    // Reached when the work or the reply itself threw. If this reply throws as well, it is given
    // up, as nothing may leave a noexcept function.
    try {
      reply(refusal("Not enough memory to update the application."));
    } catch (...) {
    }
  }

  // A finished thread stays in the list until the destructor joins it.
  void start(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    workers_.emplace_back(std::move(job));
  }

  CommandReply do_check() {
    std::string last_error = "no update endpoint is configured";
    // The first endpoint with a clear answer, an offer or no update, ends the search. A failed one
    // only leaves its message, so the refusal after the loop names the last failure.
    for (const auto& endpoint : endpoints_) {
      HttpResult r = https_get(endpoint, transport_, kManifestLimit, closing_);
      if (!r.error.empty()) {
        last_error = r.error;
        continue;
      }
      if (r.status == 204) return ok_null();
      if (r.status != 200) {
        last_error = "the update server answered with status " + std::to_string(r.status);
        continue;
      }
      ManifestReading m = read_update_manifest(r.body, config::kVersion, platform_keys());
      switch (m.kind) {
        case ManifestReading::Kind::NoUpdate: return ok_null();
        // This `continue` belongs to the loop around the switch and goes on to the next endpoint.
        case ManifestReading::Kind::Error: last_error = m.error; continue;
        case ManifestReading::Kind::Offer: {
          // The JSON is made before the offer is moved into the member, which empties it.
          std::string json = update_offer_json(m.offer, config::kVersion);
          std::lock_guard lock(mutex_);
          offer_ = std::move(m.offer);
          return {true, std::move(json)};
        }
      }
    }
    return refusal(last_error);
  }

  CommandReply do_install(const std::function<void(const std::string&)>& progress) {
    std::optional<UpdateOffer> offer;
    {
      // Works on a copy, so that a check running at the same time can replace the kept offer
      // without mixing its address, signature and version with this one's.
      std::lock_guard lock(mutex_);
      offer = offer_;
    }
    if (!offer) return refusal("there is no update to install; check for one first");
    if (!key_) return refusal(key_error_);
    // Undoes only the outer base64, giving the signature file's text; doing it first refuses a
    // malformed offer before anything is downloaded.
    auto signature = decode_base64(offer->signature);
    if (!signature) return refusal("the update's signature is not base64");

    bool started = false;
    // Each Progress event carries the size of one chunk and not a total: 16384 and then 4096 mean
    // 20480 bytes so far.
    HttpResult r = https_get(
        offer->url, transport_, kPackageLimit, closing_,
        [&](std::optional<std::size_t> length) {
          started = true;
          progress(event_json("Started", "contentLength", length));
        },
        [&](std::size_t chunk) { progress(event_json("Progress", "chunkLength", chunk)); });
    if (!r.error.empty()) return refusal(r.error);
    if (r.status != 200) return refusal("the update server answered with status " + std::to_string(r.status));
    // An empty body may bring no data callback; this keeps Started ahead of Finished even then.
    if (!started) progress(event_json("Started", "contentLength", std::size_t{0}));
    // Finished marks the end of the download only; verification and installation still follow, and
    // their result comes with the reply.
    progress(event_json("Finished"));

    // Verifies the bytes in memory, and the same bytes are written out below, so nothing
    // unverified reaches the installer's file.
    if (auto why = verify_minisign(r.body, *signature, *key_)) {
      return refusal("the update was not installed: " + *why);
    }
    if (closing_.load()) return refusal("the application is closing");
    std::string error;
    auto path = write_package(r.body, offer->version, error);
    if (!path) return refusal(error);
    std::string failed = run_installer(transport_, *path);
    if (!failed.empty()) return refusal(failed);
    return ok_null();
  }

  // The endpoints, the transport and the key are set in the constructor and only read afterwards,
  // so the workers use them without the lock.
  std::vector<std::string> endpoints_;
  UpdateTransport transport_;
  std::optional<MinisignPublicKey> key_;
  std::string key_error_;
  std::atomic<bool> closing_{false};
  std::mutex mutex_;
  // The offer of the latest check that found one, guarded by `mutex_`; empty until then.
  std::optional<UpdateOffer> offer_;
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<Updater> make_update_service(const UpdaterConfig& config, UpdateTransport transport) {
  return std::make_unique<UpdateService>(config, std::move(transport));
}

}  // namespace km::shell
