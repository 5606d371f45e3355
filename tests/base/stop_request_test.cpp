#include "base/stop_request.h"

#include <gtest/gtest.h>

#include <csignal>

namespace veldcast {
namespace {

class StopRequest : public ::testing::Test {
 protected:
  // Accepting anew forgets a request that a test took.
  void TearDown() override {
    accept_stop_requests();
    refuse_stop_requests();
  }
};

// Only the first signal of an accepting window is taken; later ones, and any
// outside the window, are left to the caller, and the one taken stays.
TEST_F(StopRequest, TakesOnlyTheFirstSignalWhileAccepting) {
  EXPECT_FALSE(take_stop_request(SIGTERM)) << "taken before requests were accepted";
  EXPECT_FALSE(stop_requested());

  accept_stop_requests();
  EXPECT_TRUE(take_stop_request(SIGINT));
  EXPECT_FALSE(take_stop_request(SIGTERM)) << "a second signal was taken";
  EXPECT_EQ(stop_signal(), SIGINT);

  refuse_stop_requests();
  EXPECT_FALSE(take_stop_request(SIGHUP));
  EXPECT_EQ(stop_signal(), SIGINT);

  accept_stop_requests();
  EXPECT_FALSE(stop_requested()) << "a new window kept the old request";
  refuse_stop_requests();
  EXPECT_FALSE(take_stop_request(SIGHUP));
  EXPECT_EQ(stop_signal(), 0);
}

TEST_F(StopRequest, NamesTheStoppingSignals) {
  EXPECT_STREQ(stopping_signal_name(SIGTERM), "SIGTERM");
  EXPECT_STREQ(stopping_signal_name(SIGINT), "SIGINT");
  EXPECT_STREQ(stopping_signal_name(SIGHUP), "SIGHUP");
  EXPECT_STREQ(stopping_signal_name(SIGUSR1), "another signal");
}

}  // namespace
}  // namespace veldcast
