// SPDX-License-Identifier: GPL-3.0-or-later
// The controller: every field of it decoded into the model, inside its parent.
#include "packager/sis9/reader_controller.h"

#include "packager/sis9/limits.h"

namespace bw::sis9 {

using namespace bw::sis;

bool InstallBlock::operator==(const InstallBlock& o) const {
    return files == o.files && embedded == o.embedded && ifs == o.ifs;
}

namespace detail {

namespace {

constexpr std::uint64_t kInfoTrailer = 2;
constexpr std::uint64_t kFileTrailer = 28;
constexpr std::uint64_t kExpressionHead = 8;

class ControllerDecoder {
public:
    explicit ControllerDecoder(Walker& w) : m_w(w) {}

    bool controller(const Field& f, int level, Controller& c);

private:
    // Runs `body` over the children of `f` between `from` and `to` bytes before its end.
    template <typename Body>
    bool compound(const Field& f, std::uint64_t head, std::uint64_t tail, Body body) {
        if (f.length < head + tail) {
            return m_w.fail(f.offset, typeName(f.type) + " of " + std::to_string(f.length) +
                                          " bytes, shorter than its fixed part");
        }
        if (!m_w.enter(f)) {
            return false;
        }
        Span span{f.body + head, f.end() - tail};
        const bool ok = body(span);
        m_w.leave();
        return ok && rest(span);
    }
    // What is left of a compound must be fields of unknown types only.
    bool rest(Span& span) {
        Field extra;
        if (m_w.next(span, extra)) {
            return m_w.fail(extra.offset, "unexpected " + typeName(extra.type));
        }
        return !m_w.failed();
    }

    bool strings(Span& s, std::vector<std::string>& into) {
        Field a;
        return m_w.expect(s, FieldType::Array, a) &&
               m_w.array(a, FieldType::String, [&](const Field& e) {
                   into.emplace_back();
                   return m_w.string(e, into.back());
               });
    }
    bool string(Span& s, std::string& into) {
        Field f;
        return m_w.expect(s, FieldType::String, f) && m_w.string(f, into);
    }
    bool u32Field(Span& s, FieldType type, std::uint32_t& into) {
        Field f;
        return m_w.expect(s, type, f) && m_w.scalar(f, 4) && m_w.u32(f.body, into);
    }
    bool version(const Field& f, Version& v) {
        std::uint32_t a = 0, b = 0, c = 0;
        if (!m_w.scalar(f, 12) || !m_w.u32(f.body, a) || !m_w.u32(f.body + 4, b) ||
            !m_w.u32(f.body + 8, c)) {
            return false;
        }
        v = {static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
             static_cast<std::int32_t>(c)};
        return true;
    }

    bool info(Span& s, Controller& c);
    bool dateTime(const Field& f, DateTime& d);
    bool dependency(const Field& f, Dependency& d);
    bool file(const Field& f, FileDescription& d);
    bool installBlock(const Field& f, int level, int depth, InstallBlock& b);
    bool ifBlock(const Field& f, int level, int depth, IfBlock& b);
    bool expression(const Field& f, int depth, Expression& e);
    bool chain(const Field& f, std::uint64_t signedFrom, SignatureChain& chain);

