#pragma once

#include <string>

namespace quarzel
{

// The yes/no questions of an update job.
enum class UpdateQuestion
{
    ConfirmStart,  // the update cannot be undone: start it?
    UnknownDevice, // the signature is not in the table: update anyway?
    VerifyAnyway,  // verification is switched off but recommended: verify after all?
};

// Answers the job's questions: the window asks the user, the command line answers by policy.
class UpdateDecisions
{
  public:
    virtual ~UpdateDecisions() = default;
    // text: the whole question as the user reads it. True for yes.
    virtual bool Ask(UpdateQuestion question, const std::string& text) = 0;
};

} // namespace quarzel
