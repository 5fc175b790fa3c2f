// The command-line flags: -n (dry run) and -x (extract only).
#pragma once

#include <string>
#include <vector>

namespace qiv {

struct Flags {
    bool dryRun = false;       // -n
    bool extractOnly = false;  // -x
};

struct FlagParse {
    enum class Outcome { Run, Exit };
    Outcome outcome = Outcome::Run;
    Flags flags;
    // For Outcome::Exit: what goes to standard error and the exit status
    // (0 after the usage text for -h, 2 after a flag error).
    std::string errorText;
    int exitStatus = 0;
};

// `words` is the whole command line split into words; the first is the
// program name (used in the usage text). An empty list parses as no flags.
FlagParse parseFlags(const std::vector<std::string>& words);

// "Usage of NAME:\n" followed by one line per flag.
std::string usageText(const std::string& programName);

// Go-style %q of a text: double quotes, backslash escapes.
std::string quoteForMessage(const std::string& text);

}  // namespace qiv
