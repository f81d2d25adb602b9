#pragma once

#include <cstddef>
#include <string_view>

// The wire between the page's bridge and the shell, shared by the UI process and the web
// process extension (which links nothing else of the shell, so this header stays free of code).
//
// The extension gives the application's own page (the main frame of a document on
// kAppPagePrefix) one function under kTransportGlobal, which the bridge takes and deletes at
// document start:  send(requestText, onEnvelope, onFailure).  Each call becomes one
// kInvokeMessage to the view, a bytestring ("ay") holding the request text, answered by exactly
// one reply message:
//   kInlineReply  "ay"  the reply envelope text, for replies below kInlineReplyLimit bytes;
//   kSharedReply  "h"   an index into the reply's descriptor list: a sealed memfd holding the
//                       envelope text, nothing else.
// The extension calls onEnvelope with a Uint8Array of the envelope's UTF-8 text, which the
// bridge decodes and parses with the page's own TextDecoder and JSON.parse; a reply that cannot be read, or a failed message, calls onFailure
// with a text. Large replies travel as shared memory, and as bytes rather than a string,
// because WebKit's message serialisation and JSC's UTF-8 string constructor move only some
// tens of megabytes a second.
namespace km::shell {

inline constexpr std::string_view kAppPagePrefix = "app://localhost/";
inline constexpr std::string_view kTransportGlobal = "__KESTRIMONDAL_TRANSPORT__";
inline constexpr std::string_view kInvokeMessage = "kestrimondal.invoke";
inline constexpr std::string_view kInlineReply = "kestrimondal.reply";
inline constexpr std::string_view kSharedReply = "kestrimondal.reply-shared";
inline constexpr std::size_t kInlineReplyLimit = 64 * 1024;

// The folder, beside the executable, that holds the web process extension and nothing else
// (WebKit loads every module in it), and the module's file name.
inline constexpr std::string_view kWebExtensionFolder = "webext";
inline constexpr std::string_view kWebExtensionModule = "libkestrimondal-webext.so";

}  // namespace km::shell
