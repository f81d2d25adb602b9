#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The wire between the page's bridge and the shell, shared by the UI process and the web
// process extension (which links nothing else of the shell, so this header stays free of code).
//
// The extension gives the application's own page (the main frame of a document on
// kAppPagePrefix) one function under kTransportGlobal, which the bridge takes off the window at
// document start:  send(requestText, onPart, onEnd, onFailure).  Each call becomes one
// kInvokeMessage to the view, a bytestring ("ay") holding the request text, answered by exactly
// one reply message:
//   kInlineReply  "(bay)"  the outcome (true: the command's value; false: its error) and the JSON
//                          text, for texts below kInlineReplyLimit bytes;
//   kSharedReply  "(bh)"   the outcome and an index into the reply's descriptor list: a memfd
//                          sealed against shrinking that holds the text, nothing else;
//   kStreamReply  "(h)"    an index into the reply's descriptor list: the reading end of a stream
//                          socket on which a long array result follows in frames, sent while the
//                          command is still writing it (commands/reply.h, ReplyStream).
// A frame is a header of two native 32-bit words, its kind and the length of the text after it,
// at most kMaxFrameBytes. Frames of kFramePart, each an array text whose elements continue the
// value, end in kFrameEnd (no text): the value is the result; or in kFrameError, whose text is the
// command's error. A stream that closes before either, or a frame out of bounds, fails the reply.
//
// The extension hands the text to the page as UTF-8 parts, each a Uint8Array that onPart must
// read before it returns (the next part reuses its buffer), then calls onEnd(outcome, joined).
// A text of at least kSplitReplyBytes that is an array comes as several array texts of whole
// elements, about kReplyPartBytes each, whose elements make the value (joined true); any other
// text comes as one part (joined false). A stream's parts are its frames' texts, each handed on
// as soon as it has arrived (joined true); its error is a last part (joined false: the value is
// the last part). A reply that cannot be read, or a failed message, calls onFailure with a text
// instead. The page decodes and parses each part with its own TextDecoder and JSON.parse.
//
// Why so: WebKit's message serialisation and JSC's UTF-8 string constructor move only some tens
// of megabytes a second, while a TextDecoder and JSON.parse of the bytes keep up with the page's
// own parsing. A huge reply read in one piece would need its size twice over in fresh memory
// (the bytes, then the text), which is slow to map in; its parts go through one reused buffer.
// Parts of a megabyte or two keep that buffer in the processor's caches and make each part's
// text short-lived: a track's 16 MB of points reach the page's value sooner so than as one
// text. Below a megabyte the cost of another JSON.parse call outweighs that: the text comes whole.
// A stream lets the page parse a track's first points while the shell is still writing the rest,
// and a socket moves them without any memory mapped in afresh.
namespace km::shell {

inline constexpr std::string_view kAppPagePrefix = "app://localhost/";
inline constexpr std::string_view kTransportGlobal = "__KESTRIMONDAL_TRANSPORT__";
inline constexpr std::string_view kInvokeMessage = "kestrimondal.invoke";
inline constexpr std::string_view kInlineReply = "kestrimondal.reply";
inline constexpr std::string_view kSharedReply = "kestrimondal.reply-shared";
inline constexpr std::size_t kInlineReplyLimit = 64 * 1024;
inline constexpr std::size_t kSplitReplyBytes = 1024 * 1024;
inline constexpr std::size_t kReplyPartBytes = 2 * 1024 * 1024;
inline constexpr std::string_view kStreamReply = "kestrimondal.reply-stream";
inline constexpr std::uint32_t kFramePart = 1;
inline constexpr std::uint32_t kFrameEnd = 2;
inline constexpr std::uint32_t kFrameError = 3;
inline constexpr std::size_t kFrameHeaderBytes = 8;
inline constexpr std::size_t kMaxFrameBytes = 256 * 1024 * 1024;

// The folder, beside the executable, that holds the web process extension and nothing else
// (WebKit loads every module in it), and the module's file name.
inline constexpr std::string_view kWebExtensionFolder = "webext";
inline constexpr std::string_view kWebExtensionModule = "libkestrimondal-webext.so";

}  // namespace km::shell
