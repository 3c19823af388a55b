/*
 * Computes a SHA-384 digest in one call through the platform's own service. On Windows, a
 * verify-only CryptoAPI provider and a hash object are acquired for each call and released by
 * their wrappers' destructors, and the input is fed to the hash in pieces. Elsewhere a single
 * EVP_Digest call does the work. Either path returns true only when the service succeeds and
 * reports exactly 48 bytes written.
 */
#include "format/cipher/sha384.h"

#ifdef _WIN32
// The CryptoAPI header needs windows.h before it.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on
#else
#include <openssl/evp.h>
#endif

namespace nxr {

#ifdef _WIN32

namespace {

// Handle 0 marks a failed acquisition, and the destructor releases only a nonzero handle.
class CryptProvider {
 public:
  CryptProvider() {
    if (!CryptAcquireContextW(&handle_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
      handle_ = 0;
    }
  }
  ~CryptProvider() {
    if (handle_) CryptReleaseContext(handle_, 0);
  }
  CryptProvider(const CryptProvider&) = delete;
  CryptProvider& operator=(const CryptProvider&) = delete;
  HCRYPTPROV get() const { return handle_; }

 private:
  HCRYPTPROV handle_ = 0;
};

class CryptHash {
 public:
  // A zero provider skips creation, so a failed provider shows up as a zero hash handle, which
  // sha384 checks once.
  explicit CryptHash(HCRYPTPROV provider) {
    if (!provider || !CryptCreateHash(provider, CALG_SHA_384, 0, 0, &handle_)) handle_ = 0;
  }
  ~CryptHash() {
    if (handle_) CryptDestroyHash(handle_);
  }
  CryptHash(const CryptHash&) = delete;
  CryptHash& operator=(const CryptHash&) = delete;
  HCRYPTHASH get() const { return handle_; }

 private:
  HCRYPTHASH handle_ = 0;
};

}  // namespace

bool sha384(const uint8_t* data, size_t length, Sha384Digest& digest) {
  CryptProvider provider;
  CryptHash hash(provider.get());
  if (!hash.get()) return false;
  // CryptHashData takes a 32-bit length; longer inputs go in pieces.
  while (length > 0) {
    // For example, 0x50000000 bytes go in as a piece of 0x40000000 and then one of 0x10000000.
    DWORD piece = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
    if (!CryptHashData(hash.get(), data, piece, 0)) return false;
    data += piece;
    length -= piece;
  }
  // size goes in as the buffer's capacity of 48 and comes back as the count written; any other
  // count is treated as failure.
  DWORD size = static_cast<DWORD>(digest.size());
  return CryptGetHashParam(hash.get(), HP_HASHVAL, digest.data(), &size, 0) &&
         size == digest.size();
}

#else

bool sha384(const uint8_t* data, size_t length, Sha384Digest& digest) {
  unsigned int size = 0;
  // Both the return code and the written length must match.
  return EVP_Digest(data, length, digest.data(), &size, EVP_sha384(), nullptr) == 1 &&
         size == digest.size();
}

#endif

}  // namespace nxr
