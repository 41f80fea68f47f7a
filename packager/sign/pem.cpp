// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/pem.h"

#include "packager/sis9/der.h"

#include <string_view>

namespace bw::sis {

namespace {

// Reads and writes PEM text and recognises PKCS#12 bundles. readPem walks the text line by line:
// labelOf finds the BEGIN and END lines, the lines between them go to the headers or into one
// string, and decodeBase64 turns that string into the block's bytes at the END line. writePem
// makes the same format from bytes, without headers, and uses the same alphabet as the decoder.
// The two looksLike functions only inspect the bytes, so a caller can choose a reader, or report
// pkcs12Refusal, before parsing anything.
constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    return s;
}

// The label of a "-----BEGIN X-----" or "-----END X-----" line, or false.
bool labelOf(std::string_view line, std::string_view start, std::string& label) {
    // The length test keeps the start and the closing dashes from sharing characters, and keeps
    // the label's length below from wrapping under zero. "-----BEGIN -----" passes with an empty
    // label.
    if (line.substr(0, start.size()) != start || line.size() < start.size() + kDashes.size() ||
        line.substr(line.size() - kDashes.size()) != kDashes) {
        return false;
    }
    label = std::string(line.substr(start.size(), line.size() - start.size() - kDashes.size()));
    return true;
}

// A digit's place in the alphabet is its six-bit value: 'A' gives 0, 'a' gives 26 and '/' gives
// 63. The loop stops at 64, so the zero byte that ends the literal never matches.
int value(char c) {
    for (int i = 0; i < 64; ++i) {
        if (kAlphabet[i] == c) {
            return i;
        }
    }
    return -1;
}

} // namespace

std::string PemBlock::header(const std::string& name) const {
    for (const auto& [key, text] : headers) {
        if (key == name) {
            return text;
        }
    }
    return {};
}

bool looksLikePem(const Bytes& text) {
    std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    if (all.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        all.remove_prefix(kByteOrderMark.size());
    }
    for (std::size_t at = all.find(kBegin); at != std::string_view::npos;
         at = all.find(kBegin, at + 1)) {
        std::size_t start = at;
        while (start > 0 && (all[start - 1] == ' ' || all[start - 1] == '\t')) {
            --start;
        }
        // A BEGIN in the middle of a line does not count, and the search goes on from the next
        // character.
        if (start == 0 || all[start - 1] == '\n') {
            return true;
        }
    }
    return false;
}

bool looksLikePkcs12(const Bytes& file) {
    DerReader top(file.data(), file.size());
    DerElement pfx, version, content, type;
    if (!top.next(pfx) || pfx.tag != der::kSequence) {
        return false;
    }
    DerReader in = top.enter(pfx);
    // The size is tested before body[0] is read. An X.509 certificate fails here because its first
    // inner element is a SEQUENCE, and a PKCS#8 key because its version is not 3.
    if (!in.next(version) || version.tag != der::kInteger || version.size != 1 ||
        version.body[0] != 3 || !in.next(content) || content.tag != der::kSequence) {
        return false;
    }
    DerReader info = in.enter(content);
    std::string oid;
    // The content is PKCS#7 data (1.2.840.113549.1.7.1) or signed data (...7.2).
    return info.oid(oid, "the content type") &&
           (oid == "1.2.840.113549.1.7.1" || oid == "1.2.840.113549.1.7.2");
}

std::string pkcs12Refusal() {
    return "this is a PKCS#12 bundle, which holds the key and the certificate in one file; take "
           "them out with \"openssl pkcs12 -in BUNDLE -nocerts -out key.pem\" and \"openssl "
           "pkcs12 -in BUNDLE -clcerts -nokeys -out cert.pem\", and give those two files";
}

