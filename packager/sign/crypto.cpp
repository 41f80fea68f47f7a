// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/crypto.h"

#include <cstdarg>
#include <cstdio>
#include <gcrypt.h>
#include <mutex>

namespace bw::sis {

namespace {

// The library's notes (on Windows its entropy gatherer asks for disk statistics on every run)
// mean nothing to a user; its errors are passed on.
void logMessage(void*, int level, const char* format, va_list arguments) {
    // The levels are ordered numbers: information and warnings lie below GCRY_LOG_ERROR and are
    // dropped, while errors and the fatal levels above them reach stderr.
    if (level >= GCRY_LOG_ERROR) {
        std::fputs("libgcrypt: ", stderr);
        std::vfprintf(stderr, format, arguments);
    }
}

// The library wants one initialisation per process before any other call. Keys are read from
// ordinary files, so its locked secure memory would protect nothing and only warn.
void initialise() {
    static std::once_flag once;
    // The order matters. The log handler goes in first, so that messages from the start-up itself
    // pass through the filter. gcry_check_version is what sets the library up and must come before
    // the control calls, and INITIALIZATION_FINISHED closes the set-up, so secure memory has to be
    // disabled before it. call_once makes other threads wait until the whole block has run, so any
    // function here may call initialise() first at little cost.
    std::call_once(once, [] {
        gcry_set_log_handler(logMessage, nullptr);
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

// Without a default case a compiler can warn when an enumerator is added and not handled here; the
// return after the switch serves only values outside the enumeration.
int digestId(Digest algorithm) {
    switch (algorithm) {
    case Digest::Md5:
        return GCRY_MD_MD5;
    case Digest::Sha1:
        return GCRY_MD_SHA1;
    case Digest::Sha224:
        return GCRY_MD_SHA224;
    case Digest::Sha256:
        return GCRY_MD_SHA256;
    case Digest::Sha384:
        return GCRY_MD_SHA384;
    case Digest::Sha512:
        return GCRY_MD_SHA512;
    }
    return GCRY_MD_SHA1;
}

int cipherId(Cipher cipher) {
    switch (cipher) {
    case Cipher::Des:
        return GCRY_CIPHER_DES;
    case Cipher::DesEde3:
        return GCRY_CIPHER_3DES;
    case Cipher::Aes128:
        return GCRY_CIPHER_AES128;
    case Cipher::Aes192:
        return GCRY_CIPHER_AES192;
    case Cipher::Aes256:
        return GCRY_CIPHER_AES256;
    }
    return GCRY_CIPHER_AES128;
}

// Owners of the library's objects, so that every path releases them.
struct Mpi {
    // Null after default construction, until a caller stores a number here; the destructor accepts
    // null, so an early return needs no care. The library writes results only into an allocated
    // number, so one that is to receive a result gets gcry_mpi_new(0) first.
    gcry_mpi_t m = nullptr;
    Mpi() = default;
    explicit Mpi(const Bytes& bytes) {
        // An empty number is zero.
        gcry_mpi_scan(&m, GCRYMPI_FMT_USG, bytes.data(), bytes.size(), nullptr);
        // After this constructor m is never null, so the arithmetic and the S-expression builders
        // can use it unchecked.
        if (m == nullptr) {
            m = gcry_mpi_new(0);
        }
    }
    ~Mpi() { gcry_mpi_release(m); }
    Mpi(const Mpi&) = delete;
    Mpi& operator=(const Mpi&) = delete;
};

// Starts empty, and the builders fill it through &s. Copying is deleted because two owners would
// release the same list twice.
struct Sexp {
    gcry_sexp_t s = nullptr;
    ~Sexp() { gcry_sexp_release(s); }
    Sexp() = default;
    Sexp(const Sexp&) = delete;
    Sexp& operator=(const Sexp&) = delete;
};

// Prints twice: the first call, without a buffer, only reports the length, the second fills the
// bytes. The result has no leading zeros, so callers that need a fixed width must pad it
// themselves. A failure gives an empty result, the same form as zero.
Bytes bytesOf(gcry_mpi_t m) {
    std::size_t n = 0;
    if (gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &n, m) != 0) {
        return {};
    }
    Bytes out(n);
    if (n != 0 && gcry_mpi_print(GCRYMPI_FMT_USG, out.data(), n, &n, m) != 0) {
        return {};
    }
    out.resize(n);
    return out;
}

// The number named `name` inside an S-expression, or empty.
Bytes numberIn(gcry_sexp_t list, const char* name) {
    Sexp part;
    part.s = gcry_sexp_find_token(list, name, 0);
    if (part.s == nullptr) {
        return {};
    }
    Mpi m;
    // Element 0 of the list is the name itself and element 1 the value: in (s #1234#) the number
    // is 0x1234. The library returns a new number, which m then owns.
    m.m = gcry_sexp_nth_mpi(part.s, 1, GCRYMPI_FMT_USG);
    return m.m == nullptr ? Bytes{} : bytesOf(m.m);
}

std::string reason(gcry_error_t code) {
    return std::string(gcry_strsource(code)) + ": " + gcry_strerror(code);
}

// With the pkcs1 flag the library adds the algorithm identifier and the padding up to the modulus
// itself, so only the bare hash goes in. %b takes an int length followed by a pointer, hence the
// cast.
bool sha1Data(const std::uint8_t* data, std::size_t size, Sexp& out) {
    const Bytes hash = digest(Digest::Sha1, data, size);
    return gcry_sexp_build(&out.s, nullptr, "(data (flags pkcs1) (hash sha1 %b))",
                           static_cast<int>(hash.size()), hash.data()) == 0;
}

// DSA signs the hash as a plain number: the raw flag means no padding is put around it. Signing
// and verifying both build their input here, so the two cannot drift apart.
bool dsaHashData(const std::uint8_t* data, std::size_t size, Sexp& out) {
    Mpi hash(digest(Digest::Sha1, data, size));
    return gcry_sexp_build(&out.s, nullptr, "(data (flags raw) (value %m))", hash.m) == 0;
}

bool dsaKey(const DsaNumbers& key, bool secret, Sexp& out) {
    Mpi p(key.p), q(key.q), g(key.g), x(key.x);
    // A key without y gets it computed from g, x and p, so such a key must carry x even when only
    // the public half is built.
    Mpi y(key.y.empty() ? dsaPublicOf(key) : key.y);
    if (secret) {
        return gcry_sexp_build(&out.s, nullptr,
                               "(private-key (dsa (p %m) (q %m) (g %m) (y %m) (x %m)))", p.m, q.m,
                               g.m, y.m, x.m) == 0;
    }
    return gcry_sexp_build(&out.s, nullptr, "(public-key (dsa (p %m) (q %m) (g %m) (y %m)))", p.m,
                           q.m, g.m, y.m) == 0;
}

// Works in place on whole blocks and knows nothing of padding; encryptCbc adds it before the call
// and decryptCbc removes it after.
bool cbc(Cipher cipher, const Bytes& key, const Bytes& iv, Bytes& buffer, bool encrypt) {
    initialise();
    // Checked before anything is opened: a 3DES key must have 24 bytes with an 8-byte IV, an
    // AES-128 key 16 bytes with a 16-byte IV, and the buffer must end on a block boundary.
    if (key.size() != cipherKeyLength(cipher) || iv.size() != cipherBlockLength(cipher) ||
        buffer.size() % cipherBlockLength(cipher) != 0) {
        return false;
    }
    gcry_cipher_hd_t handle = nullptr;
    if (gcry_cipher_open(&handle, cipherId(cipher), GCRY_CIPHER_MODE_CBC, 0) != 0) {
        return false;
    }
    bool ok = gcry_cipher_setkey(handle, key.data(), key.size()) == 0 &&
              gcry_cipher_setiv(handle, iv.data(), iv.size()) == 0;
    if (ok && !buffer.empty()) {
        // A null input with length 0 tells the library to read from and write to the same buffer.
        ok = (encrypt ? gcry_cipher_encrypt(handle, buffer.data(), buffer.size(), nullptr, 0)
                      : gcry_cipher_decrypt(handle, buffer.data(), buffer.size(), nullptr, 0)) == 0;
    }
    gcry_cipher_close(handle);
    return ok;
}

} // namespace

Bytes digest(Digest algorithm, const std::uint8_t* data, std::size_t size) {
    initialise();
    // The library writes exactly as many bytes as the algorithm's digest has, without being told
    // the size, so the buffer must be sized from the same algorithm.
    Bytes out(digestLength(algorithm));
    gcry_md_hash_buffer(digestId(algorithm), out.data(), data, size);
    return out;
}

std::size_t digestLength(Digest algorithm) {
    return gcry_md_get_algo_dlen(digestId(algorithm));
}

bool pbkdf2(Digest prf, std::string_view passphrase, const Bytes& salt, unsigned long iterations,
            std::size_t keyLength, Bytes& key) {
    initialise();
    if (iterations == 0 || keyLength == 0) {
        return false;
    }
    // The key gets its full size before the library writes into it. When the derivation then
    // fails, it still has keyLength bytes, so only the return value tells whether it may be used.
    key.assign(keyLength, 0);
    return gcry_kdf_derive(passphrase.data(), passphrase.size(), GCRY_KDF_PBKDF2, digestId(prf),
                           salt.data(), salt.size(), iterations, keyLength, key.data()) == 0;
}

std::size_t cipherKeyLength(Cipher cipher) {
    switch (cipher) {
    case Cipher::Des:
        return 8;
    case Cipher::DesEde3:
        return 24;
    case Cipher::Aes128:
        return 16;
    case Cipher::Aes192:
        return 24;
    case Cipher::Aes256:
        return 32;
    }
    return 0;
}

std::size_t cipherBlockLength(Cipher cipher) {
    return cipher == Cipher::Des || cipher == Cipher::DesEde3 ? 8 : 16;
}

bool decryptCbc(Cipher cipher, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out) {
    // The copy is what cbc decrypts in place. On a false return it may hold the input or bytes
    // with bad padding, so callers must not use it then.
    out = in;
    if (in.empty() || !cbc(cipher, key, iv, out, false)) {
        return false;
    }
    // The last byte says how many padding bytes there are, and each of them has that same value.
    // With 8-byte blocks, five bytes of text end in 03 03 03; pad is 3 and the result shrinks from
    // 8 to 5 bytes. Zero or more than a block cannot come from encryptCbc.
    const std::size_t pad = out.back();
    if (pad == 0 || pad > cipherBlockLength(cipher) || pad > out.size()) {
        return false;
    }
    for (std::size_t i = out.size() - pad; i < out.size(); ++i) {
        if (out[i] != pad) {
            return false;
        }
    }
    out.resize(out.size() - pad);
    return true;
}

bool encryptCbc(Cipher cipher, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out) {
    const std::size_t block = cipherBlockLength(cipher);
    // Between 1 and a whole block, never 0, so that the last byte is always padding and can be
    // read back. With 16-byte blocks, 20 bytes get 12 more, and 16 bytes get a full block of 16.
    const std::size_t pad = block - in.size() % block;
    out = in;
    out.insert(out.end(), pad, static_cast<std::uint8_t>(pad));
    return cbc(cipher, key, iv, out, true);
}

void randomBytes(std::uint8_t* into, std::size_t count) {
    initialise();
    gcry_randomize(into, count, GCRY_STRONG_RANDOM);
}

bool rsaSignSha1(const RsaNumbers& key, const std::uint8_t* data, std::size_t size,
                 Bytes& signature, std::string& error) {
    initialise();
    Mpi n(key.n), e(key.e), d(key.d);
    Sexp secret;
    gcry_error_t code = 0;
    if (!key.p.empty() && !key.q.empty()) {
        // The library's CRT form wants p < q and u = p^-1 mod q; PKCS#1 keys mostly have
        // p > q, which gives wrong signatures now and then.
        Mpi first(key.p), second(key.q);
        // Swapping the primes is enough, as n, e and d do not depend on their order. For p = 11
        // and q = 7 the library gets p = 7, q = 11 and u = 8, since 7 * 8 = 56 = 5 * 11 + 1.
        const bool swap = gcry_mpi_cmp(first.m, second.m) > 0;
        Mpi p(swap ? key.q : key.p), q(swap ? key.p : key.q), u;
        u.m = gcry_mpi_new(0);
        // gcry_mpi_invm returns 0 when there is no inverse, unlike the calls where 0 means
        // success. Two different primes always have one, so this catches numbers that are not.
        if (gcry_mpi_invm(u.m, p.m, q.m) == 0) {
            error = "the key's primes have no inverse";
            return false;
        }
        code = gcry_sexp_build(&secret.s, nullptr,
                               "(private-key (rsa (n %m) (e %m) (d %m) (p %m) (q %m) (u %m)))", n.m,
                               e.m, d.m, p.m, q.m, u.m);
    } else {
        code = gcry_sexp_build(&secret.s, nullptr, "(private-key (rsa (n %m) (e %m) (d %m)))", n.m,
                               e.m, d.m);
    }
    Sexp hash, result;
    if (code != 0 || !sha1Data(data, size, hash)) {
        error = "cannot take the key: " + reason(code);
        return false;
    }
    code = gcry_pk_sign(&result.s, hash.s, secret.s);
    if (gcry_err_code(code) == GPG_ERR_BAD_SIGNATURE) {
        // The library checks what it made: the numbers of the key do not fit together.
        error = "the signature made with this key does not verify: the key is damaged";
        return false;
    }
    if (code != 0) {
        error = "cannot sign: " + reason(code);
        return false;
    }
    signature = numberIn(result.s, "s");
    // The width comes from the bit length and not from key.n.size(), so leading zero bytes in the
    // modulus do not widen the signature.
    const std::size_t width = (bitLength(key.n) + 7) / 8;
    if (signature.empty() || signature.size() > width) {
        error = "cannot sign: the library gave no signature";
        return false;
    }
    // The library's number lost its leading zeros, but a PKCS#1 signature is as long as the
    // modulus. With a 2048-bit key the width is 256; a number of 255 bytes gets one zero in front.
    signature.insert(signature.begin(), width - signature.size(), 0);
    return true;
}

// The signature is read as a number, so the leading zeros rsaSignSha1 puts in do no harm. False
// stands both for a signature that does not match and for numbers the library will not take.
bool rsaVerifySha1(const Bytes& n, const Bytes& e, const std::uint8_t* data, std::size_t size,
                   const Bytes& signature) {
    initialise();
    Mpi nm(n), em(e), sm(signature);
    Sexp publicKey, hash, sig;
    if (gcry_sexp_build(&publicKey.s, nullptr, "(public-key (rsa (n %m) (e %m)))", nm.m, em.m) !=
            0 ||
        gcry_sexp_build(&sig.s, nullptr, "(sig-val (rsa (s %m)))", sm.m) != 0 ||
        !sha1Data(data, size, hash)) {
        return false;
    }
    return gcry_pk_verify(sig.s, hash.s, publicKey.s) == 0;
}

bool dsaSignSha1(const DsaNumbers& key, const std::uint8_t* data, std::size_t size, Bytes& r,
                 Bytes& s, std::string& error) {
    initialise();
    Sexp secret, hash, result;
    if (!dsaKey(key, true, secret) || !dsaHashData(data, size, hash)) {
        error = "cannot take the DSA key";
        return false;
    }
    const gcry_error_t code = gcry_pk_sign(&result.s, hash.s, secret.s);
    if (code != 0) {
        error = "cannot sign: " + reason(code);
        return false;
    }
    // Both numbers come back without leading zeros, so r and s can differ in length from one
    // signature to the next.
    r = numberIn(result.s, "r");
    s = numberIn(result.s, "s");
    if (r.empty() || s.empty()) {
        error = "cannot sign: the library gave no signature";
        return false;
    }
    return true;
}

bool dsaVerifySha1(const DsaNumbers& key, const std::uint8_t* data, std::size_t size,
                   const Bytes& r, const Bytes& s) {
    initialise();
    Sexp publicKey, hash, sig;
    Mpi rm(r), sm(s);
    if (!dsaKey(key, false, publicKey) || !dsaHashData(data, size, hash) ||
        gcry_sexp_build(&sig.s, nullptr, "(sig-val (dsa (r %m) (s %m)))", rm.m, sm.m) != 0) {
        return false;
    }
    return gcry_pk_verify(sig.s, hash.s, publicKey.s) == 0;
}

Bytes dsaPublicOf(const DsaNumbers& key) {
    initialise();
    Mpi p(key.p), g(key.g), x(key.x), y;
    // The modulus must not be zero, as the power below is reduced by it. Otherwise, with p = 23, g
    // = 4 and x = 3, the result is 64 mod 23 = 18.
    if (gcry_mpi_cmp_ui(p.m, 0) == 0) {
        return {};
    }
    y.m = gcry_mpi_new(0);
    gcry_mpi_powm(y.m, g.m, x.m, p.m);
    return bytesOf(y.m);
}

bool dsaNumbersSound(const DsaNumbers& key) {
    initialise();
    Mpi p(key.p), q(key.q), g(key.g), x(key.x), one(Bytes{1}), rest, check;
    // gcry_prime_check returns 0 for a prime. The cheap size comparisons come along here: q below
    // p, and g strictly between 1 and p.
    if (gcry_prime_check(p.m, 0) != 0 || gcry_prime_check(q.m, 0) != 0 ||
        gcry_mpi_cmp(q.m, p.m) >= 0 || gcry_mpi_cmp(g.m, one.m) <= 0 ||
        gcry_mpi_cmp(g.m, p.m) >= 0) {
        return false;
    }
    rest.m = gcry_mpi_new(0);
    check.m = gcry_mpi_new(0);
    // q must divide p - 1, or no element of order q exists. With p = 23 and q = 11, 22 mod 11 is 0
    // and the check passes.
    gcry_mpi_sub(check.m, p.m, one.m);
    gcry_mpi_mod(rest.m, check.m, q.m);
    if (gcry_mpi_cmp_ui(rest.m, 0) != 0) {
        return false;
    }
    // As q is prime and g is not 1, g^q mod p = 1 means that the order of g is exactly q. With p =
    // 23, q = 11 and g = 4, 4^11 mod 23 is 1.
    gcry_mpi_powm(check.m, g.m, q.m, p.m);
    if (gcry_mpi_cmp_ui(check.m, 1) != 0) {
        return false;
    }
    return key.x.empty() || (gcry_mpi_cmp_ui(x.m, 0) > 0 && gcry_mpi_cmp(x.m, q.m) < 0);
}

bool rsaGenerate(unsigned bits, RsaPrivateNumbers& key, std::string& error) {
    initialise();
    Sexp parameters, pair;
    // In the library's text form a string is preceded by its length, so the digits are counted
    // first: 2048 bits become "4:2048", just as the exponent is "5:65537".
    const std::string text = "(genkey (rsa (nbits " + std::to_string(std::to_string(bits).size()) +
                             ":" + std::to_string(bits) + ") (rsa-use-e 5:65537)))";
    gcry_error_t code = gcry_sexp_new(&parameters.s, text.data(), text.size(), 1);
    if (code == 0) {
        code = gcry_pk_genkey(&pair.s, parameters.s);
    }
    if (code != 0) {
        error = "cannot make an RSA key: " + reason(code);
        return false;
    }
    Sexp secret;
    // The generated pair holds a public and a private list, and both have n and e. Searching
    // inside the private one gets all five numbers from the same place.
    secret.s = gcry_sexp_find_token(pair.s, "private-key", 0);
    if (secret.s == nullptr) {
        error = "cannot make an RSA key: the library gave no private key";
        return false;
    }
    RsaNumbers& k = key.numbers;
    k.n = numberIn(secret.s, "n");
    k.e = numberIn(secret.s, "e");
    k.d = numberIn(secret.s, "d");
    k.p = numberIn(secret.s, "p");
    k.q = numberIn(secret.s, "q");
    Mpi p(k.p), q(k.q), d(k.d), one(Bytes{1}), pm1, qm1, dp, dq, qi;
    pm1.m = gcry_mpi_new(0);
    qm1.m = gcry_mpi_new(0);
    dp.m = gcry_mpi_new(0);
    dq.m = gcry_mpi_new(0);
    qi.m = gcry_mpi_new(0);
    gcry_mpi_sub(pm1.m, p.m, one.m);
    gcry_mpi_sub(qm1.m, q.m, one.m);
    // PKCS#1 stores d mod (p - 1), d mod (q - 1) and the inverse of q modulo p. The last is the
    // other way round from the u that rsaSignSha1 gives the library, so it is computed here for p
    // and q as they are stored.
    gcry_mpi_mod(dp.m, d.m, pm1.m);
    gcry_mpi_mod(dq.m, d.m, qm1.m);
    if (gcry_mpi_invm(qi.m, q.m, p.m) == 0) {
        error = "cannot make an RSA key: its primes have no inverse";
        return false;
    }
    key.dp = bytesOf(dp.m);
    key.dq = bytesOf(dq.m);
    key.qInverse = bytesOf(qi.m);
    return true;
}

std::size_t bitLength(const Bytes& number) {
    std::size_t i = 0;
    while (i < number.size() && number[i] == 0) {
        ++i;
    }
    if (i == number.size()) {
        return 0;
    }
    // Starts from all bits of the bytes left and takes one off for each leading zero bit of the
    // first. For 00 01 00 two bytes remain, 16 bits, and 01 has seven zeros in front: 9. The loop
    // ends because that byte is not zero.
    std::size_t bits = (number.size() - i) * 8;
    for (std::uint8_t top = number[i]; (top & 0x80) == 0;
         top = static_cast<std::uint8_t>(top << 1)) {
        --bits;
    }
    return bits;
}

} // namespace bw::sis
