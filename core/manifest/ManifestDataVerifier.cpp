#include "core/manifest/ManifestDataVerifier.h"

#include "core/utility/CRC32Algorithm.h"
#include "core/utility/HashUtility.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <utility>

namespace qel {

namespace {

const EVP_MD* Md5() {
    static const EVP_MD* md = [] {
        EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
        if (fetched == nullptr) throw std::runtime_error("OpenSSL has no digest MD5");
        return fetched;
    }();
    return md;
}

void Check(int ok, const char* what) {
    if (ok != 1) throw std::runtime_error(std::string("OpenSSL digest failed : ") + what);
}

}  // namespace

struct ManifestDataVerifier::Md5State {
    Md5State() : ctx(EVP_MD_CTX_new()) {
        if (ctx == nullptr) throw std::bad_alloc();
        Check(EVP_DigestInit_ex(ctx, Md5(), nullptr), "init");
    }
    ~Md5State() { EVP_MD_CTX_free(ctx); }
    Md5State(const Md5State&) = delete;
    Md5State& operator=(const Md5State&) = delete;
    EVP_MD_CTX* ctx;
};

ManifestDataVerifier::ManifestDataVerifier(std::span<const uint8_t> fileData, std::string hashValue)
    : _data(fileData), _hashValue(std::move(hashValue)) {
    if (_data.empty() || _hashValue.empty()) {
        _done = true;  // never a match, as in the one-call check
        return;
    }
    if (_hashValue.size() == 32) _md5 = std::make_unique<Md5State>();
}

ManifestDataVerifier::~ManifestDataVerifier() = default;

bool ManifestDataVerifier::Step(size_t maxBytes) {
    if (_done) return true;
    const size_t size = std::min(std::max<size_t>(maxBytes, 1), _data.size() - _offset);
    const auto piece = _data.subspan(_offset, size);
    if (_md5) Check(EVP_DigestUpdate(_md5->ctx, piece.data(), piece.size()), "update");
    else _crc = CRC32Algorithm::Append(_crc, piece);
    _offset += size;
    if (_offset < _data.size()) return false;

    std::string text;
    if (_md5) {
        std::array<uint8_t, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        Check(EVP_DigestFinal_ex(_md5->ctx, digest.data(), &length), "final");
        text = HashUtility::HashBytesToString(std::span<const uint8_t>(digest.data(), length));
        _md5.reset();
    } else {
        const std::array<uint8_t, 4> bytes = {static_cast<uint8_t>(_crc), static_cast<uint8_t>(_crc >> 8),
                                              static_cast<uint8_t>(_crc >> 16), static_cast<uint8_t>(_crc >> 24)};
        text = HashUtility::HashBytesToString(bytes);
    }
    _matches = text == _hashValue;
    _done = true;
    return true;
}

}  // namespace qel
