#pragma once

#include <cstddef>
#include <string_view>

// The wire between the page's bridge and the shell, shared by the UI process and the web
// process extension (which links nothing else of the shell, so this header stays free of code).
//
// The extension gives the application's own page (the main frame of a document on
// kAppPagePrefix) one function under kTransportGlobal, which the bridge takes off the window at
// document start:  send(requestText, onPart, onEnd, onFailure).  Each call becomes one
// kInvokeMessage to the view, a bytestring ("ay") holding the request text, answered by exactly
// one reply message carrying the reply's outcome (true: the command's value; false: its error)
// and its JSON text:
//   kInlineReply  "(bay)"  outcome and text, for texts below kInlineReplyLimit bytes;
//   kSharedReply  "(bh)"   outcome and an index into the reply's descriptor list: a memfd sealed
//                          against shrinking that holds the text, nothing else.
// The extension hands the text to the page as UTF-8 parts, each a Uint8Array that onPart must
// read before it returns (the next part reuses its buffer), then calls onEnd(outcome, joined).
// A text of at least kSplitReplyBytes that is an array comes as several array texts of whole
// elements, about kReplyPartBytes each, whose elements make the value (joined true); any other
// text comes as one part (joined false). A reply that cannot be read, or a failed message,
// calls onFailure with a text instead. The page decodes and parses each part with its own
// TextDecoder and JSON.parse.
//
// Why so: WebKit's message serialisation and JSC's UTF-8 string constructor move only some tens
// of megabytes a second, while a TextDecoder and JSON.parse of the bytes keep up with the page's
// own parsing. A huge reply read in one piece would need its size twice over in fresh memory
// (the bytes, then the text), which is slow to map in; its parts go through one reused buffer.
// Parts of a couple of megabytes keep that buffer in the processor's caches and make each part's
// text short-lived: a track's 16 MB of points reach the page's value sooner so than as one
// text. Below a megabyte the cost of another JSON.parse call outweighs that: the text comes whole.
namespace km::shell {

inline constexpr std::string_view kAppPagePrefix = "app://localhost/";
inline constexpr std::string_view kTransportGlobal = "__KESTRIMONDAL_TRANSPORT__";
inline constexpr std::string_view kInvokeMessage = "kestrimondal.invoke";
inline constexpr std::string_view kInlineReply = "kestrimondal.reply";
inline constexpr std::string_view kSharedReply = "kestrimondal.reply-shared";
inline constexpr std::size_t kInlineReplyLimit = 64 * 1024;
inline constexpr std::size_t kSplitReplyBytes = 1024 * 1024;
inline constexpr std::size_t kReplyPartBytes = 2 * 1024 * 1024;

// The folder, beside the executable, that holds the web process extension and nothing else
// (WebKit loads every module in it), and the module's file name.
inline constexpr std::string_view kWebExtensionFolder = "webext";
inline constexpr std::string_view kWebExtensionModule = "libkestrimondal-webext.so";

}  // namespace km::shell
