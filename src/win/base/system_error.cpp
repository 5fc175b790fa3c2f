// Operating-system error codes turned into error values with the system's
// own text.
#include "win/base/system_error.hpp"

#include "win/base/handle.hpp"
#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {
namespace {

constexpr DWORD kLanguageUsEnglish = 0x0409;
constexpr DWORD kLanguageDefault = 0;

// The message for `code` in one language; empty when the system has none.
std::string messageIn(DWORD code, DWORD language) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const LocalMemory owner(buffer);
    if (length == 0 || buffer == nullptr) return {};
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.remove_suffix(1);
    return fromWide(text);
}

}  // namespace

std::string systemMessage(std::uint32_t code) {
    for (const DWORD language : {kLanguageUsEnglish, kLanguageDefault}) {
        std::string message = messageIn(code, language);
        if (!message.empty()) return message;
    }
    return "winapi error #" + std::to_string(code);
}

Error osError(std::string_view operation, std::string_view path, std::uint32_t code) {
    std::string text(operation);
    text += ' ';
    text += path;
    text += ": ";
    text += systemMessage(code);
    return Error(std::move(text));
}

Error lastError(std::string_view operation, std::string_view subject) {
    const DWORD code = GetLastError();
    return osError(operation, subject, code);
}

Error lastError(std::string_view operation) {
    const DWORD code = GetLastError();
    return Error(std::string(operation) + ": " + systemMessage(code));
}

}  // namespace qiv::win
