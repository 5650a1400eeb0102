// HashUtility beside the raw library calls it wraps, on the same buffers:
// the wrappers should cost nothing measurable over the library.

#include "core/utility/HashUtility.h"

#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

// Random content, made once per size and shared by every benchmark.
const std::vector<uint8_t>& Buffer(int64_t size) {
    // A std::map never moves its nodes, so a reference returned for one size stays valid after
    // buffers of other sizes are added.
    static std::map<int64_t, std::vector<uint8_t>> buffers;
    auto& buffer = buffers[size];
    // Empty means this size was just inserted by the lookup above, so the fill runs once per size.
    if (buffer.empty()) {
        // The fixed seed gives the same bytes on each run, which keeps runs comparable.
        std::mt19937_64 random(42);
        buffer.resize(static_cast<size_t>(size));
        for (auto& b : buffer) b = static_cast<uint8_t>(random());
    }
    return buffer;
}

// Call this after the timing loop, when the iteration count is final: 10 iterations over 4096
// bytes report 40,960 bytes.
void Finish(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * state.range(0)); }

// What a careful OpenSSL 3 user does: fetch the digest once, one context per hash.
void RawEvp(benchmark::State& state, const char* name) {
    const auto& buffer = Buffer(state.range(0));
    // Fetched outside the loop, so the algorithm lookup is not timed. The reference is owned here
    // and released by EVP_MD_free below.
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        // Creating and freeing the context inside the loop makes its cost part of each measured
        // hash.
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, buffer.data(), buffer.size());
        // Writes 16 bytes for MD5 or 20 for SHA1; EVP_MAX_MD_SIZE leaves room for either.
        EVP_DigestFinal_ex(ctx, digest, &length);
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_free(md);
    Finish(state);
}

void BM_HashUtility_Crc32(benchmark::State& state) {
    const auto& buffer = Buffer(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(qel::HashUtility::BytesCRC32(buffer));
    Finish(state);
}

void BM_HashUtility_Crc32Value(benchmark::State& state) {
    const auto& buffer = Buffer(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(qel::HashUtility::BytesCRC32Value(buffer));
    Finish(state);
}

void BM_Raw_IsalCrc32(benchmark::State& state) {
    const auto& buffer = Buffer(state.range(0));
    // A starting value of 0 begins a new checksum, as in the zlib call below, so both compute the
    // same CRC-32.
    for (auto _ : state) benchmark::DoNotOptimize(crc32_gzip_refl(0, buffer.data(), buffer.size()));
    Finish(state);
}

void BM_Raw_ZlibCrc32(benchmark::State& state) {
    const auto& buffer = Buffer(state.range(0));
    // crc32_z takes a size_t length, where plain crc32 takes a uInt.
    for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, buffer.data(), buffer.size()));
    Finish(state);
}

void BM_HashUtility_Md5(benchmark::State& state) {
    const auto& buffer = Buffer(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(qel::HashUtility::BytesMD5(buffer));
    Finish(state);
}

void BM_Raw_OpensslMd5(benchmark::State& state) { RawEvp(state, "MD5"); }

void BM_HashUtility_Sha1(benchmark::State& state) {
    const auto& buffer = Buffer(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(qel::HashUtility::BytesSHA1(buffer));
    Finish(state);
}

void BM_Raw_OpensslSha1(benchmark::State& state) { RawEvp(state, "SHA1"); }

}  // namespace

// At 4096 bytes the fixed cost per call weighs most; at 64 << 20 (67,108,864 bytes) throughput
// does. All the benchmarks use the same two sizes so that their rows compare directly.
BENCHMARK(BM_HashUtility_Crc32)->Arg(4096)->Arg(64 << 20);
BENCHMARK(BM_HashUtility_Crc32Value)->Arg(4096)->Arg(64 << 20);
BENCHMARK(BM_Raw_IsalCrc32)->Arg(4096)->Arg(64 << 20);
BENCHMARK(BM_Raw_ZlibCrc32)->Arg(4096)->Arg(64 << 20);
BENCHMARK(BM_HashUtility_Md5)->Arg(4096)->Arg(64 << 20);
BENCHMARK(BM_Raw_OpensslMd5)->Arg(4096)->Arg(64 << 20);
BENCHMARK(BM_HashUtility_Sha1)->Arg(4096)->Arg(64 << 20);
BENCHMARK(BM_Raw_OpensslSha1)->Arg(4096)->Arg(64 << 20);

BENCHMARK_MAIN();
