#pragma once

#include <gtest/gtest.h>

#include <string>

// Expects statement to throw exceptionType whose what() is exactly message.
#define EXPECT_THROW_MSG(statement, exceptionType, message)                                                  \
    do                                                                                                       \
    {                                                                                                        \
        try                                                                                                  \
        {                                                                                                    \
            statement;                                                                                       \
            ADD_FAILURE() << "no exception from " #statement;                                                \
        }                                                                                                    \
        catch (const exceptionType& thrown)                                                                  \
        {                                                                                                    \
            EXPECT_EQ(std::string(thrown.what()), std::string(message)) << #statement;                       \
        }                                                                                                    \
    } while (false)
