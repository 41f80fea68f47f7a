// SPDX-License-Identifier: GPL-3.0-or-later
// Just enough of X.509 for the listing: subject, issuer and validity, read with the bounded
// DER reader the signer uses, within its limits.
#include "packager/format/reader_text.h"
#include "packager/sis9/der.h"
#include "packager/sis9/limits.h"
#include "packager/sis9/reader_controller.h"

namespace bw::sis9::detail {

using namespace bw::sis;

namespace {

constexpr std::uint8_t kContext0 = 0xA0;

// The text of a string element: BMPString is UTF-16 big-endian, every other kind is taken as
// its bytes.
std::string text(const DerElement& e) {
    if (e.tag == der::kBmpString) {
        std::vector<std::uint8_t> le;
        for (std::size_t k = 0; k + 1 < e.size; k += 2) {
            le.push_back(e.body[k + 1]);
            le.push_back(e.body[k]);
        }
        return bw::sis::detail::utf16ToUtf8(le);
    }
    return std::string(reinterpret_cast<const char*>(e.body), e.size);
}

// "CN=Name, O=Org": the attributes of a Name in stored order.
bool name(DerReader names, std::string& out) {
    static const struct {
        const char* oid;
        const char* label;
    } kLabels[] = {{"2.5.4.3", "CN"},
                   {"2.5.4.6", "C"},
                   {"2.5.4.7", "L"},
                   {"2.5.4.8", "ST"},
                   {"2.5.4.10", "O"},
                   {"2.5.4.11", "OU"},
                   {"1.2.840.113549.1.9.1", "emailAddress"}};
    while (!names.atEnd()) {
        DerElement set;
        if (!names.expect(der::kSet, set, "a name's set")) {
            return false;
        }
        DerReader pairs = names.enter(set);
        while (!pairs.atEnd()) {
            DerElement pair, id, value;
            if (!pairs.expect(der::kSequence, pair, "a name's attribute")) {
                return false;
            }
            DerReader inPair = pairs.enter(pair);
            if (!inPair.expect(der::kOid, id, "the attribute's type") || !inPair.next(value)) {
                return false;
            }
            std::string label = oidText(id.body, id.size);
            if (label.empty()) {
                label = "?";
            }
            for (const auto& l : kLabels) {
                if (label == l.oid) {
                    label = l.label;
                }
            }
            out += (out.empty() ? "" : ", ") + label + "=" + text(value);
        }
    }
    return !names.failed();
}

bool time(const DerElement& e, std::string& out) {
    const std::string t = text(e);
    std::size_t p = 0;
    std::string year;
    if (e.tag == der::kUtcTime && t.size() >= 12) {
        year = (t[0] < '5' ? "20" : "19") + t.substr(0, 2);
        p = 2;
    } else if (e.tag == der::kGeneralizedTime && t.size() >= 14) {
        year = t.substr(0, 4);
        p = 4;
    } else {
        return false;
    }
    for (std::size_t k = 0; k < p + 10; ++k) {
        if (t[k] < '0' || t[k] > '9') {
            return false;
        }
    }
    out = year + "-" + t.substr(p, 2) + "-" + t.substr(p + 2, 2) + " " + t.substr(p + 4, 2) + ":" +
          t.substr(p + 6, 2) + ":" + t.substr(p + 8, 2);
    return true;
}

// Subject, issuer and validity of one certificate's body.
bool certificate(DerReader cert, Certificate& c) {
    DerElement tbs, item, issuer, validity, from, to, subject;
    if (!cert.expect(der::kSequence, tbs, "the signed part")) {
        return false;
    }
    DerReader t = cert.enter(tbs);
    if (!t.next(item)) {
        return false;
    }
    if (item.tag == kContext0 && !t.next(item)) { // version, then serial
        return false;
    }
    if (!t.expect(der::kSequence, item, "the signature algorithm") ||
        !t.expect(der::kSequence, issuer, "the issuer") || !name(t.enter(issuer), c.issuer) ||
        !t.expect(der::kSequence, validity, "the validity")) {
        return false;
    }
    DerReader v = t.enter(validity);
    return v.next(from) && time(from, c.notBefore) && v.next(to) && time(to, c.notAfter) &&
           t.expect(der::kSequence, subject, "the subject") && name(t.enter(subject), c.subject);
}

} // namespace

std::vector<Certificate> readCertificates(const std::vector<std::uint8_t>& der) {
    std::vector<Certificate> out;
    DerReader chain(der.data(), der.size());
    while (!chain.atEnd()) {
        const std::size_t start = chain.offset();
        Certificate c;
        DerElement cert;
        if (out.size() >= kMaxCertificates) {
            c.error = "more than " + std::to_string(kMaxCertificates) + " certificates";
        } else if (!chain.expect(der::kSequence, cert, "a certificate")) {
            c.error = "no DER certificate at byte " + std::to_string(start) + " of the chain";
        } else if (!certificate(chain.enter(cert), c)) {
            c = {};
            c.error =
                "the certificate at byte " + std::to_string(start) + " of the chain cannot be read";
        }
        out.push_back(c);
        if (!c.error.empty()) {
            break;
        }
    }
    return out;
}

} // namespace bw::sis9::detail
