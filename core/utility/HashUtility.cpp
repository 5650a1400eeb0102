/*
 * Hashes texts, buffers, streams and files and returns the result as hex text or, for CRC-32, also
 * as a number. Buffers are hashed in one step; files are opened and handed to the stream
 * functions, which read chunk by chunk into a Digest or a CRC32Algorithm. The final bytes become
 * text in HashBytesToString. Calls share only the two digest descriptors, fetched on first use,
 * and calls on the same thread reuse one read buffer.
 */
#include "core/utility/HashUtility.h"

#include "core/utility/CRC32Algorithm.h"
#include "core/utility/QelLogger.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <ios>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace qel {

namespace {

constexpr size_t StreamChunkSize = size_t{1} << 20;

// Lets CtxPtr free the context on every way out, including when the init check in Digest's
// constructor throws, as the member is already built by then.
struct CtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_MD_CTX, CtxDeleter>;

// Fetched once: with OpenSSL 3 a legacy EVP_md5() makes every init look the
// algorithm up again in the provider store, which shows on small inputs.
const EVP_MD* FetchDigest(const char* name) {
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    if (md == nullptr) throw std::runtime_error(std::string("OpenSSL has no digest ") + name);
    return md;
}

const EVP_MD* Md5() {
    // Initialising a local static is thread-safe and happens once. If the fetch throws, the static
    // stays unset and the next call tries again. The descriptor is kept for the life of the
    // process.
    static const EVP_MD* md = FetchDigest("MD5");
    return md;
}

const EVP_MD* Sha1() {
    static const EVP_MD* md = FetchDigest("SHA1");
    return md;
}

// These OpenSSL calls return 1 on success, so anything else, negative values included, counts as
// failure.
void Check(int ok, const char* what) {
    if (ok != 1) throw std::runtime_error(std::string("OpenSSL digest failed : ") + what);
}

// One context per call (nothing shared between calls or threads).
class Digest {
public:
    explicit Digest(const EVP_MD* md) : _ctx(EVP_MD_CTX_new()) {
        if (!_ctx) throw std::bad_alloc();
        Check(EVP_DigestInit_ex(_ctx.get(), md, nullptr), "init");
    }
    void Update(const void* data, size_t size) {
        // Skipping empty input keeps a null data pointer away from OpenSSL; the result is then the
        // digest of the empty message.
        if (size != 0) Check(EVP_DigestUpdate(_ctx.get(), data, size), "update");
    }
    // Finishes the context, so it may be called once and no Update may follow. The array fits the
    // largest digest, and `size` reports the bytes really used: 16 for MD5, 20 for SHA-1.
    std::string FinalText() {
        std::array<uint8_t, EVP_MAX_MD_SIZE> bytes{};
        unsigned int size = 0;
        Check(EVP_DigestFinal_ex(_ctx.get(), bytes.data(), &size), "final");
        return HashUtility::HashBytesToString(std::span<const uint8_t>(bytes.data(), size));
    }

private:
    CtxPtr _ctx;
};

// Uses the same byte order as CRC32Algorithm::HashFinal, so 0x0000000A becomes "0a000000" and not
// "0000000a".
std::string CrcText(uint32_t crc) {
    const std::array<uint8_t, 4> bytes = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                                          static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
    return HashUtility::HashBytesToString(bytes);
}

// Feeds the stream from its position to its end to `sink` in large chunks.
// The chunk buffer is kept per thread so hashing many small files does not
// map and fault in a fresh megabyte each time.
template <typename Sink>
void ReadToEnd(std::istream& stream, Sink&& sink) {
    // As the buffer belongs to the thread and not to the call, a sink must use the bytes before it
    // returns and must not call ReadToEnd itself.
    thread_local std::unique_ptr<char[]> chunk;
    if (!chunk) chunk.reset(new char[StreamChunkSize]);
    while (stream) {
        stream.read(chunk.get(), StreamChunkSize);
        // The last read usually comes up short and sets fail, yet its bytes count, so gcount
        // decides and not the stream state. A stream of 2.5 MiB arrives as 1, 1 and 0.5 MiB; one
        // of exactly 1 MiB ends with a read of 0 bytes, which is not passed on.
        const auto got = stream.gcount();
        if (got > 0) sink(reinterpret_cast<const uint8_t*>(chunk.get()), static_cast<size_t>(got));
    }
    // Must come before clear(), which would wipe the bad flag and let a partial hash pass as
    // complete.
    if (stream.bad()) throw std::ios_base::failure("Could not read the stream to its end");
    // Reaching the end sets eof and fail; clear them so the caller can keep using it.
    stream.clear();
}

std::ifstream OpenForReading(const std::string& filePath) {
    // Cleared so that an error left by an earlier call is not reported for this file; if opening
    // sets none, ENOENT is used.
    errno = 0;
    std::ifstream file(filePath, std::ios::binary);
    if (!file.is_open()) {
        const int error = errno != 0 ? errno : ENOENT;
        throw std::system_error(error, std::generic_category(), "Could not open file " + filePath);
    }
    return file;
}

// Opens the file and runs a stream function on it. Only stream failures are translated, to add the
// path that ReadToEnd does not know; errors from OpenForReading and from the digest pass through
// unchanged.
template <typename Hash>
auto HashFile(const std::string& filePath, Hash&& hash) {
    std::ifstream file = OpenForReading(filePath);
    try {
        return hash(file);
    } catch (const std::ios_base::failure&) {
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "Could not read file " + filePath);
    }
}

