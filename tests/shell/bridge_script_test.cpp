/*
 * Tests the script that gives a web page its command interface by running it in node, then the
 * fixed application settings and the default icon. A script test joins a harness that fakes the
 * window and the native transport, the bridge script itself, and scenarios that print their
 * findings as one JSON line. That order matters, because the bridge picks up the transport while
 * it loads and the scenarios need the finished interface. The printed line is compared whole, so
 * key order counts too.
 */
#include "shell/core/bridge_script.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "shell/core/context.h"
#include "support/temp_folder.h"

// POSIX leaves this declaration to the program. It passes the test's own environment on to node.
extern char** environ;

namespace km::shell {
namespace {

// Runs `script` with node and returns its standard output; nullopt when node is not installed.
std::optional<std::string> run_node(const std::string& script) {
  if (access("/usr/bin/node", X_OK) != 0) return std::nullopt;
  // Stays in scope until the function returns, which is after node has ended, so the script's
  // folder is held for the whole run.
  const km::test::TempFolder folder;
  std::string script_path = folder.write("script.js", script);
  char* path = script_path.data();
  int out[2];
  // A failed pipe also gives nullopt, so the calling test is skipped in that case too.
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Makes the pipe's write end the child's standard output. Standard error is left alone, so
  // messages from node appear in the test log and not in the compared text.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char node[] = "/usr/bin/node";
  // The list must end with a null pointer, and its elements are plain char*, which is why both
  // strings are kept in writable buffers.
  char* argv[] = {node, path, nullptr};
  pid_t pid = 0;
  int err = posix_spawn(&pid, node, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its copy of the write end. As long as one is open, read() below never
  // reports the end and the test would hang.
  close(out[1]);
  std::string text;
  char buf[4096];
  // Reads to the end before waiting for the child. In the other order, a child that filled the
  // pipe would block on writing while the parent blocked on waiting.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  // Without a started child there is no process to wait for. The text is then empty and the
  // caller's comparison fails.
  if (err == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return text;
}

// A page without a browser: the message handler answers each command as the native side would.
constexpr const char* kHarness = R"JS(
const posted = [];
const clicks = [];
globalThis.window = globalThis;
window.addEventListener = (type, fn) => { if (type === 'click') clicks.push(fn); };
class FakeElement { constructor(href, target) { this.href = href; this.target = target; } closest() { return this; } }
globalThis.Element = FakeElement;
// The web process extension's send function: each reply arrives later as UTF-8 parts through
// one reused buffer, then its outcome.
const encoder = new TextEncoder();
window.__KESTRIMONDAL_TRANSPORT__ = function (text, onPart, onEnd, onFailure) {
  const m = JSON.parse(text);
  posted.push(m);
  const later = (fn) => setTimeout(fn, 0);
  const buffer = new Uint8Array(64);
  const part = (json) => { const n = encoder.encodeInto(json, buffer).written; buffer.fill(0x5d, n); onPart(buffer.subarray(0, n)); };
  const reply = (ok, value) => later(() => { part(JSON.stringify(value)); onEnd(ok, false); });
  switch (m.cmd) {
    case 'ok': return reply(true, { id: 'track_1', n: m.args.n });
    case 'text': return reply(true, 'Fahrt \u00fcber den Pass \u2713');
    case 'joined': return later(() => { part('[1,{"a":[2]}]'); part('[]'); part('["3"]'); onEnd(true, true); });
    case 'app_error': return reply(false, { TrackNotFound: 'track_9' });
    case 'late_error': return later(() => { part('[1,2]'); part('{"IoError":"disk gone"}'); onEnd(false, false); });
    case 'refusal': return reply(false, 'Command refusal not allowed by ACL');
    case 'transport': return later(() => onFailure('IPC reply lost'));
    case 'garbage': return later(() => { part('[1,'); part('2]'); onEnd(true, true); });
    case 'no_part': return later(() => onEnd(true, false));
    default: return reply(true, null);
  }
};
)JS";

// Here describe() turns a promise into an object with either resolved or rejected, and writes an
// Error object as the word 'Error', so a raw error value from a command can be told from a failure
// of the bridge. The click() helper sends a made-up event to the collected listeners and returns
// whether the default action was prevented.
constexpr const char* kScenarios = R"JS(
const api = window.__KESTRIMONDAL__;
const describe = (p) => p.then((v) => ({ resolved: v }), (e) => ({ rejected: e instanceof Error ? 'Error' : e }));
(async () => {
  const out = {};
  out.frozen = Object.isFrozen(api);
  out.platform = api.platform;
  try { api.invoke = null; } catch (e) {}
  out.stillInvoke = typeof api.invoke === 'function';
  out.transportTaken = !Object.prototype.hasOwnProperty.call(window, '__KESTRIMONDAL_TRANSPORT__');
  out.ok = await describe(api.invoke('ok', { n: 7 }));
  out.text = await describe(api.invoke('text'));
  out.joined = await describe(api.invoke('joined'));
  out.appError = await describe(api.invoke('app_error'));
  out.lateError = await describe(api.invoke('late_error'));
  out.refusal = await describe(api.invoke('refusal'));
  out.transport = await describe(api.invoke('transport'));
  out.garbage = await describe(api.invoke('garbage'));
  out.noPart = await describe(api.invoke('no_part'));
  out.noArgs = posted.find((m) => m.cmd === 'garbage').args;
  const seen = [];
  const unlisten = await api.listen('drag-drop', (e) => seen.push(e.payload.type));
  api.__deliver('drag-drop', { type: 'enter', paths: ['/a.gpx'] });
  api.__deliver('other', { type: 'ignored' });
  unlisten();
  api.__deliver('drag-drop', { type: 'drop' });
  out.seen = seen;
  out.listenCalls = posted.filter((m) => m.cmd.startsWith('plugin:event|')).map((m) => m.cmd);
  const click = (href, target, mods = {}) => {
    let prevented = false;
    const e = Object.assign({ defaultPrevented: false, button: 0, metaKey: false, altKey: false, ctrlKey: false,
      shiftKey: false, target: new FakeElement(href, target), preventDefault() { prevented = true; } }, mods);
    clicks.forEach((fn) => fn(e));
    return prevented;
  };
  out.links = [
    click('https://www.openstreetmap.org/', '_blank'),
    click('https://www.openstreetmap.org/', ''),
    click('https://www.openstreetmap.org/', '', { ctrlKey: true }),
    click('mailto:a@example.org', '_blank'),
    click('file:///etc/passwd', '_blank'),
    click('https://x.example/', '_blank', { altKey: true }),
    click('https://x.example/', '_blank', { button: 1 }),
  ];
  out.opened = posted.filter((m) => m.cmd === 'plugin:opener|open_url').map((m) => m.args.url);
  out.confirm = await describe(window.confirm('Sure?'));
  console.log(JSON.stringify(out));
})();
)JS";

// A joined reply is several JSON arrays that become one: [1,{"a":[2]}], [] and ["3"] resolve to
// [1,{"a":[2]},"3"]. When a command fails after sending data, the earlier part [1,2] is dropped
// and the last part is the rejection. Replies that do not parse, or that have no part at all,
// reject with an Error.
TEST(BridgeScript, ResolvesValuesAndRejectsWithRawErrors) {
  // The harness comes first because the bridge takes the transport off the window as it loads,
  // which transportTaken confirms.
  const std::string script = std::string(kHarness) + bridge_init_script("linux") + kScenarios;
  auto out = run_node(script);
  if (!out) GTEST_SKIP() << "node is not installed";
  // Of the seven clicks, the first, third and fourth are taken over and opened: a _blank target, a
  // plain link with Ctrl held, and a mailto link. A plain click without _blank, a file: address, a
  // click with Alt and one with another button are left to the page. A call without arguments
  // sends an empty object.
  const std::string expected =
      R"({"frozen":true,"platform":"linux","stillInvoke":true,"transportTaken":true,)"
      R"("ok":{"resolved":{"id":"track_1","n":7}},"text":{"resolved":"Fahrt über den Pass ✓"},)"
      R"("joined":{"resolved":[1,{"a":[2]},"3"]},)"
      R"("appError":{"rejected":{"TrackNotFound":"track_9"}},"lateError":{"rejected":{"IoError":"disk gone"}},)"
      R"("refusal":{"rejected":"Command refusal not allowed by ACL"},)"
      R"("transport":{"rejected":"Error"},"garbage":{"rejected":"Error"},"noPart":{"rejected":"Error"},)"
      R"("noArgs":{},)"
      R"("seen":["enter"],"listenCalls":["plugin:event|listen","plugin:event|unlisten"],)"
      R"("links":[true,false,true,true,false,false,false],)"
      R"("opened":["https://www.openstreetmap.org/","https://www.openstreetmap.org/","mailto:a@example.org"],)"
      R"("confirm":{"resolved":null}})"
      "\n";
  // The last character is the newline that console.log adds.
  EXPECT_EQ(*out, expected);
}

// The parts are read only after the whole reply is in, by which time the harness has written
// every later part over the buffer it reuses: only copies still hold what came.
constexpr const char* kPartScenarios = R"JS(
const api = window.__KESTRIMONDAL__;
const decoder = new TextDecoder();
const take = (cmd, sink) => {
  const parts = [];
  return api.invokeParts(cmd, undefined, sink ?? ((bytes) => parts.push(bytes))).then(
    (outcome) => ({ resolved: outcome, parts: parts.map((b) => decoder.decode(b)) }),
    (e) => ({ rejected: e instanceof Error ? 'Error' : e, parts: parts.map((b) => decoder.decode(b)) }));
};
(async () => {
  const out = {};
  for (const cmd of ['ok', 'joined', 'app_error', 'late_error', 'garbage', 'transport', 'no_part']) out[cmd] = await take(cmd);
  out.throwingSink = await take('joined', () => { throw 'sink full'; });
  out.noSink = await take('joined', 7);
  out.sent = posted.filter((m) => m.cmd === 'ok').length;
  console.log(JSON.stringify(out));
})();
)JS";

// Unlike invoke(), invokeParts() passes the bytes on unparsed. The garbage reply therefore
// resolves here, and a command's own error resolves too, with ok set to false. Only a lost reply,
// a reply without parts or a bad sink rejects.
TEST(BridgeScript, HandsARepliesPartsOverAsCopiesWithItsOutcome) {
  const std::string script = std::string(kHarness) + bridge_init_script("linux") + kPartScenarios;
  auto out = run_node(script);
  if (!out) GTEST_SKIP() << "node is not installed";
  // The ok reply has no n because no arguments were sent, and JSON.stringify leaves out undefined
  // values. A sink that throws a plain string still rejects with an Error, and so does a sink that
  // is no function. The sent count of 1 shows that the ok command was posted once.
  const std::string expected =
      R"({"ok":{"resolved":{"ok":true,"joined":false},"parts":["{\"id\":\"track_1\"}"]},)"
      R"("joined":{"resolved":{"ok":true,"joined":true},"parts":["[1,{\"a\":[2]}]","[]","[\"3\"]"]},)"
      R"("app_error":{"resolved":{"ok":false,"joined":false},"parts":["{\"TrackNotFound\":\"track_9\"}"]},)"
      R"("late_error":{"resolved":{"ok":false,"joined":false},"parts":["[1,2]","{\"IoError\":\"disk gone\"}"]},)"
      R"("garbage":{"resolved":{"ok":true,"joined":true},"parts":["[1,","2]"]},)"
      R"("transport":{"rejected":"Error","parts":[]},"no_part":{"rejected":"Error","parts":[]},)"
      R"("throwingSink":{"rejected":"Error","parts":[]},"noSink":{"rejected":"Error","parts":[]},"sent":1})"
      "\n";
  EXPECT_EQ(*out, expected);
}

