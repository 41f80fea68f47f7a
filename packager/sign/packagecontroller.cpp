// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/packagecontroller.h"

#include "packager/format/crc.h"
#include "packager/sign/outputfile.h"
#include "packager/sis9/reader.h"
#include "text/encoding.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace bw::sis {

namespace {

// Takes a package apart far enough to change the signature chains of its controller, and puts it
// together again. readSignable walks the fields of the Contents, keeps the bytes of all but the
// Data and unpacks the controller. readControllerLayout finds the chains and the DataIndex in it,
// and the chain functions cut, build or parse at those offsets. The offsets hold only for the
// controller they were read from, so a changed controller needs a new layout. writeSignable packs
// the controller, renews the checksum and copies the Data from the source in steps of 1 MiB.
constexpr std::size_t kCopyStep = 1 << 20;

// Rounds up to a multiple of four: 13 becomes 16, and 12 stays 12.
std::uint64_t padded(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t{3};
}

// Lowest byte first, whatever the byte order of the machine: 0x0A0B0C0D is written as 0D 0C 0B 0A.
void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void put64(Bytes& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Overwrites four bytes in place, which must already exist; controllerOf corrects a length with it
// once the final size is known.
void set32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A whole field: type, length, body, padding.
Bytes field(std::uint32_t type, const Bytes& body) {
    // The length counts the body without its padding: a body of 2 bytes gets the length 2, but the
    // field takes 12 bytes, 8 + 2 rounded up.
    Bytes out;
    put32(out, type);
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    out.resize(padded(out.size()), 0);
    return out;
}

// The field at `at` of a buffer that ends at `end`; false with the reason and offset.
bool fieldAt(const Bytes& bytes, std::size_t at, std::size_t end, FieldSpan& span,
             std::string& error) {
    // `at` must not lie beyond `end`, or the unsigned difference would wrap. At `end` itself
    // nothing is left, which is refused here.
    if (end - at < 8) {
        error = "offset " + hex(at) + ": a field header cut short";
        return false;
    }
    const std::uint32_t length = le32(bytes.data() + at + 4);
    // Refusing the top bit also keeps the 32-bit sum 8 + length below from wrapping.
    if ((length & 0x80000000u) != 0) {
        error = "offset " + hex(at) + ": a field of 2 GiB or more";
        return false;
    }
    if (length > end - at - 8) {
        error = "offset " + hex(at) + ": a field of " + std::to_string(length) +
                " bytes where its parent has " + std::to_string(end - at - 8) + " left";
        return false;
    }
    span.type = le32(bytes.data() + at);
    span.offset = at;
    span.bodyOffset = at + 8;
    span.bodySize = length;
    // The last field of a parent may lack its padding, so the size is capped at what is left: a
    // length of 5 gives 13, padded to 16, but only 13 if the parent ends there.
    span.whole = static_cast<std::size_t>(std::min<std::uint64_t>(padded(8 + length), end - at));
    return true;
}

bool readAt(ByteSource& source, std::uint64_t offset, std::uint8_t* into, std::size_t count,
            std::string& error) {
    // The offset is compared first so that the subtraction cannot wrap, and the source is asked
    // only for a range it has.
    if (offset > source.size() || count > source.size() - offset ||
        !source.read(offset, into, count)) {
        error = "offset " + hex(offset) + ": the file ends inside a field";
        return false;
    }
    return true;
}

// Inflates in a single call, with all input and the whole output buffer at hand. `size` is
// allocated at once, so the caller must have bounded it.
bool inflated(const Bytes& stored, std::uint64_t size, Bytes& plain) {
    plain.assign(static_cast<std::size_t>(size), 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    z.next_in = const_cast<Bytef*>(stored.data());
    z.avail_in = static_cast<uInt>(stored.size());
    z.next_out = plain.data();
    z.avail_out = static_cast<uInt>(plain.size());
    const int status = inflate(&z, Z_FINISH);
    // The stream must end exactly at the claimed size and use up all its input; a shorter or
    // longer result, or bytes after the stream, is a failure.
    const bool ok = status == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

// Joins the bytes in pairs, low byte first; an odd last byte is dropped.
std::string utf16Text(const std::uint8_t* p, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
    }
    return toUtf8(text);
}

// Only right for ASCII, as each character simply gets a zero high byte: "1.2" becomes 31 00 2E 00
// 32 00. It serves for the dotted algorithm names.
Bytes utf16Bytes(const std::string& ascii) {
    Bytes out;
    for (const char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

} // namespace

bool packageIsSound(ByteSource& source, std::string& error) {
    // Certificates are judged by the signing step, not here: any time does.
    const ::bw::sis9::ReadResult read = ::bw::sis9::readPackage(source);
    if (read.ok) {
        return true;
    }
    error = read.error;
    return false;
}

// On failure `package` may be left partly filled, so it is of use only after true. The Data is not
// read into memory, so writeSignable needs the same source again.
bool readSignable(ByteSource& source, SignablePackage& package, std::string& error) {
    package = SignablePackage{};
    // All 16 bytes are kept to be written back unchanged, though only the first four are checked.
    if (!readAt(source, 0, package.uids, 16, error)) {
        error = "offset 0x0: not a package: shorter than its header";
        return false;
    }
    if (le32(package.uids) != sis9::kUid1) {
        error = "offset 0x0: not a Symbian OS 9 package: UID1 is " + hex(le32(package.uids), 8) +
                ", where " + hex(sis9::kUid1, 8) + " belongs";
        return false;
    }
    std::uint8_t head[8];
    if (!readAt(source, 16, head, 8, error)) {
        return false;
    }
    if (le32(head) != sis9::Contents) {
        error = "offset 0x10: a field of type " + std::to_string(le32(head)) +
                " where the Contents belong";
        return false;
    }
    const std::uint32_t length = le32(head + 4);
    // The header at offset 16 has just been read, so the source has at least 24 bytes and the
    // subtraction cannot wrap.
    if ((length & 0x80000000u) != 0 || length > source.size() - 24) {
        error = "offset 0x10: the Contents are longer than the file";
        return false;
    }
    package.contentsEnd = 24 + std::uint64_t{length};
    bool sawController = false;
    // The children lie end to end from offset 24, after 16 bytes of UIDs and the 8-byte header of
    // the Contents. Each takes at least its own 8-byte header, so the loop moves on every time.
    for (std::uint64_t at = 24; at < package.contentsEnd;) {
        if (package.contentsEnd - at < 8 || !readAt(source, at, head, 8, error)) {
            error = "offset " + hex(at) + ": a field header cut short";
            return false;
        }
        SignablePackage::Child child;
        child.type = le32(head);
        child.offset = at;
        const std::uint32_t size = le32(head + 4);
        if ((size & 0x80000000u) != 0 || size > package.contentsEnd - at - 8) {
            error = "offset " + hex(at) + ": a field longer than the Contents";
            return false;
        }
        // Widened to 64 bits before adding: a size of 13 gives 21, padded to 24. Padding missing
        // at the end of the Contents is accepted, as in fieldAt.
        child.whole = std::min(padded(8 + std::uint64_t{size}), package.contentsEnd - at);
        // Data may be far larger than the rest, so only its offset and size are recorded and `raw`
        // stays empty.
        if (child.type != sis9::Data) {
            if (child.whole > kControllerMaxBytes) {
                error = "offset " + hex(at) + ": a field of " + std::to_string(size) +
                        " bytes, more than a controller may have";
                return false;
            }
            child.raw.resize(static_cast<std::size_t>(child.whole));
            if (!readAt(source, at, child.raw.data(), child.raw.size(), error)) {
                return false;
            }
        }
        // Only the first compressed field is taken for the controller; a later one is kept as raw
        // bytes like other fields.
        if (child.type == sis9::Compressed && !sawController) {
            sawController = true;
            // The body starts with 4 bytes for the compression and 8 for the unpacked size. `raw`
            // also holds the 8-byte field header, so these lie at 8 and 12, and the packed bytes
            // start at 20.
            if (size < 12) {
                error = "offset " + hex(at) + ": a compressed controller without its header";
                return false;
            }
            package.compression = le32(child.raw.data() + 8);
            const std::uint64_t plainSize =
                le32(child.raw.data() + 12) | (std::uint64_t{le32(child.raw.data() + 16)} << 32);
            // A controller is itself a field, so fewer than 8 bytes could not hold even its
            // header.
            if (plainSize > kControllerMaxBytes || plainSize < 8) {
                error = "offset " + hex(at) + ": a controller of " + std::to_string(plainSize) +
                        " bytes";
                return false;
            }
            // Ends at 8 + size rather than at the end of `raw`, which may include padding that
            // inflated would refuse as left-over input.
            const Bytes stored(child.raw.begin() + 20, child.raw.begin() + 8 + size);
            // Deflate packs at most about 1032 bytes into one: a larger claim is refused
            // before anything is allocated for it.
            if (package.compression == 1 && plainSize > stored.size() * 1032 + 64) {
                // As an example, 100 compressed bytes may claim at most 100 * 1032 + 64 = 103264.
                error = "offset " + hex(at) + ": a controller of " + std::to_string(plainSize) +
                        " bytes from " + std::to_string(stored.size()) + " compressed";
                return false;
            }
            // 0 means stored as it is and 1 means deflate; any other value is refused below
            // without trying to inflate.
            if (package.compression == 0) {
                if (stored.size() != plainSize) {
                    error = "offset " + hex(at) + ": a stored controller of the wrong size";
                    return false;
                }
                package.controller = stored;
            } else if (package.compression != 1 ||
                       !inflated(stored, plainSize, package.controller)) {
                error = "offset " + hex(at) + ": the controller cannot be inflated";
                return false;
            }
        }
        package.children.push_back(std::move(child));
        // `child` has been moved from, so the size is read from the stored copy.
        at += package.children.back().whole;
    }
    if (!sawController) {
        error = "offset 0x10: the Contents hold no controller";
        return false;
    }
    return true;
}

// Accepts one order only: other fields first, then the signature chains, then a single DataIndex
// at the end. The functions that insert or cut chains rely on it.
bool readControllerLayout(const Bytes& controller, ControllerLayout& layout, std::string& error) {
    layout = ControllerLayout{};
    FieldSpan top;
    if (!fieldAt(controller, 0, controller.size(), top, error)) {
        return false;
    }
    if (top.type != sis9::Controller) {
        error = "controller offset 0x0: a field of type " + std::to_string(top.type) +
                " where the controller belongs";
        return false;
    }
    // `whole` includes the padding, so padding after the body is accepted but nothing beyond it.
    if (top.whole != controller.size()) {
        error = "controller offset " + hex(top.whole) + ": bytes after the controller";
        return false;
    }
    const std::size_t end = top.bodyOffset + top.bodySize;
    bool haveIndex = false;
    for (std::size_t at = top.bodyOffset; at < end;) {
        FieldSpan child;
        if (!fieldAt(controller, at, end, child, error)) {
            // The text from fieldAt starts with "offset", so the prefix makes clear that it counts
            // from the start of the controller and not of the file.
            error = "controller " + error;
            return false;
        }
        // Tested before the type, so that even a second DataIndex is refused.
        if (haveIndex) {
            error = "controller offset " + hex(at) + ": a field after the DataIndex";
            return false;
        }
        if (child.type == sis9::SignatureCertificateChain) {
            // Tested before adding, so exactly kMaxSignatureChains chains are still accepted.
            if (layout.chains.size() == kMaxSignatureChains) {
                error = "controller offset " + hex(at) + ": more than " +
                        std::to_string(kMaxSignatureChains) + " signature chains";
                return false;
            }
            layout.chains.push_back(child);
        } else if (child.type == sis9::DataIndex) {
            layout.dataIndex = child;
            haveIndex = true;
        } else if (!layout.chains.empty()) {
            error = "controller offset " + hex(at) + ": a field after the signatures";
            return false;
        }
        at += child.whole;
    }
    if (!haveIndex) {
        error = "controller: no DataIndex at its end";
        return false;
    }
    return true;
}

// Runs up to the DataIndex and so takes in the chains already there: a new chain also signs the
// earlier ones.
Bytes signedBytesForNewChain(const Bytes& controller, const ControllerLayout& layout) {
    return Bytes(controller.begin() + static_cast<std::ptrdiff_t>(layout.bodyOffset),
                 controller.begin() + static_cast<std::ptrdiff_t>(layout.dataIndex.offset));
}

// Stops where chain `index` begins, so a chain covers those before it but neither itself nor later
// ones. The index must be below the number of chains.
Bytes signedBytesOfChain(const Bytes& controller, const ControllerLayout& layout,
                         std::size_t index) {
    return Bytes(controller.begin() + static_cast<std::ptrdiff_t>(layout.bodyOffset),
                 controller.begin() + static_cast<std::ptrdiff_t>(layout.chains[index].offset));
}

// Builds a complete padded field holding one signature, ready for controllerWithChain. Inside are
// an array with the algorithm and value, then the certificates; readChain takes the same shape
// apart.
Bytes chainField(const SignatureValue& signature, const std::vector<Certificate>& chain) {
    const Bytes algorithm =
        field(sis9::SignatureAlgorithm, field(sis9::String, utf16Bytes(signature.oid)));
    Bytes element = algorithm;
    const Bytes blob = field(sis9::Blob, signature.blob);
    element.insert(element.end(), blob.begin(), blob.end());
    // An array element is its length, body and padding, without a type.
    Bytes array;
    // The type of the elements stands once at the head of the array. The element consists of two
    // padded fields, so its size is already a multiple of four and needs no padding of its own.
    put32(array, sis9::Signature);
    put32(array, static_cast<std::uint32_t>(element.size()));
    array.insert(array.end(), element.begin(), element.end());
    // The certificates follow one another in the order given, with no count or separator; their
    // DER lengths tell them apart.
    Bytes certificates;
    for (const Certificate& c : chain) {
        certificates.insert(certificates.end(), c.der.begin(), c.der.end());
    }
    Bytes body = field(sis9::Array, array);
    const Bytes certificateChain = field(sis9::CertificateChain, field(sis9::Blob, certificates));
    body.insert(body.end(), certificateChain.begin(), certificateChain.end());
    return field(sis9::SignatureCertificateChain, body);
}

namespace {

// Keeps the bytes before `keepTo`, adds `inserted` and ends with the old DataIndex. Whatever lay
// between `keepTo` and the DataIndex is dropped, which is how a chain is removed.
Bytes controllerOf(const Bytes& controller, const ControllerLayout& layout, std::size_t keepTo,
                   const Bytes& inserted) {
    Bytes out(controller.begin(), controller.begin() + static_cast<std::ptrdiff_t>(keepTo));
    out.insert(out.end(), inserted.begin(), inserted.end());
    const auto index = controller.begin() + static_cast<std::ptrdiff_t>(layout.dataIndex.offset);
    out.insert(out.end(), index, index + static_cast<std::ptrdiff_t>(layout.dataIndex.whole));
    // The length of the controller leaves out its own 8-byte header: a result of 108 bytes gets
    // 100.
    set32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

} // namespace

// Nothing is dropped here: the new chain goes between the existing ones and the DataIndex. `chain`
// must be a whole field with its padding, or the DataIndex after it would be misplaced.
Bytes controllerWithChain(const Bytes& controller, const ControllerLayout& layout,
                          const Bytes& chain) {
    return controllerOf(controller, layout, layout.dataIndex.offset, chain);
}

// There must be at least one chain, since back() of an empty list is undefined. Later chains sign
// the earlier ones, so only the last can go without spoiling the signature of another.
Bytes controllerWithoutLastChain(const Bytes& controller, const ControllerLayout& layout) {
    return controllerOf(controller, layout, layout.chains.back().offset, {});
}

// `chain` must come from the layout of this same controller. Signatures and certificates are only
// read here, not checked against the signed bytes.
bool readChain(const Bytes& controller, const FieldSpan& chain, StoredChain& stored,
               std::string& error) {
    stored = StoredChain{};
    const std::size_t end = chain.bodyOffset + chain.bodySize;
    FieldSpan array, certs, blob;
    // The body must hold at least the 4-byte element type, which is read next.
    if (!fieldAt(controller, chain.bodyOffset, end, array, error) || array.type != sis9::Array ||
        array.bodySize < 4) {
        error = "controller offset " + hex(chain.bodyOffset) + ": a chain without its signatures";
        return false;
    }
    const std::size_t arrayEnd = array.bodyOffset + array.bodySize;
    if (le32(controller.data() + array.bodyOffset) != sis9::Signature) {
        error =
            "controller offset " + hex(array.bodyOffset) + ": an array of other than signatures";
        return false;
    }
    // Each element is a 4-byte length, a body and padding. An array with no elements leaves the
    // list of signatures empty and is accepted here.
    for (std::size_t at = array.bodyOffset + 4; at < arrayEnd;) {
        if (stored.signatures.size() == kMaxChainSignatures) {
            error = "controller offset " + hex(at) + ": more than " +
                    std::to_string(kMaxChainSignatures) + " signatures in one chain";
            return false;
        }
        if (arrayEnd - at < 4) {
            error = "controller offset " + hex(at) + ": a signature cut short";
            return false;
        }
        const std::uint32_t size = le32(controller.data() + at);
        if (size > arrayEnd - at - 4) {
            error = "controller offset " + hex(at) + ": a signature longer than its array";
            return false;
        }
        const std::size_t elementEnd = at + 4 + size;
        FieldSpan algorithm, text, value;
        // The order matters: a span is filled only when fieldAt succeeds, so each type is looked
        // at after its own call. The value is sought right after the padded algorithm, and neither
        // may reach beyond the element.
        if (!fieldAt(controller, at + 4, elementEnd, algorithm, error) ||
            algorithm.type != sis9::SignatureAlgorithm ||
            !fieldAt(controller, algorithm.bodyOffset, algorithm.bodyOffset + algorithm.bodySize,
                     text, error) ||
            text.type != sis9::String ||
            !fieldAt(controller, algorithm.offset + algorithm.whole, elementEnd, value, error) ||
            value.type != sis9::Blob) {
            error = "controller offset " + hex(at) + ": a signature without algorithm and value";
            return false;
        }
        SignatureValue signature;
        signature.oid = utf16Text(controller.data() + text.bodyOffset, text.bodySize);
        signature.blob.assign(controller.begin() + static_cast<std::ptrdiff_t>(value.bodyOffset),
                              controller.begin() +
                                  static_cast<std::ptrdiff_t>(value.bodyOffset + value.bodySize));
        stored.signatures.push_back(std::move(signature));
        // Padding counts from the start of the controller, where fields begin at multiples of
        // four: an element ending at 101 is followed by one at 104. The cap allows for a last
        // element without padding.
        at = static_cast<std::size_t>(std::min<std::uint64_t>(padded(elementEnd), arrayEnd));
    }
    // The certificates must follow the array directly, within the same chain.
    if (!fieldAt(controller, array.offset + array.whole, end, certs, error) ||
        certs.type != sis9::CertificateChain ||
        !fieldAt(controller, certs.bodyOffset, certs.bodyOffset + certs.bodySize, blob, error) ||
        blob.type != sis9::Blob) {
        error = "controller offset " + hex(array.offset + array.whole) +
                ": a chain without its certificates";
        return false;
    }
    const Bytes der(controller.begin() + static_cast<std::ptrdiff_t>(blob.bodyOffset),
                    controller.begin() +
                        static_cast<std::ptrdiff_t>(blob.bodyOffset + blob.bodySize));
    if (!readCertificates(der, stored.certificates, error)) {
        error = "controller offset " + hex(blob.bodyOffset) + ": the certificates: " + error;
        return false;
    }
    return true;
}

// Opens `out` and writes everything, but leaves finish to the caller; until then the target is
// untouched. `source` must be the one `package` was read from, as the Data is copied by its
// recorded offsets.
bool writeSignable(ByteSource& source, const SignablePackage& package, const Bytes& controller,
                   OutputFile& out, std::string& error) {
    Bytes stored = controller;
    if (package.compression == 1) {
        // compressBound gives the largest size the result can have; compress2 then puts the real
        // one into `size`, and the buffer is cut to it.
        uLongf size = compressBound(static_cast<uLong>(controller.size()));
        stored.assign(size, 0);
        if (compress2(stored.data(), &size, controller.data(),
                      static_cast<uLong>(controller.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
            error = "the controller cannot be compressed";
            return false;
        }
        stored.resize(size);
    }
    Bytes compressedBody;
    // The same 12-byte header that readSignable expects: the compression, then the unpacked size
    // in 8 bytes.
    put32(compressedBody, package.compression);
    put64(compressedBody, controller.size());
    compressedBody.insert(compressedBody.end(), stored.begin(), stored.end());
    const Bytes compressed = field(sis9::Compressed, compressedBody);
    // The checksum covers the whole compressed field with its header and padding. It is worked out
    // before the loop because the checksum field may come before the controller.
    const std::uint16_t crc = crc16(compressed.data(), compressed.size());

    // Every child as it was but the controller and its checksum; the data is copied later.
    std::vector<Bytes> parts;
    std::uint64_t length = 0;
    bool replaced = false;
    // `parts` gets one entry for each child, an empty one for Data, so that the same index fits
    // both lists when writing.
    for (const SignablePackage::Child& child : package.children) {
        Bytes part;
        if (child.type == sis9::ControllerChecksum) {
            // Low byte first: a checksum of 0x1234 is stored as 34 12.
            part = field(sis9::ControllerChecksum, Bytes{static_cast<std::uint8_t>(crc & 0xFF),
                                                         static_cast<std::uint8_t>(crc >> 8)});
        } else if (child.type == sis9::Compressed && !replaced) {
            part = compressed;
            replaced = true;
        } else if (child.type != sis9::Data) {
            part = child.raw;
        }
        // The part of a Data field is empty, so its size comes from the recorded child.
        length += child.type == sis9::Data ? child.whole : part.size();
        parts.push_back(std::move(part));
    }
    // readSignable refuses a length with the top bit set, so none is written. The test comes
    // before open, so nothing has been created yet.
    if (length > 0x7FFFFFFFu) {
        error = "the signed package would be 2 GiB or more";
        return false;
    }
    Bytes head(package.uids, package.uids + 16);
    put32(head, sis9::Contents);
    put32(head, static_cast<std::uint32_t>(length));

    if (!out.open(error) || !out.write(head.data(), head.size(), error)) {
        return false;
    }
    Bytes buffer;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const SignablePackage::Child& child = package.children[i];
        if (child.type != sis9::Data) {
            if (!out.write(parts[i].data(), parts[i].size(), error)) {
                return false;
            }
            continue;
        }
        // The copy starts at the field's own header, so type, length and padding go along
        // unchanged. A field of 2.5 MiB takes three steps: 1, 1 and 0.5 MiB.
        for (std::uint64_t done = 0; done < child.whole;) {
            const std::size_t step =
                static_cast<std::size_t>(std::min<std::uint64_t>(kCopyStep, child.whole - done));
            buffer.resize(step);
            if (!readAt(source, child.offset + done, buffer.data(), step, error) ||
                !out.write(buffer.data(), step, error)) {
                return false;
            }
            done += step;
        }
    }
    return true;
}

} // namespace bw::sis
