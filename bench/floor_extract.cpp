// The floor that the program's extraction is measured against: the
// plainest correct extractor for Windows. It reads the central directory
// once, makes each folder once, creates each file with CreateFileW through
// a \\?\ path, reads the archive with ReadFile at the file pointer through
// one 256 KiB buffer (SetFilePointerEx only when a read does not continue
// the last one), inflates with zlib into a 256 KiB buffer, checks the
// CRC-32, writes with WriteFile and then walks the result for .inf files.
//
//   floor_extract.exe extract ARCHIVE   into %TEMP%\qiv-floor
//   floor_extract.exe count ARCHIVE     .inf members from the directory
//
// Names are trusted apart from "..": this is a benchmark, not a tool.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "floor_walk.hpp"

namespace {

// Reads a zip's central directory into a list of Members, then either counts the .inf names in it
// or writes the members under a new folder and lists the .inf files found there. Local headers and
// member data both come through Archive's one buffer, so a read that runs on from the last one
// needs no seek. A pointer from Archive::at therefore holds only until a later call refills that
// buffer. Members are taken in directory order, and the first that fails ends the run with exit
// code 1.
constexpr std::size_t kBufferSize = 256 * 1024;

// Returns 1 so that wmain can print the reason and set the exit code in one statement.
int fail(const std::string& text) {
    const std::string line = "floor_extract: " + text + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return 1;
}

// Zip fields are little-endian and may start at any address, so they are put together byte by
// byte: 0x34 0x12 gives 0x1234.
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | static_cast<std::uint32_t>(get16(p + 2)) << 16; }
std::uint64_t get64(const std::uint8_t* p) { return get32(p) | static_cast<std::uint64_t>(get32(p + 4)) << 32; }

// The first call only measures. As the size is passed in, no terminator is counted or written, and
// the result is exactly as long as the name.
std::wstring widen(const char* text, std::size_t size) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), wide.data(), length);
    return wide;
}

// The archive through one buffer, read at the file pointer.
class Archive {
public:
    explicit Archive(HANDLE file) : file_(file), buffer_(kBufferSize) {}
    ~Archive() { CloseHandle(file_); }

