// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sis9/sisinfo.h"

#include "packager/programs/sisinfo.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace bw::sis9 {

using namespace bw::sis;

namespace {

// Turns a decoded package into an indented text listing and a checked package into a closing
// verdict. printPackage writes the header lines and hands the root controller to a Lister, whose
// controller() and block() call each other, so embedded packages and nested conditions appear
// indented below their parent. The Lister keeps references to the package and the stream, so both
// must outlive it. printVerdict works from the whole ReadResult and needs the signature check to
// have run first, because it compares the signatures it finds with the number verified.
constexpr std::uint32_t kOperationNull = 8;
constexpr const char* kRsaSha1 = "1.2.840.113549.1.1.5";
constexpr const char* kDsaSha1 = "1.2.840.10040.4.3";

// A negative part stands for any number and prints as "*", so 1, -1, -1 becomes "1.*.*".
std::string versionText(const Version& v) {
    const auto part = [](std::int32_t n) { return n < 0 ? std::string("*") : std::to_string(n); };
    return part(v.major) + "." + part(v.minor) + "." + part(v.build);
}

std::string dateText(const DateTime& d) {
    char text[64];
    // The month is stored from 0, hence the + 1: year 2004, month 0, day 1 prints as "2004-01-01".
    // The braces widen each field to the unsigned that %u expects and would refuse a narrowing
    // conversion.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{d.year},
                  unsigned{d.month} + 1u, unsigned{d.day}, unsigned{d.hour}, unsigned{d.minute},
                  unsigned{d.second});
    return text;
}

// The type is the index into the table, so the order of the names is part of the format. A value
// of 5 or more has no entry and prints as its number.
std::string installType(std::uint8_t type) {
    static const char* const kNames[] = {"SA (application)", "SP (patch)", "PU (partial upgrade)",
                                         "PA (pre-installed application)",
                                         "PP (pre-installed patch)"};
    return type < std::size(kNames) ? kNames[type] : "unknown (" + std::to_string(type) + ")";
}

// Bit 0 is the one flag with a name. The raw value comes first and leftover bits follow together,
// so 3 prints its hexadecimal form, then SH, then "unknown" with 2.
std::string installFlags(std::uint8_t flags) {
    std::string text = hex(flags, 2);
    if ((flags & 1) != 0) {
        text += " SH";
    }
    if ((flags & ~1) != 0) {
        text += " unknown " + hex(flags & ~1u, 2);
    }
    return text;
}

// languageLabel takes 16 bits. A larger code would lose its upper half in the cast, and 0x10001
// would be named as language 1, so it prints as a plain number.
std::string languageText(std::uint32_t code) {
    return code < 0x10000 ? languageLabel(static_cast<std::uint16_t>(code)) : std::to_string(code);
}

// The values run parallel to the controller's languages: value i is labelled with language i.
// Values beyond the last language are still shown, but without a label. An empty list gives
// "none", whereas an empty string in the list prints as a pair of quotes.
std::string texts(const Controller& c, const std::vector<std::string>& values) {
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        line += (i == 0 ? "" : ", ") +
                (i < c.languages.size() ? languageText(c.languages[i]) + " " : std::string()) +
                quoteText(values[i]);
    }
    return line.empty() ? "none" : line;
}

std::string hashText(const std::vector<std::uint8_t>& hash) {
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : hash) {
        // High half first, so 0x0f becomes "0f" and each byte keeps two digits.
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text.empty() ? "none" : text;
}

// A known identifier equals one of the constants and can be printed as it is. An unknown one is
// text from the package, so it goes through quoteText before it reaches the terminal.
std::string algorithmName(const std::string& oid) {
    return oid == kRsaSha1   ? oid + " (SHA-1 with RSA)"
           : oid == kDsaSha1 ? oid + " (SHA-1 with DSA)"
                             : quoteText(oid) + " (unknown)";
}

// Holds what each level of the recursion shares. The indentation is passed down as `pad` instead
// of being kept here, so returning from a nested block needs no undoing.
class Lister {
public:
    Lister(const Package& p, std::ostream& out) : m_p(p), m_out(out) {}

    void controller(const Controller& c, const std::string& pad);

private:
    void dependencies(const char* title, const Controller& c, const std::vector<Dependency>& d,
                      const std::string& pad);
    void file(const Controller& c, const FileDescription& d, const std::string& pad);
    void block(const Controller& c, const InstallBlock& b, const std::string& pad);

