/*
 * Checks that building the bindings calls the command catalogue exactly once, and that the invoke
 * handler can be taken out one time.
 */
#include "shell/core/bindings_builder.h"

#include <gtest/gtest.h>

#include "commands/catalog.h"

namespace km::shell {
namespace {

int g_catalog_calls = 0;

std::vector<CommandDescription> counted_catalog(TypeCollection& types) {
  ++g_catalog_calls;
  return command_catalog(types);
}

TEST(BindingsBuilder, DescribesTheCommandsOnceAndHandsTheInvokeHandlerBack) {
  // The counter is global, so it is reset in case the test runs again in one process.
  g_catalog_calls = 0;
  int invoked = 0;
  BindingsBuilder builder(CommandSet{[&invoked](CommandRequest) { return ++invoked == 1; }, counted_catalog});
  EXPECT_EQ(g_catalog_calls, 1);
  EXPECT_EQ(builder.commands().size(), 22u);
  EXPECT_EQ(builder.types().size(), 11u);

  InvokeHandler invoke = builder.take_invoke_handler();
  ASSERT_TRUE(invoke);
  EXPECT_TRUE(invoke(CommandRequest{"list_files", "{}", nullptr}));
  EXPECT_EQ(invoked, 1);
  // The first call took the handler away, leaving an empty one.
  EXPECT_FALSE(builder.take_invoke_handler());
  EXPECT_EQ(g_catalog_calls, 1);
}

}  // namespace
}  // namespace km::shell
