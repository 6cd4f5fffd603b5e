// SHA-256, AES-128-ECB and Base64 over mbedTLS, and random bytes from the kernel.

#include "corvel_osal.h"
#include "osal_log.h"

#include <mbedtls/aes.h>
#include <mbedtls/base64.h>
#include <mbedtls/sha256.h>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Puts mbedTLS digests, block cipher and Base64, and reads from the kernel's random device, behind
// C functions that report a status code. Arguments are checked before any work starts, and no
// state outlives a call: library contexts sit on the stack and the random descriptor is closed
// before returning. Both AES entry points share one helper and differ only in the mode they pass.
// Library error numbers are not returned; they become a general error.
constexpr int kRandomAttempts = 11;
// Inclusive limit: a request for 65535 bytes is served and one for 65536 is refused.
constexpr uint32_t kRandomMax = 65535;

// Ties the context to a scope, so the early error returns of the hash function release it too.
struct Sha256Context {
    mbedtls_sha256_context context;
    Sha256Context() { mbedtls_sha256_init(&context); }
    ~Sha256Context() { mbedtls_sha256_free(&context); }
};

// Same scope rule for AES; freeing also wipes the expanded key from the stack.
struct AesContext {
    mbedtls_aes_context context;
    AesContext() { mbedtls_aes_init(&context); }
    ~AesContext() { mbedtls_aes_free(&context); }
};

// Processes exactly one 16-byte block under a 16-byte key, without padding or chaining. Longer
// data needs one call per block, and equal blocks give equal output.
corvelOsal_status_t aesBlock(const uint8_t* key, const uint8_t* input, uint8_t* output, int mode) {
    if (key == nullptr || input == nullptr || output == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    AesContext aes;
    // Decryption uses a different key schedule from encryption, so the schedule chosen here must
    // match the mode given to the cipher call below.
    int result = mode == MBEDTLS_AES_ENCRYPT ? mbedtls_aes_setkey_enc(&aes.context, key, 128)
                                             : mbedtls_aes_setkey_dec(&aes.context, key, 128);
    if (result != 0 || mbedtls_aes_crypt_ecb(&aes.context, mode, input, output) != 0) {
        return CORVEL_OSAL_ERR_GENERAL;
    }
    return CORVEL_OSAL_OK;
}

} // namespace

extern "C" {

corvelOsal_status_t corvelOsal_sha256(const uint8_t* data, uint32_t length, uint8_t* digest) {
    if (data == nullptr || digest == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // An empty message is refused, although SHA-256 itself defines a digest for it.
    if (length == 0) {
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    Sha256Context sha;
    int result = mbedtls_sha256_starts_ret(&sha.context, 0 /* SHA-256, not SHA-224 */);
    if (result != 0) {
        CORVEL_OSAL_LOGE("mbedtls_sha256_starts_ret() failed. err = %d", result);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    result = mbedtls_sha256_update_ret(&sha.context, data, length);
    if (result != 0) {
        CORVEL_OSAL_LOGE("mbedtls_sha256_update_ret() failed. err = %d", result);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    // Writes 32 bytes, which the caller's digest buffer must have room for.
    result = mbedtls_sha256_finish_ret(&sha.context, digest);
    if (result != 0) {
        CORVEL_OSAL_LOGE("mbedtls_sha256_finish_ret() failed. err = %d", result);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_aesEcbEncrypt(const uint8_t* key, const uint8_t* input,
                                             uint8_t* output) {
    return aesBlock(key, input, output, MBEDTLS_AES_ENCRYPT);
}

corvelOsal_status_t corvelOsal_aesEcbDecrypt(const uint8_t* key, const uint8_t* input,
                                             uint8_t* output) {
    return aesBlock(key, input, output, MBEDTLS_AES_DECRYPT);
}

corvelOsal_status_t corvelOsal_base64Encode(uint8_t* destination, size_t destination_size,
                                            const uint8_t* source, size_t source_length,
                                            size_t* written_pointer) {
    if (destination == nullptr || source == nullptr || written_pointer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    size_t written = 0;
    // The destination needs room for a terminating zero that the count leaves out: 3 source bytes
    // need 5 bytes of space and report 4 written. If the space is too small, the count reports the
    // size needed, which is why it is passed on even on failure.
    int result = mbedtls_base64_encode(destination, destination_size, &written, source, source_length);
    *written_pointer = written;
    return result == 0 ? CORVEL_OSAL_OK : CORVEL_OSAL_ERR_GENERAL;
}

corvelOsal_status_t corvelOsal_base64Decode(uint8_t* destination, size_t destination_size,
                                            const uint8_t* source, size_t source_length,
                                            size_t* written_pointer) {
    if (destination == nullptr || source == nullptr || written_pointer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    size_t written = 0;
    // No terminator is added: 4 characters without padding give 3 bytes.
    int result = mbedtls_base64_decode(destination, destination_size, &written, source, source_length);
    *written_pointer = written;
    if (result != 0) {
        CORVEL_OSAL_LOGE("mbedtls_base64_decode() failed. err = %d", result);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_randomGet(uint8_t* buffer, uint32_t size) {
    if (buffer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    if (size == 0 || size > kRandomMax) {
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return CORVEL_OSAL_ERR_GENERAL;
    }
    uint32_t filled = 0;
    int failures = 0;
    while (filled < size) {
        ssize_t n = read(fd, buffer + filled, size - filled);
        // Any progress resets the count, so only 11 fruitless reads in a row give up; an end of
        // file counts like an error. On that failure the buffer may already be partly filled.
        if (n > 0) {
            filled += static_cast<uint32_t>(n);
            failures = 0;
        } else if (++failures >= kRandomAttempts) {
            close(fd);
            return CORVEL_OSAL_ERR_GENERAL;
        }
    }
    close(fd);
    return CORVEL_OSAL_OK;
}

} // extern "C"
