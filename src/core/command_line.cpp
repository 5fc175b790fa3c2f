// Windows command lines. The system hands a program one text; the C
// runtime splits it into words by backslash and double-quote rules, and
// quoteArgument writes each word so that this splitting gives it back.
#include "core/command_line.hpp"

#include <cstddef>

namespace qiv {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string quoteArgument(std::string_view argument) {
    if (argument.empty()) return "\"\"";
    bool hasBlank = false;
    bool hasSpecial = false;
    for (const char c : argument) {
        if (isBlank(c)) hasBlank = true;
        if (c == '"' || c == '\\') hasSpecial = true;
    }
    if (!hasBlank && !hasSpecial) return std::string(argument);
    if (!hasSpecial) {
        std::string wrapped;
        wrapped.reserve(argument.size() + 2);
        wrapped += '"';
        wrapped += argument;
        wrapped += '"';
        return wrapped;
    }

    std::string out;
    if (hasBlank) out += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // The run before a quote doubles, and the quote is escaped.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    if (hasBlank) {
        out.append(backslashes * 2, '\\');  // the closing quote must stay a quote
        out += '"';
    } else {
        out.append(backslashes, '\\');
    }
    return out;
}

std::string buildCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        line += quoteArgument(arguments[i]);
    }
    return line;
}

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;

    // The program name: quoted up to the next quote, or up to a blank.
    if (line.empty()) return words;
    std::string program;
    if (line[0] == '"') {
        i = 1;
        while (i < line.size() && line[i] != '"') program += line[i++];
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && !isBlank(line[i])) program += line[i++];
    }
    words.push_back(program);

    while (true) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t run = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++run;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    word.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(run, '\\');
                }
            } else if (line[i] == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    word += '"';  // "" inside quotes is a literal quote
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                word += line[i++];
            }
        }
        words.push_back(word);
    }
    return words;
}

}  // namespace qiv
