// SHA-256 digests, from the system's OpenSSL libcrypto, which is loaded the
// first time a digest is asked for, so that runs that never need one do not
// pay for loading it.
#ifndef TPLFORGE_CRYPTO_SHA256_H_
#define TPLFORGE_CRYPTO_SHA256_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"

namespace crypto {

class Sha256 {
 public:
  // Fails when libcrypto cannot be loaded, with a message naming it.
  static base::StatusOr<std::unique_ptr<Sha256>> New();
  ~Sha256();

  void Update(std::string_view data);
  // The digest as 64 lower-case hexadecimal digits. Ends the computation.
  std::string HexDigest();

 private:
  Sha256() = default;
  void* ctx_ = nullptr;  // the library's digest context
};

}  // namespace crypto

#endif  // TPLFORGE_CRYPTO_SHA256_H_
