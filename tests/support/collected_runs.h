#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/reply.h"

namespace km::test {

// A ReplyStream that keeps the runs it is handed, in order.
struct CollectedRuns final : ReplyStream {
  std::mutex mutex;
  std::vector<std::string> texts;

  void run(std::string array_text) override {
    std::lock_guard lock(mutex);
    texts.push_back(std::move(array_text));
  }

  // The one array text of the elements of all runs, each checked to be an array text.
  std::string joined() {
    std::lock_guard lock(mutex);
    std::string out = "[";
    for (const std::string& run : texts) {
      EXPECT_TRUE(run.size() >= 2 && run.front() == '[' && run.back() == ']') << run.substr(0, 40);
      if (run.size() <= 2) continue;
      if (out.size() > 1) out.push_back(',');
      out += run.substr(1, run.size() - 2);
    }
    return out + "]";
  }
};

}  // namespace km::test
