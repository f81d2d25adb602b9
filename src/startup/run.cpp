/*
 * Assembles the application and runs it, either plainly or with the overrides of an automated run.
 * Both entry points go through run_application, which creates the backend, the state and the
 * command dispatcher, then builds the context on a separate thread. The context's permissions and
 * updater settings feed the plug-ins and the router before the context itself is moved into the
 * backend's run. The parts refer to one another by reference or raw pointer, so their order of
 * declaration and release matters.
 */
#include "startup/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <pthread.h>

#include "commands/catalog.h"
#include "commands/dispatcher.h"
#include "shell/backend.h"
#include "shell/core/app_services.h"
#include "shell/core/bindings_builder.h"
#include "shell/core/context.h"
#include "shell/core/plugins/plugins.h"
#include "shell/core/scripted_platform.h"
#include "shell/core/updater/update_service.h"
#include "state/app_state.h"

namespace km {
namespace {

constexpr int kStartupFailure = 101;
constexpr std::size_t kContextStackBytes = 8u * 1024u * 1024u;

// Carries the assets to the building thread and the context back; an empty context after the join
// means the build failed.
struct ContextJob {
  shell::EmbeddedAssetTable assets;
  std::optional<shell::Context> context;
};

void* build_context_on_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  // An exception that left a thread's start function would end the process through std::terminate,
  // so it becomes an empty result that the waiting thread can report.
  try {
    job->context.emplace(shell::build_app_context(std::move(job->assets)));
  } catch (const std::exception&) {
    job->context.reset();
  }
  return nullptr;
}

// Builds the context on its own thread with an 8 MiB stack and waits for it; exits the process
// on failure.
shell::Context build_context_or_exit(shell::EmbeddedAssetTable assets) {
  // The job lives on this stack and the thread gets only its address, so this function must not
  // leave before the join.
  ContextJob job{std::move(assets), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int err = pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread{};
  // The pthread calls return their error instead of setting errno. If the stack size was refused,
  // no thread is started and the same err reaches the report below.
  if (err == 0) err = pthread_create(&thread, &attr, build_context_on_thread, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    // std::exit does not unwind the stack, so the locals of run_application are not destroyed on
    // this path.
    std::exit(kStartupFailure);
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "the application context could not be built\n");
    std::exit(kStartupFailure);
  }
  return std::move(*job.context);
}

int run_application(shell::BackendOptions options, shell::UpdateTransport transport, shell::ScriptedAnswers answers = {},
                    const std::vector<std::string>& extra_init_scripts = {}) {
  std::unique_ptr<shell::ShellBackend> backend = shell::make_gtk_backend(options);
  shell::ScriptedPlatform platform(*backend, std::move(answers));
  shell::AppShellServices services(platform);
  shell::EventHub events;

  AppState state;
  CommandDispatcher dispatcher(state, services);
  // The handler keeps a reference to the local dispatcher, so it may be called only while
  // run_application is still active.
  auto bindings = std::make_shared<shell::BindingsBuilder>(shell::CommandSet{
      [&dispatcher](CommandRequest request) { return dispatcher.dispatch_command(std::move(request)); }, command_catalog});
  // Taken now because `bindings` is moved into the set-up hook further down and is null here
  // afterwards.
  shell::InvokeHandler invoke = bindings->take_invoke_handler();

  shell::Context context = build_context_or_exit(shell::build_embedded_asset_table());
  context.init_scripts.insert(context.init_scripts.end(), extra_init_scripts.begin(), extra_init_scripts.end());
  // A copy of its own, since the environment and the router still need the permissions after the
  // context has been moved into the backend.
  const shell::PermissionTable permissions = context.permissions;
  std::unique_ptr<shell::Updater> updater = shell::make_update_service(context.updater, std::move(transport));

  shell::PluginRegistry plugins;
  // Holds the updater as a plain pointer; ownership stays with the unique_ptr above.
  shell::PluginEnvironment env{platform, services, permissions, events, updater.get()};
  shell::register_plugins(plugins, env);
  shell::IpcRouter router(permissions, plugins, invoke);

  // The catalogue has served its purpose once the shell is set up.
  shell::SetupHook setup_app = [bindings = std::move(bindings)](shell::EventHub&) mutable { bindings.reset(); };
  std::optional<std::string> error = backend->run(std::move(context), router, events, std::move(setup_app));
  // The updater's workers post their progress through the plug-ins' environment: they end while it
  // is still there.
  updater.reset();
  if (error) {
    std::fprintf(stderr, "error while running the application: %s\n", error->c_str());
    return kStartupFailure;
  }
  return 0;
}

}  // namespace

int run() { return run_application(shell::BackendOptions{}, shell::UpdateTransport{}); }

namespace testing_hooks {
// Translates the test options into the structures run_application takes. The proxy goes to both
// the backend and the update transport, because each is configured separately.
int run_with_automation(const AutomationOptions& options) {
  shell::BackendOptions backend;
  backend.automation = true;
  backend.proxy = options.proxy;
  backend.start_uri = options.start_uri;
  shell::UpdateTransport transport;
  transport.endpoint_override = options.updater.endpoint;
  transport.extra_ca_file = options.updater.ca_file;
  transport.pubkey_override = options.updater.pubkey;
  transport.installer = options.updater.installer;
  transport.proxy = options.proxy;
  shell::ScriptedAnswers answers;
  answers.dialog_answers_file = options.dialog_answers_file;
  answers.record_file = options.record_file;
  answers.resource_folder = options.resource_folder;
  return run_application(backend, std::move(transport), std::move(answers), options.init_scripts);
}
}  // namespace testing_hooks

}  // namespace km
