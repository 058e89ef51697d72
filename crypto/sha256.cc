// The only file that talks to libcrypto.
#include "crypto/sha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include "base/hex.h"

namespace crypto {
namespace {

// Entry points looked up at run time; the OpenSSL header supplies only the types, so nothing here
// needs libcrypto at link time.
struct Library {
  EVP_MD_CTX* (*ctx_new)();
  void (*ctx_free)(EVP_MD_CTX*);
  const EVP_MD* (*sha256)();
  int (*init)(EVP_MD_CTX*, const EVP_MD*, ENGINE*);
  int (*update)(EVP_MD_CTX*, const void*, size_t);
  int (*final)(EVP_MD_CTX*, unsigned char*, unsigned int*);
};

// Loads libcrypto once; nullptr when it or one of its functions is missing.
const Library* Load() {
  // The static runs the lambda once, even with several threads, and keeps a nullptr result too: a
  // failed load is not tried again.
  static const Library* lib = []() -> const Library* {
    void* h = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!h) h = dlopen("libcrypto.so", RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    auto* l = new Library;
    bool ok = true;
    auto get = [&](auto& fn, const char* name) {
      // fn is deduced as a reference, which must be stripped to get the pointer type for the cast.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
      ok = ok && fn != nullptr;
    };
    get(l->ctx_new, "EVP_MD_CTX_new");
    get(l->ctx_free, "EVP_MD_CTX_free");
    get(l->sha256, "EVP_sha256");
    get(l->init, "EVP_DigestInit_ex");
    get(l->update, "EVP_DigestUpdate");
    get(l->final, "EVP_DigestFinal_ex");
    if (!ok) {
      delete l;
      return nullptr;
    }
    // The handle stays open, as these pointers are valid only while the library is loaded.
    return l;
  }();
  return lib;
}

}  // namespace

base::StatusOr<std::unique_ptr<Sha256>> Sha256::New() {
  const Library* lib = Load();
  if (!lib) {
    return base::Status::Error(
        "cannot compute SHA-256: libcrypto (OpenSSL) could not be loaded");
  }
  std::unique_ptr<Sha256> s(new Sha256);
  EVP_MD_CTX* ctx = lib->ctx_new();
  // A context that fails to initialise is freed here, because ctx_ is still null and the
  // destructor would skip it.
  if (!ctx || lib->init(ctx, lib->sha256(), nullptr) != 1) {
    if (ctx) lib->ctx_free(ctx);
    return base::Status::Error("cannot compute SHA-256: libcrypto failed");
  }
  s->ctx_ = ctx;
  return s;
}

Sha256::~Sha256() {
  // A non-null ctx_ means that New got a library, so Load() cannot return nullptr here.
  if (ctx_) Load()->ctx_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Sha256::Update(std::string_view data) {
  Load()->update(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size());
}

std::string Sha256::HexDigest() {
  unsigned char md[32];
  unsigned int len = 0;
  Load()->final(static_cast<EVP_MD_CTX*>(ctx_), md, &len);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    // High half first, and both halves even when zero: 0x0f gives "0f", so 32 bytes make 64
    // digits.
    hex += base::kLowerHexDigits[md[i] >> 4];
    hex += base::kLowerHexDigits[md[i] & 15];
  }
  return hex;
}

}  // namespace crypto
