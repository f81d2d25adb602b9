#pragma once

#include <functional>
#include <string>

#include "commands/reply.h"

namespace km::shell {

// The updater plug-in's work. Both calls return at once and reply later, from any thread.
class Updater {
 public:
  virtual ~Updater() = default;

  // Replies with the offered update ({"version","notes","pub_date","url", ...}) or null when
  // none is offered; a refusal text when the check fails.
  virtual void check(ReplyFn reply) = 0;

  // Downloads the package of the last successful check, verifies its signature and hands it to
  // the installer. `progress` gets the event payloads {"event":"Started","data":{...}},
  // {"event":"Progress",...}, {"event":"Finished"} in order, from any thread.
  virtual void download_and_install(std::function<void(const std::string& payload)> progress, ReplyFn reply) = 0;
};

}  // namespace km::shell
