/*
 * Implements the Blowfish block cipher on 32-bit halves and applies it to buffers in ECB, CBC, CFB
 * or OFB mode. Setting a key rebuilds the subkeys p_ and the four boxes s_ from the initial
 * tables. setKeyText hashes a text with SHA-384 and keys with its hex form, while setKeyBytes
 * mixes raw bytes in.
 */
#include "format/cipher/blowfish.h"

#include <cstring>

#include "format/cipher/sha384.h"

namespace nxr {
namespace {

// The 18 initial subkeys, followed by the four 256-word boxes, in the order that reset copies
// them.
constexpr uint32_t kInitialTables[18 + 4 * 256] = {
#include "format/cipher/blowfish_tables.inc"
};

uint32_t loadBigEndian(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

void storeBigEndian(uint32_t word, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(word >> 24);
  bytes[1] = static_cast<uint8_t>(word >> 16);
  bytes[2] = static_cast<uint8_t>(word >> 8);
  bytes[3] = static_cast<uint8_t>(word);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is lowered, so lowerName must be lower case: "CbC" matches "cbc", but "cbcx" does
// not because its text has not ended.
bool equalsIgnoringCase(const char* text, const char* lowerName) {
  for (; *lowerName; ++text, ++lowerName) {
    if (lowerAscii(*text) != *lowerName) return false;
  }
  return *text == '\0';
}

void xorBlock(uint8_t* target, const uint8_t* source) {
  for (size_t i = 0; i < BlowfishCipher::kBlockSize; ++i) target[i] ^= source[i];
}

}  // namespace

void BlowfishCipher::reset() {
  std::memcpy(p_.data(), kInitialTables, sizeof(p_));
  for (size_t box = 0; box < 4; ++box) {
    std::memcpy(s_[box].data(), kInitialTables + 18 + 256 * box, sizeof(s_[box]));
  }
}

bool BlowfishCipher::setKeyText(std::string_view text) {
  reset();
  Sha384Digest digest;
  if (!sha384(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest)) {
    // No key can be made; the tables stay at their initial values rather than a wrong key.
    return false;
  }
  static constexpr char kHexDigits[] = "0123456789abcdef";
  // Two lower-case hex digits per digest byte, then a zero byte that is passed as part of the key.
  uint8_t key[2 * sizeof(digest) + 1];
  for (size_t i = 0; i < digest.size(); ++i) {
    key[2 * i] = static_cast<uint8_t>(kHexDigits[digest[i] >> 4]);
    key[2 * i + 1] = static_cast<uint8_t>(kHexDigits[digest[i] & 0x0F]);
  }
  key[sizeof(key) - 1] = 0;
  setKeyBytes(key, sizeof(key));
  // Clears the key from the stack once it has been mixed into the tables.
  std::memset(key, 0, sizeof(key));
  return true;
}

void BlowfishCipher::setKeyBytes(const uint8_t* key, size_t length) {
  reset();
  if (key == nullptr || length == 0) return;
  size_t index = 0;
  for (uint32_t& subkey : p_) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
      // Key bytes are taken cyclically: a 3-byte key abc gives the words a b c a, then b c a b.
      word = (word << 8) | key[index];
      index = (index + 1) % length;
    }
    subkey ^= word;
  }
  uint32_t left = 0;
  uint32_t right = 0;
  // Encrypts a running block that starts at zero and stores it over the tables pair by pair. Each
  // encryption already uses the entries replaced before it, so this order is part of the key
  // schedule.
  for (size_t i = 0; i < p_.size(); i += 2) {
    encryptWords(left, right);
    p_[i] = left;
    p_[i + 1] = right;
  }
  for (auto& box : s_) {
    for (size_t i = 0; i < box.size(); i += 2) {
      encryptWords(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

uint32_t BlowfishCipher::feistel(uint32_t x) const {
  // The additions wrap modulo 2^32, and the top byte of x indexes the first box.
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void BlowfishCipher::encryptWords(uint32_t& left, uint32_t& right) const {
  uint32_t l = left ^ p_[0];
  uint32_t r = right;
  // Each pass runs two rounds, sixteen in all, with subkeys 1 to 16; the halves are swapped on
  // output.
  for (size_t i = 1; i <= 16; i += 2) {
    r ^= feistel(l) ^ p_[i];
    l ^= feistel(r) ^ p_[i + 1];
  }
  r ^= p_[17];
  left = r;
  right = l;
}

void BlowfishCipher::decryptWords(uint32_t& left, uint32_t& right) const {
  uint32_t l = left ^ p_[17];
  uint32_t r = right;
  // These are the same rounds with the subkeys reversed; i steps 16, 14, ..., 2 and the loop ends
  // when it reaches 0.
  for (size_t i = 16; i >= 1; i -= 2) {
    r ^= feistel(l) ^ p_[i];
    l ^= feistel(r) ^ p_[i - 1];
  }
  r ^= p_[0];
  left = r;
  right = l;
}

void BlowfishCipher::encryptBlock(uint8_t* block) const {
  uint32_t left = loadBigEndian(block);
  uint32_t right = loadBigEndian(block + 4);
  encryptWords(left, right);
  storeBigEndian(left, block);
  storeBigEndian(right, block + 4);
}

void BlowfishCipher::decryptBlock(uint8_t* block) const {
  uint32_t left = loadBigEndian(block);
  uint32_t right = loadBigEndian(block + 4);
  decryptWords(left, right);
  storeBigEndian(left, block);
  storeBigEndian(right, block + 4);
}

int32_t BlowfishCipher::encryptBuffer(uint8_t* buffer, size_t length, const char* mode,
                                      const uint8_t* iv) const {
  return processBuffer(buffer, length, mode, iv, true);
}

int32_t BlowfishCipher::decryptBuffer(uint8_t* buffer, size_t length, const char* mode,
                                      const uint8_t* iv) const {
  return processBuffer(buffer, length, mode, iv, false);
}

int32_t BlowfishCipher::processBuffer(uint8_t* buffer, size_t length, const char* modeText,
                                      const uint8_t* iv, bool encrypt) const {
  // Checks run in this order, so a null buffer reports kNoBuffer even when length and mode are
  // also bad. A length of zero passes and returns kDone untouched.
  if (buffer == nullptr) return kNoBuffer;
  if (length % kBlockSize != 0) return kBadLength;
  if (modeText == nullptr) return kNoMode;
  Mode mode;
  if (equalsIgnoringCase(modeText, "ecb")) {
    mode = Mode::kEcb;
  } else if (equalsIgnoringCase(modeText, "cbc")) {
    mode = Mode::kCbc;
  } else if (equalsIgnoringCase(modeText, "cfb")) {
    mode = Mode::kCfb;
  } else if (equalsIgnoringCase(modeText, "ofb")) {
    mode = Mode::kOfb;
  } else {
    return kUnknownMode;
  }

  uint8_t reg[kBlockSize] = {};
  // Without an iv the chaining register starts as zero.
  if (iv != nullptr) std::memcpy(reg, iv, kBlockSize);
  for (uint8_t* block = buffer; block != buffer + length; block += kBlockSize) {
    switch (mode) {
      case Mode::kEcb:
        encrypt ? encryptBlock(block) : decryptBlock(block);
        break;
      case Mode::kCbc:
        if (encrypt) {
          xorBlock(block, reg);
          encryptBlock(block);
          std::memcpy(reg, block, kBlockSize);
        } else {
          // The ciphertext is saved before decrypting in place, because it becomes the next
          // block's register.
          uint8_t kept[kBlockSize];
          std::memcpy(kept, block, kBlockSize);
          decryptBlock(block);
          xorBlock(block, reg);
          std::memcpy(reg, kept, kBlockSize);
        }
        break;
      case Mode::kCfb: {
        uint8_t input[kBlockSize];
        std::memcpy(input, block, kBlockSize);
        encryptBlock(reg);
        xorBlock(block, reg);
        // The register always becomes the ciphertext: the output when encrypting, the saved input
        // when decrypting.
        std::memcpy(reg, encrypt ? block : input, kBlockSize);
        break;
      }
      case Mode::kOfb:
        // The register is encrypted over and over, independent of the data, so encrypting and
        // decrypting are the same operation.
        encryptBlock(reg);
        xorBlock(block, reg);
        break;
    }
  }
  // Clears the register, which holds the iv or keystream, before returning.
  std::memset(reg, 0, sizeof(reg));
  return kDone;
}

}  // namespace nxr