// A missing transport must not stop the script from loading. The call still returns a promise, and
// its rejection is an Error: a raw value would print 'raw' and fail the comparison.
TEST(BridgeScript, WithoutTheTransportEveryCallFailsWithAnError) {
  // The empty addEventListener is needed because the bridge registers its click listener while
  // loading.
  const std::string script = "globalThis.window = globalThis; window.addEventListener = () => {};\n" +
                             bridge_init_script("linux") +
                             "window.__KESTRIMONDAL__.invoke('list_files').then(() => console.log('resolved'),"
                             " (e) => console.log(e instanceof Error ? e.message : 'raw'));\n";
  auto out = run_node(script);
  if (!out) GTEST_SKIP() << "node is not installed";
  EXPECT_EQ(*out, "IPC bridge unavailable\n");
}

// The name is written as a quoted string, so a"b becomes "a\"b" and cannot end the literal early.
// The payload is JSON already and goes in unchanged, and an empty one becomes null.
TEST(BridgeScript, EventDeliveryQuotesTheEventName) {
  EXPECT_EQ(event_delivery_script("a\"b", R"({"x":1})"), R"(window.__KESTRIMONDAL__.__deliver("a\"b",{"x":1});)");
  EXPECT_EQ(event_delivery_script("e", ""), R"(window.__KESTRIMONDAL__.__deliver("e",null);)");
}

