// Stored member names to file names.
#include "core/member_name.hpp"

#include "core/gbk.hpp"
#include "core/names.hpp"
#include "core/utf.hpp"

namespace qiv {
namespace {

// Bytes that GBK cannot read become private-use characters. Windows takes
// them in file names on every file system, they have no case to fold (so
// a case-insensitive volume does not merge two of them), none of them is
// a separator, a dot, a space or a colon to the name checks, and the GBK
// table holds no private-use character: a byte's character never meets a
// GBK character, and each written name reads back to one stored name.
constexpr char32_t kByteCharacterBase = 0xF700;

}  // namespace

std::string writtenMemberName(std::string_view storedName) {
    if (isValidUtf8(storedName)) return std::string(storedName);
    std::string written;
    written.reserve(storedName.size() * 2);
    while (!storedName.empty()) {
        const DecodedCharacter decoded = decodeGbkCharacter(storedName);
        const char32_t character = decoded.valid ? decoded.character
                                                 : kByteCharacterBase + static_cast<unsigned char>(storedName[0]);
        appendUtf8(written, character);
        storedName.remove_prefix(decoded.length);
    }
    return written;
}

std::optional<std::string> memberNameToWrite(std::string_view storedName) {
    if (!zipEntryPiecesSafe(storedName)) return std::nullopt;
    std::string written = writtenMemberName(storedName);
    if (!zipEntrySafe(written)) return std::nullopt;
    return written;
}

std::optional<std::vector<std::string>> memberPiecesToWrite(std::string_view storedName) {
    const std::optional<std::string> name = memberNameToWrite(storedName);
    if (!name) return std::nullopt;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= name->size()) {
        std::size_t end = name->find_first_of("/\\", start);
        if (end == std::string::npos) end = name->size();
        const std::string_view piece = std::string_view(*name).substr(start, end - start);
        if (piece != ".") pieces.emplace_back(piece);
        start = end + 1;
    }
    return pieces;
}

}  // namespace qiv