    Walker& m_w;
};

bool ControllerDecoder::dateTime(const Field& f, DateTime& d) {
    return compound(f, 0, 0, [&](Span& s) {
        Field date, time;
        return m_w.expect(s, FieldType::Date, date) && m_w.scalar(date, 4) &&
               m_w.u16(date.body, d.year) && m_w.u8(date.body + 2, d.month) &&
               m_w.u8(date.body + 3, d.day) && m_w.expect(s, FieldType::Time, time) &&
               m_w.scalar(time, 3) && m_w.u8(time.body, d.hour) &&
               m_w.u8(time.body + 1, d.minute) && m_w.u8(time.body + 2, d.second);
    });
}

bool ControllerDecoder::info(Span& outer, Controller& c) {
    Field f;
    if (!m_w.expect(outer, FieldType::Info, f)) {
        return false;
    }
    return compound(f, 0, kInfoTrailer,
                    [&](Span& s) {
                        Field v, t;
                        return u32Field(s, FieldType::Uid, c.uid) && string(s, c.uniqueVendor) &&
                               strings(s, c.names) && strings(s, c.vendors) &&
                               m_w.expect(s, FieldType::Version, v) && version(v, c.version) &&
                               m_w.expect(s, FieldType::DateTime, t) && dateTime(t, c.created);
                    }) &&
           m_w.u8(f.end() - 2, c.installType) && m_w.u8(f.end() - 1, c.installFlags);
}

bool ControllerDecoder::dependency(const Field& f, Dependency& d) {
    return compound(f, 0, 0, [&](Span& s) {
        if (!u32Field(s, FieldType::Uid, d.uid)) {
            return false;
        }
        Field range;
        bool present = false;
        if (!m_w.optional(s, FieldType::VersionRange, range, present)) {
            return false;
        }
        if (present && !compound(range, 0, 0, [&](Span& r) {
                Field from, to;
                bool hasTo = false;
                d.from.emplace();
                if (!m_w.expect(r, FieldType::Version, from) || !version(from, *d.from) ||
                    !m_w.optional(r, FieldType::Version, to, hasTo)) {
                    return false;
                }
                if (hasTo) {
                    d.to.emplace();
                    return version(to, *d.to);
                }
                return true;
            })) {
            return false;
        }
        return strings(s, d.names);
    });
}

bool ControllerDecoder::file(const Field& f, FileDescription& d) {
    d.offset = f.offset;
    std::uint32_t low = 0, high = 0;
    const std::uint64_t t = f.end() - kFileTrailer;
    return compound(f, 0, kFileTrailer,
                    [&](Span& s) {
                        if (!string(s, d.target) || !string(s, d.mime)) {
                            return false;
                        }
                        Field caps, hash, blob;
                        bool present = false;
                        if (!m_w.optional(s, FieldType::Capabilities, caps, present)) {
                            return false;
                        }
                        if (present) {
                            if (caps.length % 4 != 0) {
                                return m_w.fail(caps.offset, "Capabilities of " +
                                                                 std::to_string(caps.length) +
                                                                 " bytes, not whole words");
                            }
                            d.capabilities.emplace();
                            for (std::uint64_t k = 0; k < caps.length; k += 4) {
                                std::uint32_t word = 0;
                                if (!m_w.u32(caps.body + k, word)) {
                                    return false;
                                }
                                d.capabilities->push_back(word);
                            }
                        }
                        return m_w.expect(s, FieldType::Hash, hash) &&
                               compound(hash, 4, 0,
                                        [&](Span& h) {
                                            return m_w.expect(h, FieldType::Blob, blob) &&
                                                   m_w.bytes(blob, d.hash);
                                        }) &&
                               m_w.u32(hash.body, d.hashAlgorithm);
                    }) &&
           m_w.u32(t, d.operation) && m_w.u32(t + 4, d.options) && m_w.u32(t + 8, low) &&
           m_w.u32(t + 12, high) && (d.storedLength = (std::uint64_t{high} << 32) | low, true) &&
           m_w.u32(t + 16, low) && m_w.u32(t + 20, high) &&
           (d.uncompressedLength = (std::uint64_t{high} << 32) | low, true) &&
           m_w.u32(t + 24, d.index);
}

bool ControllerDecoder::expression(const Field& f, int depth, Expression& e) {
    e.offset = f.offset;
    if (depth > kMaxExpressionDepth) {
        return m_w.fail(f.offset, "expressions nested more than " +
                                      std::to_string(kMaxExpressionDepth) + " deep");
    }
    std::uint32_t value = 0;
    return compound(f, kExpressionHead, 0,
                    [&](Span& s) {
                        Field child;
                        bool present = false;
                        if (!m_w.optional(s, FieldType::String, child, present)) {
                            return false;
                        }
                        if (present) {
                            e.text.emplace();
                            if (!m_w.string(child, *e.text)) {
                                return false;
                            }
                        }
                        for (int k = 0; k < 2; ++k) {
                            if (!m_w.optional(s, FieldType::Expression, child, present)) {
                                return false;
                            }
                            if (!present) {
                                break;
                            }
                            e.operands.emplace_back();
                            if (!expression(child, depth + 1, e.operands.back())) {
                                return false;
                            }
                        }
                        return true;
                    }) &&
           m_w.u32(f.body, e.op) && m_w.u32(f.body + 4, value) &&
           (e.value = static_cast<std::int32_t>(value), true);
}

bool ControllerDecoder::ifBlock(const Field& f, int level, int depth, IfBlock& b) {
    return compound(f, 0, 0, [&](Span& s) {
        Field cond, block, elses;
        return m_w.expect(s, FieldType::Expression, cond) && expression(cond, 1, b.condition) &&
               m_w.expect(s, FieldType::InstallBlock, block) &&
               installBlock(block, level, depth, b.block) &&
               m_w.expect(s, FieldType::Array, elses) &&
               m_w.array(elses, FieldType::ElseIf, [&](const Field& e) {
                   b.elseIfs.emplace_back();
                   ElseIfBlock& branch = b.elseIfs.back();
                   return compound(e, 0, 0, [&](Span& es) {
                       Field c2, b2;
                       return m_w.expect(es, FieldType::Expression, c2) &&
                              expression(c2, 1, branch.condition) &&
                              m_w.expect(es, FieldType::InstallBlock, b2) &&
                              installBlock(b2, level, depth, branch.block);
                   });
               });
    });
}

bool ControllerDecoder::installBlock(const Field& f, int level, int depth, InstallBlock& b) {
    if (depth > kMaxConditionDepth) {
        return m_w.fail(f.offset, "conditions nested more than " +
                                      std::to_string(kMaxConditionDepth) + " deep");
    }
    return compound(f, 0, 0, [&](Span& s) {
        Field files, controllers, ifs;
        return m_w.expect(s, FieldType::Array, files) &&
               m_w.array(files, FieldType::FileDescription,
                         [&](const Field& e) {
                             b.files.emplace_back();
                             return file(e, b.files.back());
                         }) &&
               m_w.expect(s, FieldType::Array, controllers) &&
               m_w.array(controllers, FieldType::Controller,
                         [&](const Field& e) {
                             if (level >= kMaxEmbedding) {
                                 return m_w.fail(e.offset, "packages embedded more than " +
                                                               std::to_string(kMaxEmbedding) +
                                                               " levels deep");
                             }
                             b.embedded.emplace_back();
                             return controller(e, level + 1, b.embedded.back());
                         }) &&
               m_w.expect(s, FieldType::Array, ifs) &&
               m_w.array(ifs, FieldType::If, [&](const Field& e) {
                   b.ifs.emplace_back();
                   return ifBlock(e, level, depth + 1, b.ifs.back());
               });
    });
}

bool ControllerDecoder::chain(const Field& f, std::uint64_t signedFrom, SignatureChain& c) {
    c.offset = f.offset;
    c.signedFrom = signedFrom;
    c.signedBytes = f.offset - signedFrom;
    return compound(f, 0, 0, [&](Span& s) {
        Field signatures, certificates;
        return m_w.expect(s, FieldType::Array, signatures) &&
               m_w.array(signatures, FieldType::Signature,
                         [&](const Field& e) {
                             c.signatures.emplace_back();
                             Signature& sig = c.signatures.back();
                             return compound(e, 0, 0, [&](Span& ss) {
                                 Field alg, blob;
                                 return m_w.expect(ss, FieldType::SignatureAlgorithm, alg) &&
                                        compound(
                                            alg, 0, 0,
                                            [&](Span& as) { return string(as, sig.algorithm); }) &&
                                        m_w.expect(ss, FieldType::Blob, blob) &&
                                        m_w.bytes(blob, sig.blob);
                             });
                         }) &&
               m_w.expect(s, FieldType::CertificateChain, certificates) &&
               compound(certificates, 0, 0, [&](Span& cs) {
                   Field blob;
                   return m_w.expect(cs, FieldType::Blob, blob) &&
                          m_w.bytes(blob, c.certificateBytes) &&
                          (c.certificates = readCertificates(c.certificateBytes), true);
               });
    });
}

bool ControllerDecoder::controller(const Field& f, int level, Controller& c) {
    c.offset = f.offset;
    c.level = level;
    return compound(f, 0, 0, [&](Span& s) {
        Field options, languages, prerequisites, properties, block, logo, child;
        if (!info(s, c) || !m_w.expect(s, FieldType::SupportedOptions, options) ||
            !compound(options, 0, 0, [&](Span& os) {
                Field a;
                return m_w.expect(os, FieldType::Array, a) &&
                       m_w.array(a, FieldType::SupportedOption, [&](const Field& e) {
                           c.options.emplace_back();
                           return compound(e, 0, 0,
                                           [&](Span& es) { return strings(es, c.options.back()); });
                       });
            })) {
            return false;
        }
        if (!m_w.expect(s, FieldType::SupportedLanguages, languages) ||
            !compound(languages, 0, 0, [&](Span& ls) {
                Field a;
                return m_w.expect(ls, FieldType::Array, a) &&
                       m_w.array(a, FieldType::Language, [&](const Field& e) {
                           c.languages.emplace_back();
                           return m_w.scalar(e, 4) && m_w.u32(e.body, c.languages.back());
                       });
            })) {
            return false;
        }
        if (!m_w.expect(s, FieldType::Prerequisites, prerequisites) ||
            !compound(prerequisites, 0, 0, [&](Span& ps) {
                Field a, b;
                const auto each = [&](std::vector<Dependency>& into) {
                    return [&](const Field& e) {
                        into.emplace_back();
                        return dependency(e, into.back());
                    };
                };
                return m_w.expect(ps, FieldType::Array, a) &&
                       m_w.array(a, FieldType::Dependency, each(c.platforms)) &&
                       m_w.expect(ps, FieldType::Array, b) &&
                       m_w.array(b, FieldType::Dependency, each(c.packages));
            })) {
            return false;
        }
        if (!m_w.expect(s, FieldType::Properties, properties) ||
            !compound(properties, 0, 0, [&](Span& ps) {
                Field a;
                return m_w.expect(ps, FieldType::Array, a) &&
                       m_w.array(a, FieldType::Property, [&](const Field& e) {
                           std::uint32_t key = 0, value = 0;
                           if (!m_w.scalar(e, 8) || !m_w.u32(e.body, key) ||
                               !m_w.u32(e.body + 4, value)) {
                               return false;
                           }
                           c.properties.push_back(
                               {static_cast<std::int32_t>(key), static_cast<std::int32_t>(value)});
                           return true;
                       });
            })) {
            return false;
        }
        bool present = false;
        if (!m_w.optional(s, FieldType::Logo, logo, present)) {
            return false;
        }
        if (present && !compound(logo, 0, 0, [&](Span& ls) {
                Field d;
                c.logo.emplace();
                return m_w.expect(ls, FieldType::FileDescription, d) && file(d, *c.logo);
            })) {
            return false;
        }
        if (!m_w.expect(s, FieldType::InstallBlock, block) ||
            !installBlock(block, level, 0, c.install)) {
            return false;
        }
        for (;;) {
            if (!m_w.optional(s, FieldType::SignatureCertificateChain, child, present)) {
                return false;
            }
            if (!present) {
                break;
            }
            c.chains.emplace_back();
            if (!chain(child, f.body, c.chains.back())) {
                return false;
            }
        }
        return u32Field(s, FieldType::DataIndex, c.dataIndex);
    });
}

} // namespace

bool decodeController(Walker& walker, const Field& field, int level, Controller& controller) {
    return ControllerDecoder(walker).controller(field, level, controller);
}

} // namespace detail

} // namespace bw::sis9
