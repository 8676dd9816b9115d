/*
 * Checks the two ways a run is told to stop: a request made on the token itself and a signal
 * recorded through RunInterruption. Both show up in Reason() and cut WaitFor short.
 */
#include "platform/run_interruption.h"
#include "platform/stop_token.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace quarzel
{
namespace
{

TEST(StopToken, FirstRequestWinsAndThrowsItsReason)
{
    StopToken stop;
    EXPECT_FALSE(stop.StopRequested());
    EXPECT_NO_THROW(stop.ThrowIfRequested());
    // A request without an argument is stored as UserRequest; the SIGTERM after it must not
    // replace that reason.
    stop.RequestStop();
    stop.RequestStop(SIGTERM);
    EXPECT_EQ(stop.Reason(), StopToken::UserRequest);
    try
    {
        stop.ThrowIfRequested();
        ADD_FAILURE() << "no interruption";
    }
    catch (const RunInterrupted& interrupted)
    {
        EXPECT_EQ(interrupted.Signal, StopToken::UserRequest);
    }
}

TEST(StopToken, APendingSignalCountsAsARequest)
{
    StopToken stop;
    // The signal is recorded outside the token, so it has to be cleared before the test ends or
    // later tokens would see it.
    RunInterruption::Request(SIGINT);
    EXPECT_EQ(stop.Reason(), SIGINT);
    EXPECT_FALSE(stop.WaitFor(60000));
    RunInterruption::Clear();
    EXPECT_FALSE(stop.StopRequested());
}

// A request from another thread ends a long wait (without it the test would take a minute).
TEST(StopToken, RequestFromAnotherThreadEndsAWait)
{
    StopToken stop;
    // True means the time passed undisturbed, false that a stop request ended the wait.
    EXPECT_TRUE(stop.WaitFor(0));
    std::thread cancel(
        [&stop]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop.RequestStop();
        });
    EXPECT_FALSE(stop.WaitFor(60000));
    cancel.join();
    EXPECT_TRUE(stop.StopRequested());
}

} // namespace
} // namespace quarzel