TEST(AppContext, HoldsTheFixedConfiguration) {
  // An empty asset table will do, since none of the settings checked here come from it.
  Context c = build_app_context(EmbeddedAssetTable{});
  EXPECT_EQ(c.product_name, "Kestrimondal");
  EXPECT_EQ(c.version, "1.1.1");
  EXPECT_EQ(c.identifier, "com.kestrimondal.desktop");
  // Stops the test before the next line would index an empty list.
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Kestrimondal");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 800);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.incognito);
  EXPECT_TRUE(w.user_agent.starts_with("Kestrimondal/1.1.1 (+")) << w.user_agent;
  EXPECT_TRUE(w.user_agent.ends_with(")")) << w.user_agent;
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  EXPECT_TRUE(c.updater.endpoints[0].starts_with("https://")) << c.updater.endpoints[0];
  EXPECT_TRUE(c.updater.endpoints[0].ends_with("/latest-windows-linux.json")) << c.updater.endpoints[0];
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  EXPECT_EQ(c.package.name, "Kestrimondal");
  // Packs the three numbers into one: 1, 1 and 1 give 100 + 10 + 1 = 111, in step with the version
  // string above.
  EXPECT_EQ(c.package.major * 100 + c.package.minor * 10 + c.package.patch, 111);
  EXPECT_EQ(c.permissions.allowed.size(), 122u);
  ASSERT_EQ(c.init_scripts.size(), 1u);
  // The platform name is written into the script's text when the context is built, so it can be
  // searched for without running the script.
  EXPECT_NE(c.init_scripts[0].find("platform: 'linux'"), std::string::npos);
}