    const Package& m_p;
    std::ostream& m_out;
};

// Serves both the platform list and the package list, which have the same shape. Either end of the
// version range may be absent and is then left out: with neither, the line is just the UID and the
// names.
void Lister::dependencies(const char* title, const Controller& c,
                          const std::vector<Dependency>& deps, const std::string& pad) {
    m_out << pad << title << " (" << deps.size() << ")" << (deps.empty() ? "" : ":") << "\n";
    for (const Dependency& d : deps) {
        m_out << pad << "  " << hex(d.uid, 8);
        if (d.from) {
            m_out << " version " << versionText(*d.from);
        }
        if (d.to) {
            m_out << " to " << versionText(*d.to);
        }
        m_out << ": " << texts(c, d.names) << "\n";
    }
}

void Lister::file(const Controller& c, const FileDescription& d, const std::string& pad) {
    m_out << pad << hex(d.offset, 4) << "  " << describeFile(d.operation, d.options);
    if (!d.mime.empty()) {
        m_out << " MIME " << quoteText(d.mime);
    }
    m_out << " -> " << quoteText(d.target) << "\n";
    const std::string more = pad + "        ";
    // A null operation of length 0 has no body to describe, so its size line is dropped. A null
    // operation with a length still shows it.
    if (d.operation != kOperationNull || d.uncompressedLength != 0) {
        // A null result means that the package holds no data for this description. The chain below
        // therefore tests for null before it reads the algorithm, and the length and the unit and
        // file numbers come from the description, which is there either way.
        const StoredFile* s = storedFile(m_p, c, d);
        m_out << more << d.uncompressedLength << " bytes, stored " << d.storedLength
              << (s == nullptr        ? " (no data)"
                  : s->algorithm == 1 ? " deflated"
                                      : "")
              << ", unit " << c.dataIndex << " file " << d.index << "\n";
    }
    m_out << more << "SHA-1 " << hashText(d.hash) << "\n";
    // Absent capabilities print no line at all, which keeps them apart from a capability set that
    // is present but empty.
    if (d.capabilities) {
        m_out << more << "capabilities: " << capabilityNames(*d.capabilities) << "\n";
    }
}

// Writes files, then embedded packages, then conditions. Each condition's branches come back here
// two columns deeper, and an embedded package goes through controller(), so the depth of the
// recursion follows the nesting in the package. Conditions are not evaluated: every branch is
// listed.
void Lister::block(const Controller& c, const InstallBlock& b, const std::string& pad) {
    for (const FileDescription& d : b.files) {
        file(c, d, pad);
    }
    for (const Controller& e : b.embedded) {
        m_out << pad << hex(e.offset, 4) << "  EMBEDDED " << hex(e.uid, 8) << "\n";
        controller(e, pad + "    ");
    }
    for (const IfBlock& i : b.ifs) {
        m_out << pad << hex(i.condition.offset, 4) << "  IF " << describeExpression(i.condition)
              << "\n";
        block(c, i.block, pad + "  ");
        for (const ElseIfBlock& e : i.elseIfs) {
            // The operand count is tested before operand 0 is read, since a condition may have
            // none. NOT 0 prints as ELSE, while NOT 1 stays an ELSEIF with its expression.
            const Expression& x = e.condition;
            // An ELSE is stored as ELSEIF NOT 0.
            const bool isElse = x.op == 9 && x.operands.size() == 1 && x.operands[0].op == 16 &&
                                x.operands[0].value == 0;
            m_out << pad << hex(x.offset, 4) << "  "
                  << (isElse ? "ELSE" : "ELSEIF " + describeExpression(x)) << "\n";
            block(c, e.block, pad + "  ");
        }
        // ENDIF is not an element with an offset of its own, so blanks fill that column.
        m_out << pad << "        ENDIF\n";
    }
}