bool decodeBase64(const std::string& text, Bytes& out) {
    out.clear();
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = value(c);
        // A digit after a '=' is refused, so padding can stand only at the end.
        if (v < 0 || padding != 0) {
            return false;
        }
        // Each digit adds six bits, so four of them fill 24 bits, which leave as three bytes,
        // highest first.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // One digit left over holds six bits, too few for a byte. Padding may be missing, but where it
    // is given it must complete the group of four: "TQ" and "TQ==" both decode to "M", while "TQ="
    // is refused.
    if (count == 1 || padding > 2 || (padding != 0 && count + padding != 4)) {
        return false;
    }
    if (count == 2) {
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (count == 3) {
        // Three digits hold 18 bits, of which the lowest two are dropped. "TWE=" has the digits
        // 19, 22 and 4, so bits is 79236; shifted by 10 it gives 77, and shifted by 2 its low byte
        // is 97, which makes "Ma".
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return true;
}

bool readPem(const Bytes& text, std::vector<PemBlock>& blocks, std::string& error) {
    std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    if (all.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        all.remove_prefix(kByteOrderMark.size());
    }
    // Null while outside a block. It points into `blocks`, which grows only while this is null, so
    // a reallocation cannot leave it dangling.
    PemBlock* open = nullptr;
    std::string body;
    bool inHeaders = false;
    int number = 0;
    for (std::size_t at = 0; at < all.size();) {
        // When the last line has no '\n', find gives npos and min turns it into the end of the
        // text; `at` then lies past the end and the loop stops.
        const std::size_t end = std::min(all.find('\n', at), all.size());
        const std::string_view line = trimmed(all.substr(at, end - at));
        at = end + 1;
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        std::string label;
        if (open == nullptr) {
            if (labelOf(line, kBegin, label)) {
                // `blocks` is not cleared here, so blocks the caller already had in it count
                // towards the limit.
                if (blocks.size() == kPemMaxBlocks) {
                    error = where + "more than " + std::to_string(kPemMaxBlocks) + " PEM blocks";
                    return false;
                }
                blocks.push_back(PemBlock{label, {}, {}, number});
                open = &blocks.back();
                body.clear();
                inHeaders = true;
            }
            continue;
        }
        if (labelOf(line, kEnd, label)) {
            if (label != open->label) {
                error = where + "\"" + label + "\" ends the block \"" + open->label + "\"";
                return false;
            }
            // The body is decoded only once it is complete, so a bad digit is reported with the
            // BEGIN line and not with its own.
            if (!decodeBase64(body, open->body)) {
                error = "line " + std::to_string(open->line) + ": the block \"" + open->label +
                        "\" is not valid base64";
                return false;
            }
            open = nullptr;
            continue;
        }
        const std::size_t colon = line.find(':');
        // A colon is no base64 digit, so it tells a header from the body. The first line without
        // one, a blank line included, ends the headers for good; a colon after that goes into the
        // body and makes decodeBase64 fail.
        if (inHeaders && colon != std::string_view::npos) {
            open->headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                       std::string(trimmed(line.substr(colon + 1))));
            continue;
        }
        inHeaders = false;
        body.append(line);
    }
    if (open != nullptr) {
        error = "line " + std::to_string(open->line) + ": the block \"" + open->label +
                "\" has no END line";
        return false;
    }
    return true;
}

std::string writePem(const std::string& label, const Bytes& body) {
    std::string text = std::string(kBegin) + label + std::string(kDashes) + "\n";
    std::string line;
    for (std::size_t i = 0; i < body.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, body.size() - i);
        std::uint32_t bits = static_cast<std::uint32_t>(body[i]) << 16;
        if (n > 1) {
            bits |= static_cast<std::uint32_t>(body[i + 1]) << 8;
        }
        if (n > 2) {
            bits |= body[i + 2];
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // n bytes need n + 1 digits, and '=' fills the rest of the four. For the single byte
            // 77, bits is 0x4D0000, the shifts by 18 and 12 give the digits 19 and 16, and the
            // group is "TQ==".
            line += k <= n ? kAlphabet[(bits >> (18 - 6 * k)) & 0x3F] : '=';
        }
        // Groups of four reach 64 exactly, so a full line stands for 48 bytes. An empty body gets
        // no line between BEGIN and END.
        if (line.size() == 64) {
            text += line + "\n";
            line.clear();
        }
    }
    if (!line.empty()) {
        text += line + "\n";
    }
    return text + std::string(kEnd) + label + std::string(kDashes) + "\n";
}

} // namespace bw::sis
