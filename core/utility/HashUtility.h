#pragma once
// MD5, SHA-1 (OpenSSL EVP) and CRC-32 (ISA-L) of texts, bytes, streams and
// files. Text results are lowercase hex of the digest bytes; the CRC-32 text
// is its four bytes least significant first ("abc" -> 0x352441C2 ->
// "c2412435"). Streams are hashed from their position to their end and left
// open. File variants throw when the file cannot be opened or read; the
// Safely variants log the error through QelLogger::Exception and return ""
// or 0. Every call has its own digest context, so any thread may call.

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>

namespace qel {

class HashUtility {
public:
    // --- SHA-1 (40 hex digits) ---
    static std::string StringSHA1(std::string_view str);
    static std::string BytesSHA1(std::span<const uint8_t> buffer);
    static std::string StreamSHA1(std::istream& stream);
    static std::string FileSHA1(const std::string& filePath);
    static std::string FileSHA1Safely(const std::string& filePath);

    // --- MD5 (32 hex digits) ---
    static std::string StringMD5(std::string_view str);
    static std::string BytesMD5(std::span<const uint8_t> buffer);
    static std::string StreamMD5(std::istream& stream);
    static std::string FileMD5(const std::string& filePath);
    static std::string FileMD5Safely(const std::string& filePath);

    // --- CRC-32 text (8 hex digits) ---
    static std::string StringCRC32(std::string_view str);
    static std::string BytesCRC32(std::span<const uint8_t> buffer);
    static std::string StreamCRC32(std::istream& stream);
    static std::string FileCRC32(const std::string& filePath);
    static std::string FileCRC32Safely(const std::string& filePath);

    // --- CRC-32 number ---
    static uint32_t StringCRC32Value(std::string_view str);
    static uint32_t BytesCRC32Value(std::span<const uint8_t> buffer);
    static uint32_t StreamCRC32Value(std::istream& stream);
    static uint32_t FileCRC32Value(const std::string& filePath);
    static uint32_t FileCRC32ValueSafely(const std::string& filePath);

    // --- Text form ---
    static std::string HashBytesToString(std::span<const uint8_t> hashBytes);
};

}  // namespace qel