// Turns any std::exception, a failed digest included, into a log entry and an empty Result. For
// text, "" cannot be a real hash, but the number 0 is also the CRC of an empty file, so 0 alone
// does not prove a failure. Result appears only as the return type, so callers must name it.
template <typename Result, typename Hash>
Result Safely(const std::string& filePath, Hash&& hash) {
    try {
        return hash(filePath);
    } catch (const std::exception& e) {
        QelLogger::Exception(e);
        return Result{};
    }
}

std::string DigestBytes(const EVP_MD* md, const void* data, size_t size) {
    Digest digest(md);
    digest.Update(data, size);
    return digest.FinalText();
}

std::string DigestStream(const EVP_MD* md, std::istream& stream) {
    Digest digest(md);
    // The digest carries its state from chunk to chunk, so where the chunks are cut does not
    // change the result.
    ReadToEnd(stream, [&](const uint8_t* data, size_t size) { digest.Update(data, size); });
    return digest.FinalText();
}

std::span<const uint8_t> AsBytes(std::string_view str) {
    return {reinterpret_cast<const uint8_t*>(str.data()), str.size()};
}

}  // namespace

// SHA-1

std::string HashUtility::StringSHA1(std::string_view str) { return DigestBytes(Sha1(), str.data(), str.size()); }
std::string HashUtility::BytesSHA1(std::span<const uint8_t> buffer) {
    return DigestBytes(Sha1(), buffer.data(), buffer.size());
}
std::string HashUtility::StreamSHA1(std::istream& stream) { return DigestStream(Sha1(), stream); }
std::string HashUtility::FileSHA1(const std::string& filePath) { return HashFile(filePath, StreamSHA1); }
std::string HashUtility::FileSHA1Safely(const std::string& filePath) { return Safely<std::string>(filePath, FileSHA1); }

// MD5

std::string HashUtility::StringMD5(std::string_view str) { return DigestBytes(Md5(), str.data(), str.size()); }
std::string HashUtility::BytesMD5(std::span<const uint8_t> buffer) {
    return DigestBytes(Md5(), buffer.data(), buffer.size());
}
std::string HashUtility::StreamMD5(std::istream& stream) { return DigestStream(Md5(), stream); }
std::string HashUtility::FileMD5(const std::string& filePath) { return HashFile(filePath, StreamMD5); }
std::string HashUtility::FileMD5Safely(const std::string& filePath) { return Safely<std::string>(filePath, FileMD5); }

// CRC-32 text

std::string HashUtility::StringCRC32(std::string_view str) { return CrcText(StringCRC32Value(str)); }
std::string HashUtility::BytesCRC32(std::span<const uint8_t> buffer) { return CrcText(BytesCRC32Value(buffer)); }
std::string HashUtility::StreamCRC32(std::istream& stream) { return CrcText(StreamCRC32Value(stream)); }
std::string HashUtility::FileCRC32(const std::string& filePath) { return CrcText(FileCRC32Value(filePath)); }
std::string HashUtility::FileCRC32Safely(const std::string& filePath) {
    return Safely<std::string>(filePath, FileCRC32);
}

// CRC-32 number

uint32_t HashUtility::StringCRC32Value(std::string_view str) { return CRC32Algorithm::Compute(AsBytes(str)); }
uint32_t HashUtility::BytesCRC32Value(std::span<const uint8_t> buffer) { return CRC32Algorithm::Compute(buffer); }
uint32_t HashUtility::StreamCRC32Value(std::istream& stream) {
    CRC32Algorithm crc;
    ReadToEnd(stream, [&](const uint8_t* data, size_t size) { crc.HashCore({data, size}); });
    // Needed before CRCValue(), which reads the finished value and would still be 0 here; the
    // returned bytes are not used.
    crc.HashFinal();
    return crc.CRCValue();
}
uint32_t HashUtility::FileCRC32Value(const std::string& filePath) { return HashFile(filePath, StreamCRC32Value); }
uint32_t HashUtility::FileCRC32ValueSafely(const std::string& filePath) {
    return Safely<uint32_t>(filePath, FileCRC32Value);
}

std::string HashUtility::HashBytesToString(std::span<const uint8_t> hashBytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text(hashBytes.size() * 2, '\0');
    for (size_t i = 0; i < hashBytes.size(); ++i) {
        // The high half of the byte goes first: 0xC2 gives 'c' from 0xC2 >> 4 = 12, then '2' from
        // 0xC2 & 0x0F. Leading zeros stay, so the text has two digits per byte, and empty input
        // gives "".
        text[2 * i] = Digits[hashBytes[i] >> 4];
        text[2 * i + 1] = Digits[hashBytes[i] & 0x0F];
    }
    return text;
}

}  // namespace qel