    // A failed query gives 0, which readDirectory turns down as too short for an end record.
    std::uint64_t size() const {
        LARGE_INTEGER size;
        return GetFileSizeEx(file_, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    }

    // Exactly `size` bytes at `offset` into `out`, past the buffer.
    bool readExact(std::uint64_t offset, void* out, std::size_t size) {
        if (!seek(offset)) return false;
        DWORD got = 0;
        if (!ReadFile(file_, out, static_cast<DWORD>(size), &got, nullptr) || got != size) return false;
        // position_ must follow the real file pointer, or seek would skip a move that is needed.
        // start_ and length_ stay, as the buffer's bytes were not touched.
        position_ += got;
        return true;
    }

    // At least `wanted` bytes from `offset` on (fewer only at the end of
    // the file), straight from the buffer.
    const std::uint8_t* at(std::uint64_t offset, std::size_t wanted, std::size_t& available) {
        // A range that is only partly buffered is read again from its own start, so the result is
        // one unbroken run. With bytes 0 to 262,143 held, 30 bytes at 262,130 would end at
        // 262,160, so the buffer is refilled from 262,130.
        if (offset < start_ || offset + wanted > start_ + length_) {
            if (!seek(offset)) return nullptr;
            DWORD got = 0;
            if (!ReadFile(file_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &got, nullptr)) return nullptr;
            start_ = offset;
            length_ = got;
            position_ = offset + got;
        }
        // This can be less than `wanted`, even 0, near the end of the file, so callers have to
        // check it before they use the pointer.
        available = static_cast<std::size_t>(start_ + length_ - offset);
        return buffer_.data() + (offset - start_);
    }

private:
    bool seek(std::uint64_t offset) {
        if (offset == position_) return true;
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return false;
        position_ = offset;
        return true;
    }

    HANDLE file_;
    std::vector<std::uint8_t> buffer_;
    // The buffer holds length_ bytes of the file from start_ on. Both begin at 0, so the first
    // call of at() has to read.
    std::uint64_t start_ = 0;
    std::size_t length_ = 0;
    std::uint64_t position_ = 0;
};

// The sizes and the offset are 64 bits wide to take ZIP64 values. The offset is that of the local
// header; the data starts after it.
struct Member {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
    std::uint64_t offset = 0;
};

bool readDirectory(Archive& archive, std::vector<Member>& members) {
    const std::uint64_t size = archive.size();
    // The end record is 22 bytes plus a comment of up to 65,535, so 65,557 bytes from the end of
    // the file are enough to find it.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, 65557));
    std::vector<std::uint8_t> tail(tailSize);
    if (tailSize < 22 || !archive.readExact(size - tailSize, tail.data(), tailSize)) return false;
    std::size_t end = tailSize - 22;
    // Searches backwards from the last place where the record fits, which is where it lies when
    // there is no comment. `end` is unsigned, so it is tested for 0 before it is lowered.
    while (get32(&tail[end]) != 0x06054b50) {
        if (end == 0) return false;
        --end;
    }
    std::uint64_t count = get16(&tail[end + 10]);
    std::uint64_t directorySize = get32(&tail[end + 12]);
    std::uint64_t directoryOffset = get32(&tail[end + 16]);
    // The locator is 20 bytes long and sits right before the end record. Its field at 8 gives the
    // offset of the ZIP64 end record, whose wider values replace all three read above.
    if (end >= 20 && get32(&tail[end - 20]) == 0x07064b50) {  // ZIP64 locator
        std::uint8_t record[56];
        if (!archive.readExact(get64(&tail[end - 20 + 8]), record, sizeof record)) return false;
        count = get64(record + 32);
        directorySize = get64(record + 40);
        directoryOffset = get64(record + 48);
    }
    std::vector<std::uint8_t> directory(static_cast<std::size_t>(directorySize));
    if (!archive.readExact(directoryOffset, directory.data(), directory.size())) return false;
    // The count only sizes the reservation; the loop below stops at the end of the directory's
    // bytes or at the first entry without the signature.
    members.reserve(static_cast<std::size_t>(count));
    for (std::size_t at = 0; at + 46 <= directory.size() && get32(&directory[at]) == 0x02014b50;) {
        const std::uint8_t* header = &directory[at];
        Member member;
        member.method = get16(header + 10);
        member.crc = get32(header + 16);
        member.compressed = get32(header + 20);
        member.uncompressed = get32(header + 24);
        member.offset = get32(header + 42);
        const std::size_t nameSize = get16(header + 28), extraSize = get16(header + 30);
        member.name.assign(reinterpret_cast<const char*>(header + 46), nameSize);
        // ZIP64 extra field: the saturated values, in this order.
        for (const std::uint8_t* extra = header + 46 + nameSize; extra + 4 <= header + 46 + nameSize + extraSize;
             extra += 4 + get16(extra + 2)) {
            if (get16(extra) != 1) continue;
            const std::uint8_t* value = extra + 4;
            // Only saturated fields have a value here, so `value` moves on only past those
            // present. If just the compressed size and the offset are saturated, the size is at
            // `value` and the offset 8 bytes after it.
            if (member.uncompressed == 0xFFFFFFFF) member.uncompressed = get64(value), value += 8;
            if (member.compressed == 0xFFFFFFFF) member.compressed = get64(value), value += 8;
            if (member.offset == 0xFFFFFFFF) member.offset = get64(value);
        }
        members.push_back(std::move(member));
        // An entry is 46 fixed bytes, then name, extra field and comment. A 9-byte name with
        // neither of the others puts the next entry 55 bytes on.
        at += 46 + nameSize + extraSize + get16(header + 32);
    }
    return true;
}

// Setting bit 0x20 turns an ASCII capital into its small letter, so .INF and .Inf match too.
bool endsWithInfName(const std::string& name) {
    if (name.size() < 4) return false;
    const char* tail = name.data() + name.size() - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 'i' && (tail[2] | 0x20) == 'n' && (tail[3] | 0x20) == 'f';
}

class Extractor {
public:
    Extractor(Archive& archive, std::wstring root) : archive_(archive), root_(std::move(root)), output_(kBufferSize) {
        // Negative window bits select raw deflate, the form zip members have, without zlib's
        // header and trailer. The state is set up once here and reset for each member.
        inflateInit2(&stream_, -MAX_WBITS);
    }
    ~Extractor() { inflateEnd(&stream_); }