// Lists one controller, the root or an embedded one, and reaches the embedded ones through
// block(). Each line starts with `pad`, which is empty for the root.
void Lister::controller(const Controller& c, const std::string& pad) {
    m_out << pad << "UID: " << hex(c.uid, 8) << "\n";
    m_out << pad << "Names: " << texts(c, c.names) << "\n";
    m_out << pad << "Vendors: " << texts(c, c.vendors) << "\n";
    m_out << pad << "Unique vendor: " << quoteText(c.uniqueVendor) << "\n";
    m_out << pad << "Version: " << versionText(c.version) << "\n";
    m_out << pad << "Created: " << dateText(c.created) << " UTC\n";
    m_out << pad << "Type: " << installType(c.installType) << ", flags "
          << installFlags(c.installFlags) << "\n";
    m_out << pad << "Languages (" << c.languages.size() << "):";
    for (std::size_t i = 0; i < c.languages.size(); ++i) {
        const std::uint32_t code = c.languages[i];
        m_out << (i == 0 ? " " : ", ")
              << (code < 0x10000 ? languageListed(static_cast<std::uint16_t>(code))
                                 : languageText(code) + " (" + std::to_string(code) + ")");
    }
    m_out << "\n";
    m_out << pad << "Options (" << c.options.size() << ")" << (c.options.empty() ? "" : ":")
          << "\n";
    for (std::size_t j = 0; j < c.options.size(); ++j) {
        // Options are numbered from 1 in the listing, so index 0 is "option1".
        m_out << pad << "  option" << (j + 1) << ": " << texts(c, c.options[j]) << "\n";
    }
    dependencies("Platforms", c, c.platforms, pad);
    dependencies("Dependencies", c, c.packages, pad);
    m_out << pad << "Properties (" << c.properties.size() << ")";
    for (std::size_t i = 0; i < c.properties.size(); ++i) {
        m_out << (i == 0 ? ": " : ", ") << c.properties[i].key << "=" << c.properties[i].value;
    }
    m_out << "\n";
    if (c.logo) {
        m_out << pad << "Logo:\n";
        file(c, *c.logo, pad + "  ");
    }
    m_out << pad << "Install block:\n";
    block(c, c.install, pad + "  ");
    m_out << pad << "Signatures (" << c.chains.size() << ")" << (c.chains.empty() ? "" : ":")
          << "\n";
    // One chain can hold several signatures over the same bytes of the controller, so its offset
    // and byte count are repeated on each signature's line.
    for (const SignatureChain& chain : c.chains) {
        for (const Signature& s : chain.signatures) {
            // `verified` has three states: empty until verifySignatures has looked at the
            // signature, then true or false. It is tested for a value before it is read, so a
            // listing made without that step says "signature not checked".
            m_out << pad << "  " << hex(chain.offset, 4) << "  " << algorithmName(s.algorithm)
                  << ", " << s.blob.size() << " bytes over " << chain.signedBytes
                  << " bytes of the controller: "
                  << (!s.verified   ? "signature not checked"
                      : *s.verified ? "verifies against its certificate"
                                    : "does not verify")
                  << "\n";
        }
        for (const Certificate& cert : chain.certificates) {
            // A certificate that could not be read carries an error instead of usable fields. Its
            // error is printed and the loop goes on with the next one.
            if (!cert.error.empty()) {
                m_out << pad << "        certificate: " << cert.error << "\n";
                continue;
            }
            m_out << pad << "        subject: " << quoteText(cert.subject) << "\n"
                  << pad << "        issuer: " << quoteText(cert.issuer) << "\n"
                  << pad << "        valid: " << cert.notBefore << " to " << cert.notAfter
                  << " UTC\n";
        }
    }
    m_out << pad << "Data unit: " << c.dataIndex << "\n";
}

} // namespace

// Names the known bits in table order and removes each from `rest`, so bits without a name are
// shown in hexadecimal instead of being lost. Operation 2 with options 0x12 gives "run,RI,RW", and
// operation 3 gives "install+run".
std::string describeFile(std::uint32_t operation, std::uint32_t options) {
    static const struct {
        std::uint32_t bit;
        const char* name;
    } kOperations[] = {{1, "install"}, {2, "run"}, {4, "text"}, {8, "null"}},
      kOptions[] = {{0x2, "RI"},   {0x4, "RR"},   {0x8, "FM"},    {0x10, "RW"},  {0x20, "RS"},
                    {0x400, "TS"}, {0x800, "TA"}, {0x1000, "TE"}, {0x8000, "VR"}};
    std::string text;
    std::uint32_t rest = operation;
    for (const auto& o : kOperations) {
        if ((operation & o.bit) != 0) {
            text += (text.empty() ? "" : "+") + std::string(o.name);
            rest &= ~o.bit;
        }
    }
    // With no bit set the loop has added nothing, and the whole word is "language variant". That
    // is why zero is a case of its own and not an unknown operation.
    if (operation == 0) {
        text = "language variant";
    } else if (rest != 0) {
        text += (text.empty() ? "" : "+") + std::string("operation ") + hex(rest, 4);
    }
    rest = options;
    for (const auto& o : kOptions) {
        if ((options & o.bit) != 0) {
            text += std::string(",") + o.name;
            rest &= ~o.bit;
        }
    }
    if (rest != 0) {
        text += ",options " + hex(rest, 4);
    }
    return text;
}

