#pragma once

#include "platform/stop_token.h"

#include <functional>

namespace quarzel::test
{

// A stop token that tells the test each time the session looks at it.
class CheckpointStopToken : public StopToken
{
  public:
    explicit CheckpointStopToken(std::function<void()> onCheck) : m_onCheck(std::move(onCheck)) {}
    void ThrowIfRequested() const override
    {
        m_onCheck();
        StopToken::ThrowIfRequested();
    }

  private:
    std::function<void()> m_onCheck;
};

} // namespace quarzel::test
