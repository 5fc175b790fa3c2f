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

WrittenCharacter writtenCharacter(std::string_view rest, bool storedAsUtf8) {
    const DecodedCharacter decoded = storedAsUtf8 ? decodeUtf8Character(rest) : decodeGbkCharacter(rest);
    if (decoded.valid) return {decoded.character, decoded.length};
    return {kByteCharacterBase + static_cast<unsigned char>(rest[0]), decoded.length};
}

std::optional<MemberPath> memberPathToWrite(std::string_view storedName, std::size_t room) {
    if (!zipEntryPiecesSafe(storedName)) return std::nullopt;
    // The written name, character by character, only as far as the room.
    const bool utf8 = isValidUtf8(storedName);
    std::string written;
    MemberPath path;
    std::size_t taken = 0;       // by the pieces so far, separators included
    std::size_t pieceStart = 0;  // in `written`
    std::size_t pieceUnits = 0;
    while (true) {
        const bool atEnd = storedName.empty();
        const char next = atEnd ? '\\' : storedName[0];
        if (next == '/' || next == '\\') {
            const std::string_view piece = std::string_view(written).substr(pieceStart);
            if (piece != ".") {
                taken += pieceUnits + 1;
                if (!path.pieces.empty()) path.pieces += '\\';
                path.pieces += piece;
                if (taken > room) {
                    path.beyondRoom = true;
                    // Only "." pieces may follow: any other piece of dots
                    // failed zipEntryPiecesSafe.
                    path.lastPiecePasses = storedName.find_first_not_of("./\\") == std::string_view::npos;
                }
            }
            if (atEnd || path.beyondRoom) break;
            written += next;
            storedName.remove_prefix(1);
            pieceStart = written.size();
            pieceUnits = 0;
            continue;
        }
        const WrittenCharacter character = writtenCharacter(storedName, utf8);
        appendUtf8(written, character.character);
        pieceUnits += character.character > 0xFFFF ? 2 : 1;
        storedName.remove_prefix(character.length);
    }
    if (!zipEntrySafe(written)) return std::nullopt;
    path.pieces.shrink_to_fit();  // kept by the plan for every member
    return path;
}

}  // namespace qiv
