// The digest is OpenSSL's, which picks the processor's SHA instructions where there are
// any.
#include "Sha256.h"

#include <openssl/evp.h>

#include <new>

namespace mivo::cli {

// Keeps one OpenSSL context for the life of the object and restarts it for each new digest.
// HashingObserver feeds it the bytes it is handed and counts them alongside.
Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    if (!m_context)
        throw std::bad_alloc();
    Reset();
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256::Reset()
{
    // Fails only when OpenSSL cannot get memory.
    if (EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

void Sha256::Update(const uint8_t* data, size_t size)
{
    EVP_DigestUpdate(m_context, data, size);
}

std::string Sha256::HexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finishing leaves the context unfit for more data until it is initialised again, hence the
    // Reset below.
    EVP_DigestFinal_ex(m_context, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    Reset();
    return hex;
}

void HashingObserver::Bytes(const uint8_t* data, size_t size)
{
    m_hash.Update(data, size);
    m_bytes += static_cast<int64_t>(size);
}

void HashingObserver::Restart()
{
    // Hash and count restart together, so that both describe the same bytes.
    m_hash.Reset();
    m_bytes = 0;
}

std::shared_ptr<OutputObserver> MakeHashingObserver()
{
    return std::make_shared<HashingObserver>();
}

} // namespace mivo::cli
