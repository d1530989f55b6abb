#pragma once
#include <QByteArray>

// SHA-256 of a stream of bytes. OpenSSL's, for its speed: it uses the processor's SHA
// instructions, several times faster than Qt's own SHA-256 on a folder of gigabytes of photos.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    Sha256 &operator=(Sha256 &&other) noexcept;

    void add(const char *data, qint64 size);
    QByteArray result(); // 32 bytes; the object is done with after this

private:
    struct evp_md_ctx_st *m_ctx = nullptr;
};