void printPackage(const Package& p, std::ostream& out) {
    // A stub is a bare controller, so the header UIDs, the checksums and the data count have
    // nothing to show and are skipped.
    if (p.stub) {
        out << "Package: " << p.size
            << " bytes, a Symbian OS 9 stub: the bare controller, plain, without data\n";
        Lister(p, out).controller(p.controller, "");
        return;
    }
    out << "Package: " << p.size << " bytes, Symbian OS 9 layout, controller " << p.controllerSize
        << " bytes" << (p.controllerAlgorithm == 1 ? " deflated to " : " stored as ")
        << p.controllerStored << "\n";
    out << "UIDs: " << hex(p.uid1, 8) << " " << hex(p.uid2, 8) << " " << hex(p.uid3, 8)
        << ", UID checksum " << hex(p.uid4, 8) << "\n";
    // Both checksums are optional, and a missing one prints as "none".
    out << "Checksums: controller "
        << (p.controllerChecksum ? hex(*p.controllerChecksum, 4) : std::string("none")) << ", data "
        << (p.dataChecksum ? hex(*p.dataChecksum, 4) : std::string("none")) << "\n";
    Lister(p, out).controller(p.controller, "");
    std::size_t files = 0;
    for (const auto& unit : p.dataUnits) {
        files += unit.size();
    }
    out << "Data: " << p.dataUnits.size() << (p.dataUnits.size() == 1 ? " unit, " : " units, ")
        << files << (files == 1 ? " file" : " files") << "\n";
}

void printVerdict(const ReadResult& r, std::ostream& out) {
    if (r.ok) {
        const std::size_t files = r.filesChecked;
        std::size_t signatures = 0;
        for (const SignatureChain& chain : r.package.controller.chains) {
            signatures += chain.signatures.size();
        }
        // signaturesVerified also counts embedded packages, while `signatures` counts the root
        // controller's alone. The min keeps the unsigned subtraction from wrapping: 1 root
        // signature with 3 verified gives 1 - 1 = 0 unchecked, not a huge number.
        const std::size_t unchecked = signatures - std::min(signatures, r.signaturesVerified);
        // A package can be sound although its stored controller checksum differs from the computed
        // one. The sentence then speaks of the data's CRC alone.
        const bool controllerCrc =
            !r.package.controllerChecksum ||
            *r.package.controllerChecksum == r.package.computedControllerChecksum;
        if (r.package.stub) {
            out << "Sound: a stub, every field lies inside its parent, " << r.filesPreinstalled
                << (r.filesPreinstalled == 1 ? " file described" : " files described")
                << " without data, as stubs have them, ";
        } else {
            out << (controllerCrc ? "Sound: the UID checksum and both CRCs match"
                                  : "Sound: the UID checksum and the data's CRC match")
                << ", every field lies inside its parent, " << files
                << (files == 1 ? " file matches its" : " files match their") << " size and SHA-1, ";
        }
        // A stub's sentence has already given this count, so it is not repeated for one.
        if (r.filesPreinstalled != 0 && !r.package.stub) {
            out << r.filesPreinstalled
                << (r.filesPreinstalled == 1 ? " preinstalled file carries"
                                             : " preinstalled files carry")
                << " no data, as the type has it, ";
        }
        if (signatures == 0) {
            out << "no signature";
        } else if (unchecked == 0) {
            out << signatures << (signatures == 1 ? " signature verifies" : " signatures verify");
        } else {
            out << unchecked << " of " << signatures << " signatures not checked";
        }
        out << ".\n";
    }
    // Findings do not make a package unsound, and they are printed whether or not it is sound.
    for (const std::string& finding : r.findings) {
        out << "Note: " << finding << "\n";
    }
}

} // namespace bw::sis9
