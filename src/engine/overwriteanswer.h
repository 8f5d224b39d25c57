#pragma once

#include <string>

// The answers of the overwrite question, for a decode output (asked by the
// batch) and for an encoder's part alike.
enum class OverwriteAnswer { overwrite = 0, newName = 1, skip = 2, cancelAll = 3 };

// The answer a finished overwrite dialog gives: its result (1 OK, 3 its
// third action, anything else Cancel) and the new name typed in it. OK
// without a name overwrites.
inline OverwriteAnswer overwriteAnswerOf(int dialogResult, const std::string& newName)
{
    if (dialogResult == 1)
        return newName.empty() ? OverwriteAnswer::overwrite : OverwriteAnswer::newName;
    return dialogResult == 3 ? OverwriteAnswer::skip : OverwriteAnswer::cancelAll;
}