    bool member(const Member& member) {
        // Skips a name with two dots in a row anywhere in it, "a..b" included. True lets the run
        // go on to the next member.
        if (member.name.find("..") != std::string::npos) return true;
        std::wstring path = root_ + L'\\' + widen(member.name.data(), member.name.size());
        for (wchar_t& c : path) {
            if (c == L'/') c = L'\\';
        }
        if (path.back() == L'\\') {
            path.pop_back();
            return makeFolder(path);
        }
        // An archive may hold a file without an entry for its folder, so the parents are made
        // here: a/b/c.inf needs root\a\b.
        if (!makeFolder(path.substr(0, path.rfind(L'\\')))) return false;
        std::size_t available = 0;
        const std::uint8_t* header = archive_.at(member.offset, 30, available);
        if (!header || available < 30 || get32(header) != 0x04034b50) return fail("bad local header");
        // The name and extra lengths come from the local header, as its extra field can differ
        // from the directory's. A header at 1,000 with a 9-byte name and no extra field puts the
        // data at 1,039. This is worked out before copy(), which may refill the buffer under
        // `header`.
        const std::uint64_t data = member.offset + 30 + get16(header + 26) + get16(header + 28);
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return fail("cannot create a file");
        const bool copied = copy(member, data, file);
        CloseHandle(file);
        return copied;
    }

private:
    // A folder and its parents, each made at most once.
    bool makeFolder(const std::wstring& path) {
        // Each path passed in starts with root_, so one that is no longer is the root itself,
        // which wmain has made. This ends the recursion.
        if (path.size() <= root_.size() || made_.count(path)) return true;
        if (!makeFolder(path.substr(0, path.rfind(L'\\')))) return false;
        // made_ compares names exactly, while Windows normally ignores case: after "Dir", the
        // folder "dir" is not in the set but already exists.
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return fail("cannot make a folder");
        }
        made_.insert(path);
        return true;
    }

    bool write(HANDLE file, const std::uint8_t* data, std::size_t size) {
        DWORD written = 0;
        return WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    }