TEST(AppContext, DefaultIconIsA32PixelRoundedSquare) {
  WindowIcon icon = render_default_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // 32 rows of 32 pixels with 4 bytes each make 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Points at a pixel's four bytes in row order, red first and alpha at index 3. Pixel (31, 31)
  // starts at (31 * 32 + 31) * 4 = 4092, the last four bytes. Nothing checks the range, so both
  // coordinates must stay within 0 to 31.
  auto px = [&](int x, int y) { return &icon.rgba[(static_cast<std::size_t>(y) * 32 + x) * 4]; };
  EXPECT_EQ(px(0, 0)[3], 0) << "corners are transparent";
  EXPECT_EQ(px(31, 31)[3], 0);
  const std::uint8_t* left = px(3, 28);
  const std::uint8_t* right = px(28, 28);
  EXPECT_EQ(left[3], 255);
  // The limit of 384 for the sum means an average below 128 a channel.
  EXPECT_LT(left[0] + left[1] + left[2], 3 * 128) << "dark on the left";
  // A sum of 765 is possible only when all three channels are 255.
  EXPECT_EQ(right[0] + right[1] + right[2], 3 * 255) << "white on the right";
  // Green has to be stronger than both red and blue at this point, with no exact shade required.
  const std::uint8_t* line = px(25, 15);
  EXPECT_GT(line[1], line[0]) << "a green line leaves on the right";
  EXPECT_GT(line[1], line[2]);
}

}  // namespace
}  // namespace km::shell
