/*
 * Builds the JavaScript that the shell runs in its page: the bridge itself and the short call that
 * delivers one event. In the bridge, invoke and invokeParts both send through request; invoke
 * parses and joins the reply's parts, while invokeParts passes them on as bytes. listen stores its
 * handler before it tells the native side, so an event that arrives ahead of the reply still finds
 * it, and removes it if that call is rejected. deliver runs the matching handlers in turn and logs
 * one that throws without stopping the rest.
 */
#include "shell/core/bridge_script.h"

#include "json/json_writer.h"
#include "shell/core/page_transport.h"

namespace km::shell {
namespace {

// The web process extension hands the page one send function (shell/core/page_transport.h),
// taken off the window here before any page script runs. It answers each call through that
// call's own callbacks, so a reload can never pair a reply with the wrong call. A command's
// error and a refusal reject with the raw value; only a failure of the transport itself rejects
// with an Error. The builtins are taken before any page script could replace them.
constexpr std::string_view kScript = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '@GLOBAL@')) return;
  var send = null;
  if (Object.prototype.hasOwnProperty.call(window, '@TRANSPORT@')) {
    send = window['@TRANSPORT@'];
    delete window['@TRANSPORT@'];
  }
  var toError = function (e) { return e instanceof Error ? e : new Error(String(e)); };
  var parse = JSON.parse;
  var decoder = new TextDecoder();
  var decode = decoder.decode.bind(decoder);
  var join = Function.prototype.apply.bind(Array.prototype.concat, []);
  var Bytes = Uint8Array;

  // Sends one request; the reply's parts go to onPart, its outcome to onEnd, and any failure of
  // the transport rejects with an Error.
  function request(cmd, args, reject, onPart, onEnd) {
    if (typeof send !== 'function') { reject(new Error('IPC bridge unavailable')); return; }
    var text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined || args === null ? {} : args });
    } catch (e) { reject(toError(e)); return; }
    try {
      send(text, onPart, onEnd, function (message) { reject(new Error(String(message))); });
    } catch (e) { reject(toError(e)); }
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var parts = [];
      var readable = true;
      request(cmd, args, reject, function (bytes) {
        if (!readable) return;
        try { parts.push(parse(decode(bytes))); } catch (e) { readable = false; }
      }, function (ok, joined) {
        if (!readable || parts.length === 0) { reject(new Error('malformed IPC reply')); return; }
        var value = joined ? join(parts) : parts[parts.length - 1];
        if (ok) resolve(value); else reject(value);
      });
    });
  }

  // The reply's UTF-8 parts as they come, each a copy that onPart may keep or hand on, for a
  // caller that reads a long reply elsewhere than on the page's thread. Resolves with the outcome
  // and whether the parts join (as invoke reads them) once the last part was handed over.
  function invokeParts(cmd, args, onPart) {
    return new Promise(function (resolve, reject) {
      if (typeof onPart !== 'function') { reject(new TypeError('invokeParts needs a part handler')); return; }
      var count = 0;
      var thrown = null;
      request(cmd, args, reject, function (bytes) {
        if (thrown !== null) return;
        count++;
        try { onPart(new Bytes(bytes)); } catch (e) { thrown = toError(e); }
      }, function (ok, joined) {
        if (thrown !== null) { reject(thrown); return; }
        if (count === 0) { reject(new Error('malformed IPC reply')); return; }
        resolve({ ok: !!ok, joined: !!joined });
      });
    });
  }

  var listeners = new Map();
  var nextListener = 1;
  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject(new TypeError('listen needs a handler function'));
    var id = nextListener++;
    var name = String(event);
    listeners.set(id, { event: name, handler: handler });
    return invoke('plugin:event|listen', { event: name, handler: id }).then(function () {
      return function unlisten() {
        if (!listeners.delete(id)) return;
        invoke('plugin:event|unlisten', { event: name, eventId: id }).catch(function () {});
      };
    }, function (e) { listeners.delete(id); throw e; });
  }
  function deliver(event, payload) {
    listeners.forEach(function (entry, id) {
      if (entry.event !== event) return;
      try { entry.handler({ event: event, id: id, payload: payload }); } catch (e) { console.error(e); }
    });
  }

  var api = { invoke: invoke, invokeParts: invokeParts, listen: listen, platform: '@PLATFORM@' };
  Object.defineProperty(api, '__deliver', { value: deliver });
  Object.freeze(api);
  Object.defineProperty(window, '@GLOBAL@', { value: api, enumerable: false, writable: false, configurable: false });

  var openable = /^(https?|mailto|tel):/i;
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var target = e.target instanceof Element ? e.target.closest('a') : null;
    if (!target || !target.href) return;
    if (target.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    if (!openable.test(target.href)) return;
    e.preventDefault();
    invoke('plugin:opener|open_url', { url: target.href }).catch(function (err) { console.error(err); });
  });

  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: String(message) }).catch(function () {});
  };
  window.confirm = function (message) {
    return invoke('plugin:dialog|confirm', { message: String(message) });
  };
})();
)JS";

// Replaces the matches in place, from left to right. The search resumes behind the inserted text,
// so a replacement that contains its own marker is not expanded again: after "@GLOBAL@" (8
// characters) becomes the 16-character global name, the next search starts 16 past the match.
// `from` must not be empty, since an empty text matches at every position and the loop would not
// end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

}  // namespace

// Fills the markers in a fresh copy of the script. A marker may occur several times, as the
// transport name does where it is looked up, read and deleted, and its places must change
// together. A second run in the same document stops at the script's first check, so the installed
// listeners and send function stay as they are.
std::string bridge_init_script(std::string_view platform) {
  std::string s(kScript);
  replace_all(s, "@GLOBAL@", kBridgeGlobal);
  replace_all(s, "@TRANSPORT@", kTransportGlobal);
  // The platform goes unescaped into a single-quoted JavaScript literal, so it must hold no quote,
  // backslash or line break.
  replace_all(s, "@PLATFORM@", platform);
  return s;
}

// For the event "drag-drop" and the payload {"type":"leave"} this gives
// window.__KESTRIMONDAL__.__deliver("drag-drop",{"type":"leave"}); and the page's deliver picks
// the listeners by exact name. The bridge must already be installed in the document, or the lookup
// on the missing global throws.
std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  // Written as a JSON string, so quotes and backslashes in the name cannot end the JavaScript
  // literal early.
  write_string(writer, event);
  std::string s = "window." + std::string(kBridgeGlobal) + ".__deliver(" + json_text(buffer) + ",";
  // The payload is inserted as it stands and must already be one complete JSON text. Without the
  // "null", an empty payload would leave only a trailing comma, and handlers would see undefined
  // instead of null.
  s += payload_json.empty() ? std::string_view("null") : payload_json;
  s += ");";
  return s;
}

}  // namespace km::shell