    // The member's data from `at` on into `file`, stored or inflated, up to
    // its compressed size, then checked against its CRC-32 and size. Each
    // round takes what the buffer holds from `at` on: a member's data may
    // end inside the buffer, fill it, or go on past it into the next read.
    bool copy(const Member& member, std::uint64_t at, HANDLE file) {
        if (member.method != 0 && member.method != 8) return fail("unsupported method: " + member.name);
        const bool stored = member.method == 0;
        if (!stored) inflateReset(&stream_);
        std::uint64_t left = member.compressed;
        uLong crc = crc32(0, Z_NULL, 0);
        std::uint64_t produced = 0;
        // An empty stored member has nothing to read, so the loop is skipped and only the checks
        // at the end run.
        bool done = stored && left == 0;
        while (!done) {
            std::size_t available = 0;
            const std::uint8_t* input = archive_.at(at, 1, available);
            if (!input || available == 0) return fail("archive ends early");
            // Keeps the next member's bytes out of this one. With 300,000 bytes left and a full
            // buffer of 262,144, one round takes 262,144 and the next 37,856.
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(available, left));
            std::size_t used = take;
            if (stored) {
                crc = crc32(crc, input, static_cast<uInt>(take));
                if (!write(file, input, take)) return fail("write failed");
                produced += take;
                done = take == left;
            } else {
                stream_.next_in = const_cast<Bytef*>(input);
                stream_.avail_in = static_cast<uInt>(take);
                int status = Z_OK;
                // A full output buffer may mean that inflate holds back more, so it is called
                // again without new input. If the output had fitted exactly, that call makes no
                // progress and reports Z_BUF_ERROR, which is no failure here.
                do {
                    stream_.next_out = output_.data();
                    stream_.avail_out = static_cast<uInt>(output_.size());
                    status = inflate(&stream_, Z_NO_FLUSH);
                    if (status == Z_BUF_ERROR) {  // no progress: this input is used up
                        status = Z_OK;
                        break;
                    }
                    if (status != Z_OK && status != Z_STREAM_END) return fail("bad deflate data: " + member.name);
                    const std::size_t size = output_.size() - stream_.avail_out;
                    crc = crc32(crc, output_.data(), static_cast<uInt>(size));
                    if (!write(file, output_.data(), size)) return fail("write failed");
                    produced += size;
                } while (stream_.avail_out == 0 && status != Z_STREAM_END);
                done = status == Z_STREAM_END;
                if (!done && stream_.avail_in != 0) return fail("inflate stalled: " + member.name);
                // `left` does not yet count this round's input as used, so it is 0 only in a round
                // that had none to give: the compressed bytes ran out before the deflate stream
                // ended.
                if (!done && left == 0) return fail("deflate data ends early: " + member.name);
                used = take - stream_.avail_in;
            }
            at += used;
            left -= used;
        }
        if (crc != member.crc || produced != member.uncompressed) return fail("checksum error: " + member.name);
        return true;
    }

    // Hides the free function inside the class, whose 1 would convert to true and read as success
    // in a method that returns bool.
    bool fail(const std::string& text) {
        ::fail(text);
        return false;
    }

    Archive& archive_;
    std::wstring root_;
    std::vector<std::uint8_t> output_;
    // Zeroed because inflateInit2 reads the allocator fields; null ones select zlib's own
    // allocator.
    z_stream stream_{};
    std::unordered_set<std::wstring> made_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 || (wcscmp(argv[1], L"extract") != 0 && wcscmp(argv[1], L"count") != 0)) {
        return fail("usage: floor_extract.exe extract|count ARCHIVE");
    }
    const std::wstring path = floorbench::extendedFullPath(argv[2]);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail("cannot open the archive");
    // Owns the handle from here on, so each return below closes it. It is declared before the
    // extractor, which keeps a reference to it.
    Archive archive(file);
    std::vector<Member> members;
    if (!readDirectory(archive, members)) return fail("not a zip archive");
    if (wcscmp(argv[1], L"count") == 0) {
        std::size_t count = 0;
        for (const Member& member : members) count += member.name.back() != '/' && endsWithInfName(member.name);
        const std::string line = std::to_string(count) + " .inf members\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return 0;
    }
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    // When the buffer is too small, GetTempPathW returns the size it needs, so a result above
    // MAX_PATH is a failure as well.
    if (length == 0 || length > MAX_PATH) return fail("no temporary folder");
    const std::wstring root = floorbench::extendedFullPath((std::wstring(temp, length) + L"qiv-floor").c_str());
    // An existing folder is an error here, so the listing at the end cannot pick up files from an
    // earlier run.
    if (!CreateDirectoryW(root.c_str(), nullptr)) return fail("cannot make the output folder");
    Extractor extractor(archive, root);
    for (const Member& member : members) {
        // The reason has already been printed by the extractor's fail().
        if (!extractor.member(member)) return 1;
    }
    floorbench::printListing(floorbench::walkInfs(root));
    return 0;
}
