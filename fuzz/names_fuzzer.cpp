// The name tests and the GBK decoder on arbitrary bytes, each held to a
// property that an independent reading of its rule gives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/gbk.hpp"
#include "core/member_name_probe.hpp"
#include "core/names.hpp"
#include "core/utf.hpp"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Strict UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool validUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            value = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            value = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - at < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xc0) != 0x80) return false;
            value = (value << 6) | (next & 0x3f);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < least[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
        at += length;
    }
    return true;
}

// The member-name rule for the pieces, read piece by piece, with a table
// of devices.
bool piecesSafeByTheRule(std::string_view name) {
    static const std::set<std::string> devices = [] {
        std::set<std::string> names = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
        for (const char* stem : {"COM", "LPT"}) {
            for (const char* number :
                 {"1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
                names.insert(std::string(stem) + number);
            }
        }
        return names;
    }();
    std::size_t start = 0;
    while (true) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view piece = name.substr(start, end - start);
        if (piece != ".") {
            if (piece.empty() || piece == ".." || piece.find(':') != std::string_view::npos) return false;
            if (piece.back() == '.' || piece.back() == ' ') return false;
            std::string base(piece.substr(0, piece.find('.')));
            base.erase(base.find_last_not_of(' ') + 1);  // "AUX .inf" is the device
            for (char& c : base) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            if (devices.count(base) != 0) return false;
        }
        if (end == name.size()) return true;
        start = end + 1;
    }
}

// The whole rule: safe pieces, and none of the characters that no Win32
// name holds, each tested on its own.
bool safeByTheRule(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x1f || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') {
            return false;
        }
    }
    return piecesSafeByTheRule(name);
}

bool hasInfSuffix(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\");
    const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || last.size() - dot != 4) return false;
    auto is = [&](std::size_t i, char lower) { return last[dot + i] == lower || last[dot + i] == lower - 32; };
    return is(1, 'i') && is(2, 'n') && is(3, 'f');
}

// The pieces of a written name, "." ones left out, joined by '\\', and
// what they take of a made name in UTF-16 units (each a separator more).
std::pair<std::string, std::size_t> piecesOf(std::string_view written) {
    std::string pieces;
    std::size_t units = 0;
    std::size_t start = 0;
    while (start <= written.size()) {
        std::size_t end = written.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = written.size();
        const std::string_view piece = written.substr(start, end - start);
        if (piece != ".") {
            if (!pieces.empty()) pieces += '\\';
            pieces += piece;
            units += qiv::utf8ToUtf16(piece).size() + 1;
        }
        start = end + 1;
    }
    return {pieces, units};
}

// Where a member is written: the written name's pieces when it is written
// at all, and with a room the pieces up to the one that passes it.
void checkPath(std::string_view stored, const std::optional<std::string>& toWrite, std::size_t room) {
    const std::optional<qiv::MemberPath> whole = qiv::memberPathToWrite(stored, static_cast<std::size_t>(-1));
    check(whole.has_value() == toWrite.has_value());
    if (!toWrite) return;
    const auto [pieces, units] = piecesOf(*toWrite);
    check(!whole->beyondRoom && whole->pieces == pieces);
    const std::optional<qiv::MemberPath> bounded = qiv::memberPathToWrite(stored, room);
    check(bounded.has_value() && bounded->beyondRoom == (units > room));
    const std::string& cut = bounded->pieces;
    check(pieces.compare(0, cut.size(), cut) == 0 && (cut.size() == pieces.size() || pieces[cut.size()] == '\\'));
    if (bounded->beyondRoom) {
        check(bounded->lastPiecePasses == (cut.size() == pieces.size()));
        check(piecesOf(cut).second > room);
    }
}

// The written name of a member, held to what the extraction relies on:
// valid UTF-8, the stored name itself when that is UTF-8, written only
// when the stored pieces and the whole written name pass the rule (so
// never with a character that no Win32 name holds), and the same as another stored name's
// written name only when one of the two is UTF-8 and the other is not
// (one name in two encodings). `other` is a second name from the same
// input, or a neighbour that differs in one byte.
void checkWrittenNames(std::string_view stored, std::string_view other) {
    const std::string written = qiv::writtenMemberName(stored);
    check(validUtf8(written));
    if (validUtf8(stored)) check(written == stored);
    const std::optional<std::string> toWrite = qiv::memberNameToWrite(stored);
    check(toWrite.has_value() == (piecesSafeByTheRule(stored) && safeByTheRule(written)));
    if (toWrite) check(*toWrite == written);
    if (other != stored && qiv::writtenMemberName(other) == written) check(validUtf8(stored) != validUtf8(other));
    checkPath(stored, toWrite, other.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    check(qiv::isInfName(bytes) == hasInfSuffix(bytes));

    check(qiv::zipEntrySafe(bytes) == safeByTheRule(bytes));
    check(qiv::zipEntryPiecesSafe(bytes) == piecesSafeByTheRule(bytes));
    if (qiv::zipEntrySafe(bytes)) {
        check(!bytes.empty());
        check(!(bytes.size() >= 2 && bytes[1] == ':'));
        check(bytes.front() != '/' && bytes.front() != '\\');
        check(bytes.back() != '/' && bytes.back() != '\\');
        std::size_t start = 0;
        while (start <= bytes.size()) {
            std::size_t end = bytes.find_first_of("/\\", start);
            if (end == std::string_view::npos) end = bytes.size();
            const std::string_view piece = bytes.substr(start, end - start);
            check(!piece.empty() && piece != "..");
            start = end + 1;
        }
    }

    if (size >= 5) {
        const std::string_view name = bytes.substr(5);
        const std::uint32_t attributes = static_cast<std::uint32_t>(data[1]) | (data[2] << 8) | (data[3] << 16) |
                                         (static_cast<std::uint32_t>(data[4]) << 24);
        const bool folder = qiv::isFolderMember(name, data[0], attributes);
        if (!name.empty() && name.back() == '/') check(folder);
        if (data[0] == 10) check(folder == (!name.empty() && name.back() == '/'));
    }

    // Two names split at the first NUL; each also against itself with its
    // last byte changed.
    const std::size_t cut = bytes.find('\0');
    const std::string_view first = bytes.substr(0, cut);
    const std::string_view second = cut == std::string_view::npos ? std::string_view() : bytes.substr(cut + 1);
    checkWrittenNames(first, second);
    checkWrittenNames(second, first);
    if (!first.empty()) {
        std::string neighbour(first);
        neighbour.back() = static_cast<char>(neighbour.back() ^ (1 << (data[0] % 8)));
        checkWrittenNames(first, neighbour);
    }

    const std::string decoded = qiv::decodeGbk(bytes);
    check(validUtf8(decoded));
    if (bytes.find_first_not_of(std::string_view("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                                                 "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"
                                                 " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\x7f")) ==
        std::string_view::npos) {
        check(decoded == bytes);  // ASCII passes unchanged
    }
    check(decoded.size() <= 3 * size);
    // The capture is shown as it is when it is UTF-8 as a whole, else as
    // GBK: either way the result is valid text.
    const std::string shown = qiv::decodeConsole(bytes);
    check(validUtf8(bytes) ? shown == bytes : shown == decoded);
    return 0;
}
