// SHA-256 through OpenSSL's libcrypto, and an observer that hashes an output file as it
// is written.
#pragma once

#include "OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace mivo::cli {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Reset();
    void Update(const uint8_t* data, size_t size);
    // 64 lowercase hex digits; the hash starts again afterwards.
    std::string HexDigest();

private:
    evp_md_ctx_st* m_context;
};

// The checksum and the length of what an OutputFile wrote.
class HashingObserver final : public OutputObserver {
public:
    void Bytes(const uint8_t* data, size_t size) override;
    void Restart() override;

    int64_t ByteCount() const { return m_bytes; }
    std::string HexDigest() { return m_hash.HexDigest(); }

private:
    Sha256 m_hash;
    int64_t m_bytes = 0;
};

std::shared_ptr<OutputObserver> MakeHashingObserver();

} // namespace mivo::cli
