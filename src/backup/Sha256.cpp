/*
 * Feeds bytes to an OpenSSL digest context that the constructor starts, add() extends and result()
 * finishes; move assignment swaps contexts, so the one replaced is freed by the other object's
 * destructor.
 */
#include "backup/Sha256.h"

#include <openssl/evp.h>
#include <utility>

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr);
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(m_ctx);
}

Sha256 &Sha256::operator=(Sha256 &&other) noexcept {
    std::swap(m_ctx, other.m_ctx);
    return *this;
}

void Sha256::add(const char *data, qint64 size) {
    EVP_DigestUpdate(m_ctx, data, size_t(size));
}

QByteArray Sha256::result() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_ctx, digest, &length);
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}
